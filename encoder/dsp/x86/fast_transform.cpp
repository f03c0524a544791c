#include "encoder/dsp/x86/fast_transform.h"

#if defined(__SSE2__)

#include <cstring>
#include <initializer_list>

#include <emmintrin.h>

#include "encoder/dsp/transform.h"

namespace {

// Eight doubles side by side: one row of coefficients. Written with the
// compiler's vector extension, so additions and multiplications stay plain
// IEEE operations, lane by lane, in the order the source gives them; the
// compiler splits them over as many registers as the target needs (four SSE2
// registers on plain x86-64).
typedef double f64x8 __attribute__((vector_size(64)));
typedef double f64x2 __attribute__((vector_size(16)));

// basis_by_sample[x] holds the basis values of the eight frequencies at
// sample x: the horizontal pass takes them from one line.
constexpr const auto& c = dct_basis;
constexpr f64x8 basis_by_sample[8] = {
    {c[0][0], c[1][0], c[2][0], c[3][0], c[4][0], c[5][0], c[6][0], c[7][0]},
    {c[0][1], c[1][1], c[2][1], c[3][1], c[4][1], c[5][1], c[6][1], c[7][1]},
    {c[0][2], c[1][2], c[2][2], c[3][2], c[4][2], c[5][2], c[6][2], c[7][2]},
    {c[0][3], c[1][3], c[2][3], c[3][3], c[4][3], c[5][3], c[6][3], c[7][3]},
    {c[0][4], c[1][4], c[2][4], c[3][4], c[4][4], c[5][4], c[6][4], c[7][4]},
    {c[0][5], c[1][5], c[2][5], c[3][5], c[4][5], c[5][5], c[6][5], c[7][5]},
    {c[0][6], c[1][6], c[2][6], c[3][6], c[4][6], c[5][6], c[6][6], c[7][6]},
    {c[0][7], c[1][7], c[2][7], c[3][7], c[4][7], c[5][7], c[6][7], c[7][7]},
};

// Just under one half, as in the plain forward DCT.
constexpr double forward_dct_rounding = 0.499999;

// floor(sum + rounding) of eight sums, cut to 16 bits, stored at out.
[[gnu::always_inline]] inline void store_rounded(const f64x8& sums, int16_t* out)
{
    f64x2 pairs[4];
    std::memcpy(pairs, &sums, sizeof pairs);
    __m128i truncated[4];
    for (int h = 0; h < 4; ++h) {
        const __m128d x = pairs[h] + forward_dct_rounding;
        const __m128i t = _mm_cvttpd_epi32(x);
        // -1 in each lane whose truncation lies above x (negative fractions).
        const __m128d above = _mm_cmpgt_pd(_mm_cvtepi32_pd(t), x);
        const __m128i below_one = _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(3, 3, 2, 0));
        truncated[h] = _mm_add_epi32(t, below_one);
    }
    __m128i low = _mm_unpacklo_epi64(truncated[0], truncated[1]);
    __m128i high = _mm_unpacklo_epi64(truncated[2], truncated[3]);
    // Keep the low 16 bits of each value, as a cast to int16_t does, then pack.
    low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
    high = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(low, high));
}

// ---- Inverse DCT ---------------------------------------------------------
//
// Eight rows (or columns) go through the butterflies at once, one per 32-bit
// lane; paddd/psubd wrap like the plain version's unsigned sums and psrad
// shifts like its signed view of them. Every product of a 16-bit input and a
// constant is exact in 32 bits, so pmaddwd gives the same values as the plain
// version's wrapping multiplications.

__m128i add(__m128i a, __m128i b)
{
    return _mm_add_epi32(a, b);
}

__m128i sub(__m128i a, __m128i b)
{
    return _mm_sub_epi32(a, b);
}

__m128i constant(int32_t v)
{
    return _mm_set1_epi32(v);
}

// 181 * v modulo 2^32 (181 = 128 + 32 + 16 + 4 + 1).
__m128i times_181(__m128i v)
{
    const __m128i a = add(_mm_slli_epi32(v, 7), _mm_slli_epi32(v, 5));
    const __m128i b = add(_mm_slli_epi32(v, 4), _mm_slli_epi32(v, 2));
    return add(add(a, b), v);
}

// c0 * x + c1 * y for the 16-bit values x and y interleaved in xy.
__m128i multiply_add(__m128i xy, int16_t c0, int16_t c1)
{
    const uint32_t pair = static_cast<uint16_t>(c0) | (static_cast<uint32_t>(static_cast<uint16_t>(c1)) << 16);
    return _mm_madd_epi16(xy, _mm_set1_epi32(static_cast<int32_t>(pair)));
}

// The sign-extended 16-bit values of half of v (lanes 0..3 or 4..7), times 2^shift.
__m128i widened_low(__m128i v, int shift)
{
    return _mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), v), 16 - shift);
}

__m128i widened_high(__m128i v, int shift)
{
    return _mm_srai_epi32(_mm_unpackhi_epi16(_mm_setzero_si128(), v), 16 - shift);
}

// The inputs of the butterfly for four lanes: the even part (a0, a1, p2, p3)
// and the odd part (p4..p7).
struct ButterflyInputs {
    __m128i a0, a1, p2, p3, p4, p5, p6, p7;
};

void idct_butterfly(const ButterflyInputs& in, __m128i (&sums)[8])
{
    const __m128i e0 = add(in.a0, in.a1);
    const __m128i e1 = sub(in.a0, in.a1);
    const __m128i o1 = add(in.p4, in.p6);
    const __m128i o4 = sub(in.p4, in.p6);
    const __m128i o6 = add(in.p5, in.p7);
    const __m128i o5 = sub(in.p5, in.p7);
    const __m128i f0 = add(e0, in.p3);
    const __m128i f3 = sub(e0, in.p3);
    const __m128i f1 = add(e1, in.p2);
    const __m128i f2 = sub(e1, in.p2);
    const __m128i g1 = _mm_srai_epi32(add(times_181(add(o4, o5)), constant(128)), 8);
    const __m128i g2 = _mm_srai_epi32(add(times_181(sub(o4, o5)), constant(128)), 8);
    sums[0] = add(f0, o1);
    sums[1] = add(f1, g1);
    sums[2] = add(f2, g2);
    sums[3] = add(f3, o6);
    sums[4] = sub(f3, o6);
    sums[5] = sub(f2, g2);
    sums[6] = sub(f1, g1);
    sums[7] = sub(f0, o1);
}

// The odd and even products of one half of eight lanes; b[k] holds input k
// of each lane, unpack picks the half.
template <typename Unpack>
void products(const __m128i (&b)[8], Unpack unpack, ButterflyInputs& in)
{
    const __m128i b2b6 = unpack(b[2], b[6]);
    const __m128i b1b7 = unpack(b[1], b[7]);
    const __m128i b5b3 = unpack(b[5], b[3]);
    in.p2 = multiply_add(b2b6, 1108, -2676);
    in.p3 = multiply_add(b2b6, 2676, 1108);
    in.p4 = multiply_add(b1b7, 2841, 565);
    in.p5 = multiply_add(b1b7, 565, -2841);
    in.p6 = multiply_add(b5b3, 1609, 2408);
    in.p7 = multiply_add(b5b3, 2408, -1609);
}

__m128i unpack_low(__m128i a, __m128i b)
{
    return _mm_unpacklo_epi16(a, b);
}

__m128i unpack_high(__m128i a, __m128i b)
{
    return _mm_unpackhi_epi16(a, b);
}

// Brings a product of the column pass back to the row pass's scale.
void scale_column_products(ButterflyInputs& in)
{
    for (__m128i* p : {&in.p2, &in.p3, &in.p4, &in.p5, &in.p6, &in.p7})
        *p = _mm_srai_epi32(add(*p, constant(4)), 3);
}

// The low 16 bits of each 32-bit lane, as a cast to int16_t keeps them.
__m128i pack_wrapping(__m128i low, __m128i high)
{
    low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
    high = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
    return _mm_packs_epi32(low, high);
}

void transpose(__m128i (&m)[8])
{
    __m128i a[8], b[8];
    for (int k = 0; k < 4; ++k) {
        a[2 * k] = _mm_unpacklo_epi16(m[2 * k], m[2 * k + 1]);
        a[2 * k + 1] = _mm_unpackhi_epi16(m[2 * k], m[2 * k + 1]);
    }
    for (int k = 0; k < 2; ++k) {
        b[4 * k] = _mm_unpacklo_epi32(a[4 * k], a[4 * k + 2]);
        b[4 * k + 1] = _mm_unpackhi_epi32(a[4 * k], a[4 * k + 2]);
        b[4 * k + 2] = _mm_unpacklo_epi32(a[4 * k + 1], a[4 * k + 3]);
        b[4 * k + 3] = _mm_unpackhi_epi32(a[4 * k + 1], a[4 * k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        m[2 * k] = _mm_unpacklo_epi64(b[k], b[k + 4]);
        m[2 * k + 1] = _mm_unpackhi_epi64(b[k], b[k + 4]);
    }
}

// One row pass over eight rows: b[k] holds coefficient k of every row;
// afterwards it holds sample k of every row.
void idct_row_pass(__m128i (&b)[8])
{
    ButterflyInputs low, high;
    products(b, unpack_low, low);
    products(b, unpack_high, high);
    low.a0 = add(widened_low(b[0], 11), constant(128));
    high.a0 = add(widened_high(b[0], 11), constant(128));
    low.a1 = widened_low(b[4], 11);
    high.a1 = widened_high(b[4], 11);
    __m128i sums_low[8], sums_high[8];
    idct_butterfly(low, sums_low);
    idct_butterfly(high, sums_high);
    for (int k = 0; k < 8; ++k)
        b[k] = pack_wrapping(_mm_srai_epi32(sums_low[k], 8), _mm_srai_epi32(sums_high[k], 8));
}

// One column pass over eight columns: b[k] holds line k of every column;
// afterwards it holds output line k, saturated to -256..255.
void idct_column_pass(__m128i (&b)[8])
{
    ButterflyInputs low, high;
    products(b, unpack_low, low);
    products(b, unpack_high, high);
    scale_column_products(low);
    scale_column_products(high);
    low.a0 = add(widened_low(b[0], 8), constant(8192));
    high.a0 = add(widened_high(b[0], 8), constant(8192));
    low.a1 = widened_low(b[4], 8);
    high.a1 = widened_high(b[4], 8);
    __m128i sums_low[8], sums_high[8];
    idct_butterfly(low, sums_low);
    idct_butterfly(high, sums_high);
    const __m128i lowest = _mm_set1_epi16(-256);
    const __m128i highest = _mm_set1_epi16(255);
    for (int k = 0; k < 8; ++k) {
        // Saturating to 16 bits first keeps the order, so the clamp is exact.
        const __m128i n = _mm_packs_epi32(_mm_srai_epi32(sums_low[k], 14), _mm_srai_epi32(sums_high[k], 14));
        b[k] = _mm_min_epi16(_mm_max_epi16(n, lowest), highest);
    }
}

// Each coefficient's two sums run in the plain version's order, x = 0..7,
// then y = 0..7, starting from zero; here eight of them advance together.
// Two lines or two output rows at a time keep enough independent sums in
// flight to hide the latency of the additions.
[[gnu::always_inline]] inline void forward_dct_body(int16_t* block)
{
    f64x8 rows[8];  // rows[y][u]: horizontal pass
    for (int y = 0; y < 8; y += 2) {
        f64x8 sums0 = {}, sums1 = {};
#pragma GCC unroll 8
        for (int x = 0; x < 8; ++x) {
            sums0 = sums0 + basis_by_sample[x] * static_cast<double>(block[8 * y + x]);
            sums1 = sums1 + basis_by_sample[x] * static_cast<double>(block[8 * y + 8 + x]);
        }
        rows[y] = sums0;
        rows[y + 1] = sums1;
    }
    for (int v = 0; v < 8; v += 2) {
        f64x8 sums0 = {}, sums1 = {};
#pragma GCC unroll 8
        for (int y = 0; y < 8; ++y) {
            sums0 = sums0 + dct_basis[v][y] * rows[y];
            sums1 = sums1 + dct_basis[v + 1][y] * rows[y];
        }
        store_rounded(sums0, &block[8 * v]);
        store_rounded(sums1, &block[8 * v + 8]);
    }
}

}  // namespace

void forward_dct_sse2(int16_t* block)
{
    forward_dct_body(block);
}

[[gnu::target("avx")]] void forward_dct_avx(int16_t* block)
{
    forward_dct_body(block);
}

// A row or column whose higher frequencies are all zero comes out of the
// butterflies exactly as the plain version's shortcut gives it, so every
// row and column takes the full path here.
void inverse_dct_sse2(int16_t* block)
{
    __m128i m[8];
    for (int k = 0; k < 8; ++k)
        m[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k));
    transpose(m);
    idct_row_pass(m);
    transpose(m);
    idct_column_pass(m);
    for (int k = 0; k < 8; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * k), m[k]);
}

#endif
