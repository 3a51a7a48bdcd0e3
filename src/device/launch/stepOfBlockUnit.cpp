// The device layer's one copy of the step of a block's threads, which vfStep
// and vfStepBlocks call.
#include "stepOfBlockBody.cuh"
