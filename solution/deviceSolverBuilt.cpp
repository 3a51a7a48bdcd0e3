/*
 * Tells callers at run time whether VFI_HAVE_DEVICE was defined at compilation.
 */
#include "solution.h"

bool deviceSolverBuilt() {
#ifdef VFI_HAVE_DEVICE
    return true;
#else
    return false;
#endif
}
