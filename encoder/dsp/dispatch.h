// The kernels the encoder calls: for every family the fastest variant the
// processor allows (cpu_mask(), which INSIGNIO_CPU can lower), chosen once,
// at the first call, from the registry. Thread-safe.
//
//     dsp().forward_dct(block.value);
#pragma once

#include "encoder/dsp/kernel_registry.h"

const DspKernels& dsp();
