#include "solution.h"
#ifdef VFI_HAVE_DEVICE
#include "vfiGPU.h"
#endif

// Empty when the build has no device solver.
const char* deviceName() {
#ifdef VFI_HAVE_DEVICE
    return vfiDeviceName();
#else
    return "";
#endif
}
