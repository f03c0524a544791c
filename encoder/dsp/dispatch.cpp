/*
 * Keeps one kernel table, filled on the first call from cpu_mask().
 */
#include "encoder/dsp/dispatch.h"

const DspKernels& dsp()
{
    static const DspKernels kernels = kernels_for(cpu_mask());
    return kernels;
}
