#include "encoder/dsp/transform.h"

#include <algorithm>
#include <array>

namespace {

// Just under one half, so that a coefficient of exactly +0.5 rounds to 0
// and one of exactly -0.5 to -1.
constexpr double forward_dct_rounding = 0.499999;

int32_t floor_to_int(double x)
{
    const auto truncated = static_cast<int32_t>(x);
    return truncated > x ? truncated - 1 : truncated;
}

// The integer inverse DCT works in 32-bit arithmetic that wraps on
// overflow; only its right shifts look at the sign. Unsigned values carry
// the wrapping sums, shift_right gives them their signed meaning back.
using Wrapping = uint32_t;

Wrapping wrap(int32_t v)
{
    return static_cast<Wrapping>(v);
}

int32_t shift_right(Wrapping v, int n)
{
    return static_cast<int32_t>(v) >> n;
}

// The eight sums both passes end with, built from the even part (a0, a1,
// p2, p3) and the odd part (p4..p7) of one row or column.
std::array<Wrapping, 8> idct_butterfly(Wrapping a0, Wrapping a1, Wrapping p2, Wrapping p3, Wrapping p4,
                                       Wrapping p5, Wrapping p6, Wrapping p7)
{
    const Wrapping e0 = a0 + a1;
    const Wrapping e1 = a0 - a1;
    const Wrapping o1 = p4 + p6;
    const Wrapping o4 = p4 - p6;
    const Wrapping o6 = p5 + p7;
    const Wrapping o5 = p5 - p7;
    const Wrapping f0 = e0 + p3;
    const Wrapping f3 = e0 - p3;
    const Wrapping f1 = e1 + p2;
    const Wrapping f2 = e1 - p2;
    const Wrapping g1 = wrap(shift_right(181u * (o4 + o5) + 128u, 8));
    const Wrapping g2 = wrap(shift_right(181u * (o4 - o5) + 128u, 8));
    return {f0 + o1, f1 + g1, f2 + g2, f3 + o6, f3 - o6, f2 - g2, f1 - g1, f0 - o1};
}

bool higher_frequencies_zero(const int16_t* values, int step)
{
    for (int k = 1; k < 8; ++k)
        if (values[k * step] != 0)
            return false;
    return true;
}

void idct_row_pass(int16_t* row)
{
    if (higher_frequencies_zero(row, 1)) {
        const auto dc = static_cast<int16_t>(row[0] * 8);
        std::fill(row, row + 8, dc);
        return;
    }
    const Wrapping b0 = wrap(row[0]), b1 = wrap(row[1]), b2 = wrap(row[2]), b3 = wrap(row[3]);
    const Wrapping b4 = wrap(row[4]), b5 = wrap(row[5]), b6 = wrap(row[6]), b7 = wrap(row[7]);
    const std::array<Wrapping, 8> sums = idct_butterfly(
        (b0 << 11) + 128u, b4 << 11, 1108u * b2 - 2676u * b6, 2676u * b2 + 1108u * b6, 2841u * b1 + 565u * b7,
        565u * b1 - 2841u * b7, 1609u * b5 + 2408u * b3, 2408u * b5 - 1609u * b3);
    for (int k = 0; k < 8; ++k)
        row[k] = static_cast<int16_t>(shift_right(sums[k], 8));
}

// The inverse DCT's results are held to the range of a prediction error.
int16_t saturate(int32_t n)
{
    return static_cast<int16_t>(std::clamp(n, -256, 255));
}

// Product of the column pass, brought back to the row pass's scale.
Wrapping column_product(Wrapping product)
{
    return wrap(shift_right(product + 4u, 3));
}

void idct_column_pass(int16_t* column)
{
    if (higher_frequencies_zero(column, 8)) {
        const int16_t value = saturate((column[0] + 32) >> 6);
        for (int k = 0; k < 8; ++k)
            column[8 * k] = value;
        return;
    }
    const Wrapping b0 = wrap(column[0]), b1 = wrap(column[8]), b2 = wrap(column[16]), b3 = wrap(column[24]);
    const Wrapping b4 = wrap(column[32]), b5 = wrap(column[40]), b6 = wrap(column[48]), b7 = wrap(column[56]);
    const std::array<Wrapping, 8> sums = idct_butterfly(
        (b0 << 8) + 8192u, b4 << 8, column_product(1108u * b2 - 2676u * b6),
        column_product(2676u * b2 + 1108u * b6), column_product(2841u * b1 + 565u * b7),
        column_product(565u * b1 - 2841u * b7), column_product(1609u * b5 + 2408u * b3),
        column_product(2408u * b5 - 1609u * b3));
    for (int k = 0; k < 8; ++k)
        column[8 * k] = saturate(shift_right(sums[k], 14));
}

}  // namespace

const DctCosineTable& dct_cosine_table()
{
    return dct_basis;
}

// Each coefficient's two sums run in the fixed order x = 0..7, then
// y = 0..7; the loops are arranged so that eight independent sums advance
// together, which lets the compiler use vector instructions without
// reordering any single sum.
void forward_dct(int16_t* block)
{
    const DctCosineTable& c = dct_cosine_table();
    double columns[8][8];  // columns[x][y] = e[y][x]
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            columns[x][y] = block[8 * y + x];

    double rows[8][8];  // rows[y][u]: horizontal pass
    for (int u = 0; u < 8; ++u) {
        double sums[8] = {};
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                sums[y] += c[u][x] * columns[x][y];
        for (int y = 0; y < 8; ++y)
            rows[y][u] = sums[y];
    }

    for (int v = 0; v < 8; ++v) {
        double sums[8] = {};
        for (int y = 0; y < 8; ++y)
            for (int u = 0; u < 8; ++u)
                sums[u] += c[v][y] * rows[y][u];
        for (int u = 0; u < 8; ++u)
            block[8 * v + u] = static_cast<int16_t>(floor_to_int(sums[u] + forward_dct_rounding));
    }
}

void inverse_dct(int16_t* block)
{
    for (int y = 0; y < 8; ++y)
        idct_row_pass(&block[8 * y]);
    for (int x = 0; x < 8; ++x)
        idct_column_pass(&block[x]);
}
