#include "encoder/rdo_quantise.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "encoder/picture_coder.h"

namespace {

// The largest MPEG-2 level; larger quotients are clamped to it.
constexpr int32_t level_limit = 2047;

// Levels above this have an escape code on every run, in both tables.
constexpr int32_t largest_coded_level = 40;

// Coefficient lengths (sign included) by [table][run][level], built once from
// the picture coder's own tables.
struct CoefficientLengths {
    uint8_t bits[2][64][largest_coded_level + 2];

    CoefficientLengths()
    {
        for (int32_t table = 0; table < 2; ++table)
            for (int32_t run = 0; run < 64; ++run)
                for (int32_t level = 1; level <= largest_coded_level + 1; ++level)
                    bits[table][run][level] = static_cast<uint8_t>(coefficient_bits(run, level, table));
    }

    int32_t of(int32_t table, int32_t run, int32_t magnitude) const
    {
        return bits[table][run][std::min(magnitude, largest_coded_level + 1)];
    }
};

const CoefficientLengths& coefficient_lengths()
{
    static const CoefficientLengths lengths;
    return lengths;
}

int64_t squared(int64_t x)
{
    return x * x;
}

// One way of coding a scan position: its level and the best cost of the
// block up to and including it when it is the last non-zero level so far.
struct Choice {
    int32_t position = 0;
    int32_t magnitude = 0;
    int64_t error = 0;       // squared error of this coefficient
    double cost = 0.0;
    int32_t previous = -1;   // index of the choice before, -1 for none
};

}  // namespace

int32_t intra_ac_bits(const int16_t* levels, const uint8_t* scan, int32_t intra_vlc_format)
{
    const CoefficientLengths& lengths = coefficient_lengths();
    const int32_t table = intra_vlc_format ? 1 : 0;
    int32_t bits = end_of_block_bits(table);
    int32_t run = 0;
    for (int32_t n = 1; n < 64; ++n) {
        const int32_t level = levels[scan[n]];
        if (level == 0) {
            ++run;
            continue;
        }
        bits += lengths.of(table, run, std::abs(level));
        run = 0;
    }
    return bits;
}

int32_t intra_block_bits(const int16_t* levels, int32_t dc_difference, int32_t cc, const uint8_t* scan,
                         int32_t intra_vlc_format)
{
    const DcSizeTable table = cc == 0 ? DcSizeTable::luminance : DcSizeTable::chrominance;
    return dc_difference_bits(table, dc_difference) + intra_ac_bits(levels, scan, intra_vlc_format);
}

int32_t dequantised_intra_ac(int32_t level, int32_t weight, int32_t mquant)
{
    return std::clamp((level * weight * mquant) / 16, -2048, 2047);
}

int32_t quantise_intra_dc_level(int32_t coefficient, int32_t intra_dc_precision)
{
    const int32_t step = 8 >> intra_dc_precision;
    const int32_t half = step >> 1;
    return coefficient >= 0 ? (coefficient + half) / step : -((half - coefficient) / step);
}

int32_t dequantised_intra_dc(int32_t level, int32_t intra_dc_precision)
{
    return level << (3 - intra_dc_precision);
}

RdoBlock rdo_quantise_intra_block(const int16_t* coefficients, int16_t* levels, const IntraBlockCoding& coding,
                                  double lambda)
{
    const CoefficientLengths& lengths = coefficient_lengths();
    const int32_t table = coding.intra_vlc_format ? 1 : 0;
    const uint8_t* scan = coding.scan;

    RdoBlock result;
    const int32_t dc = quantise_intra_dc_level(coefficients[0], coding.intra_dc_precision);
    result.distortion = squared(coefficients[0] - dequantised_intra_dc(dc, coding.intra_dc_precision));

    // zero_error[n]: squared error of positions 1..n all coded as zero.
    int64_t zero_error[64] = {};
    // At most two levels per position, plus the start of the block.
    Choice choices[1 + 2 * 63];
    int32_t choice_count = 1;  // choices[0] is the start, position 0, cost 0
    for (int32_t n = 1; n < 64; ++n) {
        const int32_t raster = scan[n];
        const int32_t x = coefficients[raster];
        const int64_t magnitude = std::abs(x);
        zero_error[n] = zero_error[n - 1] + squared(magnitude);

        const int32_t weight = coding.intra_matrix[raster];
        const int32_t step_times_16 = weight * coding.mquant;
        const int32_t below = static_cast<int32_t>(std::min<int64_t>(16 * magnitude / step_times_16, level_limit));
        const int32_t first = std::max(below, 1);
        const int32_t last = std::min(below + 1, level_limit);
        const int32_t choices_before = choice_count;
        for (int32_t m = first; m <= last; ++m) {
            const int64_t error = squared(magnitude - dequantised_intra_ac(m, weight, coding.mquant));
            // A level farther than zero only costs bits. (It could split a
            // run that would otherwise need an escape, which is rare enough
            // not to be worth the time of keeping every position.)
            if (error > squared(magnitude))
                continue;
            Choice c;
            c.position = n;
            c.magnitude = m;
            c.error = error;
            c.cost = std::numeric_limits<double>::infinity();
            for (int32_t p = 0; p < choices_before; ++p) {
                const Choice& before = choices[p];
                const int32_t run = n - before.position - 1;
                const double cost = before.cost + static_cast<double>(zero_error[n - 1] - zero_error[before.position]) +
                                    static_cast<double>(error) + lambda * lengths.of(table, run, m);
                if (cost < c.cost) {
                    c.cost = cost;
                    c.previous = p;
                }
            }
            choices[choice_count++] = c;
        }
    }

    const int32_t end_bits = end_of_block_bits(table);
    int32_t last = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int32_t p = 0; p < choice_count; ++p) {
        const double cost = choices[p].cost + static_cast<double>(zero_error[63] - zero_error[choices[p].position]);
        if (cost < best) {
            best = cost;
            last = p;
        }
    }

    std::fill(levels, levels + 64, int16_t{0});
    levels[0] = static_cast<int16_t>(dc);
    int64_t error = zero_error[63] - zero_error[choices[last].position];
    int32_t bits = end_bits;
    for (int32_t p = last; p > 0; p = choices[p].previous) {
        const Choice& c = choices[p];
        const Choice& before = choices[c.previous];
        const int32_t raster = scan[c.position];
        levels[raster] = static_cast<int16_t>(coefficients[raster] < 0 ? -c.magnitude : c.magnitude);
        error += c.error + zero_error[c.position - 1] - zero_error[before.position];
        bits += lengths.of(table, c.position - before.position - 1, c.magnitude);
    }
    result.ac_bits = bits;
    result.distortion += error;
    return result;
}
