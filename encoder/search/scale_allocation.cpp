#include "encoder/search/scale_allocation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bits of the fixed parts around the macroblocks.
constexpr int32_t slice_header_bits = 32 + 5 + 1;  // start code, quantiser_scale_code, extra_bit_slice
constexpr int32_t sequence_end_bits = 32;
// macroblock_address_increment 1 and macroblock_type intra, without and with
// a new quantiser_scale_code.
constexpr int32_t intra_macroblock_bits = 1 + 1;
constexpr int32_t intra_quant_macroblock_bits = 1 + 2 + 5;

// Halvings of the Lagrangian's range (its logarithm spans 35): the last ones
// move a few macroblocks, and the room left is filled one macroblock at a
// time after them.
constexpr int32_t lambda_bisection_steps = 24;

int64_t byte_aligned(int64_t bits)
{
    return (bits + 7) / 8 * 8;
}

// The choices of one slice (macroblocks FIRST..FIRST+WIDTH-1) that minimise
// error + LAMBDA x bits, by dynamic programming over the candidate in force.
void choose_row(const std::vector<ScaleCosts>& candidates, int32_t first, int32_t width, double lambda,
                std::vector<uint8_t>& chosen, std::vector<double>& cost, std::vector<double>& next,
                std::vector<uint8_t>& from)
{
    const size_t count = candidates.size();
    const auto own = [&](size_t c, int32_t k) {
        return static_cast<double>(candidates[c].error[static_cast<size_t>(k)]) +
               lambda * candidates[c].bits[static_cast<size_t>(k)];
    };
    const double change = lambda * (intra_quant_macroblock_bits - intra_macroblock_bits);
    for (size_t c = 0; c < count; ++c)
        cost[c] = own(c, first);
    for (int32_t col = 1; col < width; ++col) {
        const int32_t k = first + col;
        double best_before = std::numeric_limits<double>::infinity();
        size_t best_c = 0;
        for (size_t c = 0; c < count; ++c)
            if (cost[c] < best_before) {
                best_before = cost[c];
                best_c = c;
            }
        for (size_t c = 0; c < count; ++c) {
            const bool stay = cost[c] <= best_before + change;
            next[c] = (stay ? cost[c] : best_before + change) + own(c, k);
            from[static_cast<size_t>(col) * count + c] = static_cast<uint8_t>(stay ? c : best_c);
        }
        cost.swap(next);
    }
    size_t c = 0;
    for (size_t other = 1; other < count; ++other)
        if (cost[other] < cost[c])
            c = other;
    for (int32_t col = width - 1; col >= 0; --col) {
        chosen[static_cast<size_t>(first + col)] = static_cast<uint8_t>(c);
        if (col > 0)
            c = from[static_cast<size_t>(col) * count + c];
    }
}

std::vector<uint8_t> choose(const std::vector<ScaleCosts>& candidates, const SliceLayout& layout, double lambda)
{
    std::vector<uint8_t> chosen(static_cast<size_t>(layout.mb_width) * static_cast<size_t>(layout.mb_height));
    std::vector<double> cost(candidates.size());
    std::vector<double> next(candidates.size());
    std::vector<uint8_t> from(static_cast<size_t>(layout.mb_width) * candidates.size());
    for (int32_t row = 0; row < layout.mb_height; ++row)
        choose_row(candidates, row * layout.mb_width, layout.mb_width, lambda, chosen, cost, next, from);
    return chosen;
}

}  // namespace

ScaleAllocation allocation_of(const std::vector<ScaleCosts>& candidates, const std::vector<uint8_t>& chosen,
                              const SliceLayout& layout)
{
    ScaleAllocation allocation;
    allocation.mquants.resize(chosen.size());
    int64_t bits = layout.header_bits;
    for (int32_t row = 0; row < layout.mb_height; ++row) {
        bits = byte_aligned(bits) + slice_header_bits;
        int32_t in_force = 0;
        for (int32_t col = 0; col < layout.mb_width; ++col) {
            const size_t k = static_cast<size_t>(row * layout.mb_width + col);
            const ScaleCosts& costs = candidates[chosen[k]];
            if (col == 0)
                in_force = costs.mquant;
            bits += costs.mquant == in_force ? intra_macroblock_bits : intra_quant_macroblock_bits;
            in_force = costs.mquant;
            bits += costs.bits[k];
            allocation.error += costs.error[k];
            allocation.mquants[k] = costs.mquant;
        }
    }
    allocation.bits = byte_aligned(bits) + sequence_end_bits;
    return allocation;
}

ScaleAllocation allocate_scales(const std::vector<ScaleCosts>& candidates, const SliceLayout& layout,
                                int64_t budget_bits)
{
    // The fewest bits: an error counts for almost nothing against a bit.
    std::vector<uint8_t> fitting = choose(candidates, layout, 1e12);
    ScaleAllocation fitting_allocation = allocation_of(candidates, fitting, layout);
    if (fitting_allocation.bits > budget_bits)
        return fitting_allocation;
    std::vector<uint8_t> over = choose(candidates, layout, 0.0);
    ScaleAllocation finest = allocation_of(candidates, over, layout);
    if (finest.bits <= budget_bits)
        return finest;
    // Bisection of the Lagrangian's logarithm: sizes fall as it grows.
    double low = std::log(1e-3);
    double high = std::log(1e12);
    for (int32_t step = 0; step < lambda_bisection_steps; ++step) {
        const double middle = 0.5 * (low + high);
        std::vector<uint8_t> chosen = choose(candidates, layout, std::exp(middle));
        ScaleAllocation allocation = allocation_of(candidates, chosen, layout);
        if (allocation.bits <= budget_bits) {
            high = middle;
            fitting = std::move(chosen);
            fitting_allocation = std::move(allocation);
        } else {
            low = middle;
            over = std::move(chosen);
        }
    }
    // Many macroblocks alike (flat areas, graphics) change at one Lagrangian
    // together: the first K take the finer choice, K as large as fits.
    int32_t fits = 0;
    int32_t too_many = static_cast<int32_t>(over.size()) + 1;
    std::vector<uint8_t> mixed = fitting;
    while (too_many - fits > 1) {
        const int32_t k = (fits + too_many) / 2;
        std::copy(over.begin(), over.begin() + k, mixed.begin());
        std::copy(fitting.begin() + k, fitting.end(), mixed.begin() + k);
        ScaleAllocation allocation = allocation_of(candidates, mixed, layout);
        if (allocation.bits <= budget_bits) {
            fits = k;
            if (allocation.error < fitting_allocation.error)
                fitting_allocation = std::move(allocation);
        } else {
            too_many = k;
        }
    }
    return fitting_allocation;
}
