#include "encoder/search/rdo_quantise.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "encoder/stream/coefficient_writer.h"

namespace {

// The largest MPEG-2 level; larger quotients are clamped to it.
constexpr int32_t level_limit = 2047;

// Levels above this have an escape code on every run, in both tables.
constexpr int32_t largest_coded_level = 40;

// Coefficient lengths (sign included) by [table][run][level], built once from
// the picture coder's own tables.
struct CoefficientLengths {
    uint8_t bits[2][64][largest_coded_level + 2];
    // The longest code of a table minus its shortest.
    int32_t spread[2] = {};

    CoefficientLengths()
    {
        for (int32_t table = 0; table < 2; ++table) {
            int32_t shortest = 255;
            int32_t longest = 0;
            for (int32_t run = 0; run < 64; ++run)
                for (int32_t level = 1; level <= largest_coded_level + 1; ++level) {
                    const int32_t length = coefficient_bits(run, level, table);
                    bits[table][run][level] = static_cast<uint8_t>(length);
                    shortest = std::min(shortest, length);
                    longest = std::max(longest, length);
                }
            spread[table] = longest - shortest;
        }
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
// The cost of going on from it to a later position n adds the squared error
// of the zeros between, zero_error[n - 1] - zero_error[position]; KEY, the
// cost minus zero_error[position], compares two choices for every later
// position at once. Left uninitialised: a block fills only the few it uses.
struct Choice {
    int32_t position;
    int32_t magnitude;
    int64_t error;       // squared error of this coefficient
    double cost;
    double key;
    int32_t previous;    // index of the choice before, -1 for none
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
    int64_t zero_error[64];
    zero_error[0] = 0;
    // At most two levels per position, plus the start of the block.
    Choice choices[1 + 2 * 63];
    choices[0] = Choice{0, 0, 0, 0.0, 0.0, -1};
    int32_t choice_count = 1;
    // The choices a later level may still follow. One whose key exceeds the
    // smallest by more than LAMBDA times the spread of code lengths can never
    // be the cheapest way to reach a later level or the end of block, so it
    // is dropped: the result is the same, the search much shorter.
    int32_t live[1 + 63];
    live[0] = 0;
    int32_t live_count = 1;
    double smallest_key = 0.0;
    const double dominated = lambda * lengths.spread[table];
    for (int32_t n = 1; n < 64; ++n) {
        const int32_t raster = scan[n];
        const int32_t x = coefficients[raster];
        const int64_t magnitude = std::abs(x);
        zero_error[n] = zero_error[n - 1] + squared(magnitude);
        if (magnitude == 0)
            continue;  // every level is farther than zero

        const int32_t weight = coding.intra_matrix[raster];
        const int32_t step_times_16 = weight * coding.mquant;
        const int32_t below = static_cast<int32_t>(std::min<int64_t>(16 * magnitude / step_times_16, level_limit));
        const int32_t first = std::max(below, 1);
        const int32_t last = std::min(below + 1, level_limit);
        const int32_t choices_before = choice_count;
        const double zeros_before = static_cast<double>(zero_error[n - 1]);
        for (int32_t m = first; m <= last; ++m) {
            const int32_t reconstructed = dequantised_intra_ac(m, weight, coding.mquant);
            const int64_t error = squared(magnitude - reconstructed);
            // A level farther than zero only costs bits. (It could split a
            // run that would otherwise need an escape, which is rare enough
            // not to be worth the time of keeping every position.) So does
            // one that a step below 1 makes zero, and there are many of
            // those: every position of every block would be a choice.
            if (error > squared(magnitude) || reconstructed == 0)
                continue;
            Choice c;
            c.position = n;
            c.magnitude = m;
            c.error = error;
            c.cost = std::numeric_limits<double>::infinity();
            c.previous = 0;
            for (int32_t i = 0; i < live_count; ++i) {
                const Choice& before = choices[live[i]];
                const int32_t run = n - before.position - 1;
                const double cost =
                    before.key + zeros_before + static_cast<double>(error) + lambda * lengths.of(table, run, m);
                if (cost < c.cost) {
                    c.cost = cost;
                    c.previous = live[i];
                }
            }
            c.key = c.cost - static_cast<double>(zero_error[n]);
            choices[choice_count++] = c;
        }
        if (choice_count == choices_before)
            continue;
        // Of two levels at one position the one with the larger key goes on
        // exactly like the other at a higher cost.
        int32_t cheaper = choices_before;
        for (int32_t p = choices_before + 1; p < choice_count; ++p)
            if (choices[p].key < choices[cheaper].key)
                cheaper = p;
        live[live_count++] = cheaper;
        smallest_key = std::min(smallest_key, choices[cheaper].key);
        int32_t kept = 0;
        for (int32_t i = 0; i < live_count; ++i)
            if (choices[live[i]].key <= smallest_key + dominated)
                live[kept++] = live[i];
        live_count = kept;
    }

    const int32_t end_bits = end_of_block_bits(table);
    int32_t last = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < live_count; ++i) {
        const Choice& c = choices[live[i]];
        const double cost = c.key + static_cast<double>(zero_error[63]);
        if (cost < best) {
            best = cost;
            last = live[i];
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
