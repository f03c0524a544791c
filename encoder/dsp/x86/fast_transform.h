// Fast forward and inverse DCT of one 8 x 8 block, bit for bit the same as
// forward_dct and inverse_dct: the floating-point forward transform performs
// the same multiplications and additions in the same order for every
// coefficient, only several coefficients at a time; the integer inverse
// transform keeps the plain version's 32-bit wrapping arithmetic. Blocks are
// 64 values in raster order, transformed in place. The registry
// (kernel_registry.h) lists them with the processor level each needs.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
void forward_dct_sse2(int16_t* block);
// The same code built for AVX: three-operand forms and wider registers.
void forward_dct_avx(int16_t* block);

void inverse_dct_sse2(int16_t* block);
#endif
