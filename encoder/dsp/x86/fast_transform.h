// Fast forward and inverse DCT of one 8 x 8 block, bit for bit the same as
// forward_dct and inverse_dct: the floating-point forward transform performs
// the same multiplications and additions in the same order for every
// coefficient, only several coefficients at a time; the integer inverse
// transform keeps the plain version's 32-bit wrapping arithmetic.
#pragma once

#include <cstdint>

// The forward DCT's basis, [u][x] = s(u) cos((x + 1/2) u pi / 8) with
// s(0) = sqrt(1/8) and s(u) = 1/2 otherwise, written out as the values the
// encoder has always computed with std::cos so that they no longer depend on
// the C library.
inline constexpr double dct_basis[8][8] = {
    {0.35355339059327379, 0.35355339059327379, 0.35355339059327379, 0.35355339059327379, 0.35355339059327379,
     0.35355339059327379, 0.35355339059327379, 0.35355339059327379},
    {0.49039264020161522, 0.41573480615127262, 0.27778511650980114, 0.097545161008064166, -0.097545161008064096,
     -0.27778511650980098, -0.41573480615127267, -0.49039264020161522},
    {0.46193976625564337, 0.19134171618254492, -0.19134171618254486, -0.46193976625564337, -0.46193976625564342,
     -0.19134171618254517, 0.191341716182545, 0.46193976625564326},
    {0.41573480615127262, -0.097545161008064096, -0.49039264020161522, -0.27778511650980109, 0.27778511650980092,
     0.49039264020161522, 0.097545161008064388, -0.41573480615127256},
    {0.35355339059327379, -0.35355339059327373, -0.35355339059327384, 0.35355339059327368, 0.35355339059327384,
     -0.35355339059327334, -0.35355339059327356, 0.35355339059327329},
    {0.27778511650980114, -0.49039264020161522, 0.097545161008064152, 0.41573480615127273, -0.41573480615127256,
     -0.097545161008064013, 0.49039264020161533, -0.27778511650980076},
    {0.19134171618254492, -0.46193976625564342, 0.46193976625564326, -0.19134171618254495, -0.19134171618254528,
     0.46193976625564337, -0.4619397662556432, 0.19134171618254478},
    {0.097545161008064166, -0.27778511650980109, 0.41573480615127273, -0.49039264020161533, 0.49039264020161522,
     -0.41573480615127251, 0.27778511650980076, -0.097545161008064291},
};

// Prediction error in, DCT coefficients out, in place; 64 values in raster order.
void forward_dct_fast(int16_t* block);

#if defined(__SSE2__)
// The two builds of forward_dct_fast it chooses between at start-up, after
// what the processor offers; named so the checker can run each. Without
// SSE2 the fast kernels are the plain versions.
void forward_dct_fast_sse2(int16_t* block);
void forward_dct_fast_avx(int16_t* block);
#endif

// Dequantised coefficients in, reconstructed prediction error (-256..255) out,
// in place; 64 values in raster order.
void inverse_dct_fast(int16_t* block);
