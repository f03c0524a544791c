/*
 * Picks DC levels by dynamic programming, one run of blocks at a time. For each macroblock row,
 * the block indices are split into luminance, Cb and Cr runs in sending order, because each
 * component predicts only from itself. A forward pass over a run prices candidate levels by
 * squared error plus weighted code length, and a backward pass follows the stored links and writes
 * the cheapest path. Runs share nothing but the output span, where their indices never overlap.
 */
#include "encoder/search/dc_trellis.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "encoder/stream/coefficient_writer.h"
#include "encoder/search/rdo_quantise.h"

namespace {

constexpr int32_t blocks_per_macroblock = 6;  // 4:2:0

// Levels tried per block: the nearest and one on each side, the nearest first
// so that it wins a tie.
constexpr int32_t states = 3;
constexpr int32_t state_offset[states] = {0, -1, 1};

struct Node {
    int32_t level = 0;
    double cost = 0.0;
    // State index in the preceding block on the cheapest path here; for a run's first block it
    // stays 0 and leads nowhere.
    int8_t from = 0;
};

// The blocks of one component in one slice, in the order they are sent.
void choose_run(std::span<const int32_t> dc_coefficients, const std::vector<size_t>& blocks, DcSizeTable table,
                int32_t intra_dc_precision, double lambda, std::span<int16_t> levels)
{
    // The levels a decoder accepts: 8 + precision bits around the mid-grey
    // the transform of the samples minus 128 is centred on.
    const int32_t limit = 128 << intra_dc_precision;
    // Each node keeps just the cheapest path ending at its level. That is enough, since the next
    // block's code length depends on the past only through this level.
    std::vector<std::array<Node, states>> trellis(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const int32_t coefficient = dc_coefficients[blocks[i]];
        const int32_t nearest = quantise_intra_dc_level(coefficient, intra_dc_precision);
        for (int32_t s = 0; s < states; ++s) {
            Node& node = trellis[i][static_cast<size_t>(s)];
            node.level = nearest + state_offset[s];
            node.cost = std::numeric_limits<double>::infinity();
            // An excluded level keeps its infinite cost, so no later block can link to it. At
            // precision 0 a coefficient of 1020 rounds to 128, which is out of range, and 127 is
            // taken.
            if (node.level < -limit || node.level >= limit)
                continue;
            const double error = coefficient - dequantised_intra_dc(node.level, intra_dc_precision);
            for (int32_t before = 0; before < (i == 0 ? 1 : states); ++before) {
                // The first block of a slice is predicted from 0, which is mid-grey here.
                const int32_t predictor = i == 0 ? 0 : trellis[i - 1][static_cast<size_t>(before)].level;
                const double previous = i == 0 ? 0.0 : trellis[i - 1][static_cast<size_t>(before)].cost;
                // At precision 0 a coefficient of 13 has nearest level 2 (error 9); level 1 (error
                // 25) wins only if it saves more than 16 / lambda bits along the path.
                const double cost =
                    previous + error * error + lambda * dc_difference_bits(table, node.level - predictor);
                if (cost < node.cost) {
                    node.cost = cost;
                    node.from = static_cast<int8_t>(before);
                }
            }
        }
    }
    // The calls to back() below need at least one block.
    if (blocks.empty())
        return;
    int32_t s = 0;
    for (int32_t other = 1; other < states; ++other)
        if (trellis.back()[static_cast<size_t>(other)].cost < trellis.back()[static_cast<size_t>(s)].cost)
            s = other;
    // The best last state is known only now, so levels are recovered from last to first.
    for (size_t i = blocks.size(); i-- > 0;) {
        const Node& node = trellis[i][static_cast<size_t>(s)];
        levels[blocks[i]] = static_cast<int16_t>(node.level);
        s = node.from;
    }
}

}  // namespace

void choose_dc_levels(std::span<const int32_t> dc_coefficients, const DcTrellisCoding& coding,
                      std::span<int16_t> levels)
{
    std::vector<size_t> luma;
    std::vector<size_t> cb;
    std::vector<size_t> cr;
    for (int32_t row = 0; row < coding.mb_height; ++row) {
        luma.clear();
        cb.clear();
        cr.clear();
        for (int32_t col = 0; col < coding.mb_width; ++col) {
            const size_t first = static_cast<size_t>(row * coding.mb_width + col) * blocks_per_macroblock;
            // Block 0 of a macroblock thus follows block 3 of the one to its left, as the
            // prediction does.
            for (size_t b = 0; b < 4; ++b)
                luma.push_back(first + b);
            cb.push_back(first + 4);
            cr.push_back(first + 5);
        }
        choose_run(dc_coefficients, luma, DcSizeTable::luminance, coding.intra_dc_precision, coding.luma_lambda,
                   levels);
        choose_run(dc_coefficients, cb, DcSizeTable::chrominance, coding.intra_dc_precision, coding.cb_lambda,
                   levels);
        choose_run(dc_coefficients, cr, DcSizeTable::chrominance, coding.intra_dc_precision, coding.cr_lambda,
                   levels);
    }
}
