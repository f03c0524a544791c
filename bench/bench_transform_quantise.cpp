// Block-level costs of the transforms and the quantisers, on a fixed set of
// prediction-error blocks of a textured picture area.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/quantise.h"
#include "encoder/dsp/transform.h"

namespace {

constexpr int block_set_size = 256;
constexpr int32_t mquant = 8;

struct BlockSet {
    // Supplies the matrices and is_mpeg1 both for preparing the blocks and for the timed calls, so
    // the two cannot disagree.
    EncoderState s;
    std::vector<CoefficientBlock> errors;
    std::vector<CoefficientBlock> coefficients;
    std::vector<CoefficientBlock> levels;
    std::vector<CoefficientBlock> dequantised;

    // Each block goes through transform, quantiser and dequantiser in place, and a copy is kept
    // after every stage. Reordering the steps would store the wrong kind of data in the vectors,
    // because each stage works on the result of the last.
    BlockSet()
    {
        for (int i = 0; i < 64; ++i) {
            s.intra_matrix[i] = static_cast<uint8_t>(8 + i);
            s.non_intra_matrix[i] = 16;
        }
        // A fixed seed keeps the blocks the same from run to run.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> noise(-20, 20);
        for (int n = 0; n < block_set_size; ++n) {
            CoefficientBlock error;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    error[8 * y + x] = static_cast<int16_t>(((x * 13 + y * 7 + n) % 96) - 48 + noise(random));
            errors.push_back(error);
            CoefficientBlock block = error;
            forward_dct(block.value);
            coefficients.push_back(block);
            quantise_intra_block(block.value, block.value, 0, s.intra_matrix, mquant,
                                 quantiser_level_limit(s.is_mpeg1));
            levels.push_back(block);
            dequantise_intra_block(block.value, block.value, 0, s.intra_matrix, mquant, s.is_mpeg1);
            dequantised.push_back(block);
        }
    }
};

// The set is built once, on first use, before the caller's timed loop begins.
const BlockSet& block_set()
{
    static const BlockSet set;
    return set;
}

// Works on a copy because the operations overwrite their block and the set is shared. The index
// goes 0 to 255 and back to 0; an empty input is not allowed.
template <typename Operation>
void run_over_blocks(benchmark::State& state, const std::vector<CoefficientBlock>& input, Operation operation)
{
    std::vector<CoefficientBlock> work = input;
    size_t n = 0;
    for (auto _ : state) {
        CoefficientBlock& block = work[n];
        // Puts the original back before each call, so a later round does not transform its own
        // output. Its cost is included in the time.
        block = input[n];
        operation(block);
        benchmark::DoNotOptimize(block);
        n = (n + 1) % work.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_forward_dct(benchmark::State& state)
{
    const BlockSet& set = block_set();
    // Calls the encoder's general entry point, not a chosen kernel variant.
    run_over_blocks(state, set.errors, [&](CoefficientBlock& block) { forward_dct(block.value); });
}

void BM_inverse_dct(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.dequantised, [&](CoefficientBlock& block) { inverse_dct(block.value); });
}

void BM_quantise_intra_block(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.coefficients, [&](CoefficientBlock& block) {
        // The level limit is looked up inside the timed operation, so its cost counts as part of
        // each call.
        quantise_intra_block(block.value, block.value, 0, set.s.intra_matrix, mquant,
                             quantiser_level_limit(set.s.is_mpeg1));
    });
}

void BM_quantise_non_intra_block(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.coefficients, [&](CoefficientBlock& block) {
        // The returned value is consumed as well as the block, so neither result can be optimised
        // away.
        benchmark::DoNotOptimize(quantise_non_intra_block(block.value, block.value, set.s.non_intra_matrix, mquant,
                                                          quantiser_level_limit(set.s.is_mpeg1)));
    });
}

void BM_dequantise_intra_block(benchmark::State& state)
{
    const BlockSet& set = block_set();
    // Starts from stored levels, so quantising is not part of this time.
    run_over_blocks(state, set.levels, [&](CoefficientBlock& block) {
        dequantise_intra_block(block.value, block.value, 0, set.s.intra_matrix, mquant, set.s.is_mpeg1);
    });
}

}  // namespace

BENCHMARK(BM_forward_dct);
BENCHMARK(BM_inverse_dct);
BENCHMARK(BM_quantise_intra_block);
BENCHMARK(BM_quantise_non_intra_block);
BENCHMARK(BM_dequantise_intra_block);
