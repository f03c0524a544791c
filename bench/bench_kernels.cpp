// Each fast kernel beside its plain reference on the same input, so their
// ratio can be read from one run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "encoder/stream/bit_writer.h"
#include "encoder/core/encoder_state.h"
#include "encoder/dsp/x86/fast_frame_input.h"
#include "encoder/dsp/x86/fast_quantise.h"
#include "encoder/dsp/x86/fast_transform.h"
#include "encoder/input/frame_input.h"
#include "encoder/picture/picture_coder.h"
#include "encoder/dsp/quantise.h"
#include "encoder/dsp/scan_mask.h"
#include "encoder/dsp/transform.h"

namespace {

constexpr int block_set_size = 256;
// A middling quantiser scale, as rate control settles on for detailed pictures.
constexpr int32_t mquant = 8;
constexpr int32_t mpeg2_level_limit = 2047;
constexpr int32_t mpeg2 = 0;

// Prediction errors of a textured area and what the encoder makes of them:
// coefficients, levels and dequantised coefficients.
struct BlockSet {
    uint8_t intra_matrix[64];
    uint8_t non_intra_matrix[64];
    std::vector<CoefficientBlock> errors;
    std::vector<CoefficientBlock> coefficients;
    std::vector<CoefficientBlock> levels;
    std::vector<CoefficientBlock> dequantised;

    BlockSet()
    {
        for (int i = 0; i < 64; ++i) {
            intra_matrix[i] = static_cast<uint8_t>(8 + i);
            non_intra_matrix[i] = 16;
        }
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
            quantise_intra_block(block.value, block.value, 0, intra_matrix, mquant, mpeg2_level_limit);
            levels.push_back(block);
            dequantise_intra_block(block.value, block.value, 0, intra_matrix, mquant, mpeg2);
            dequantised.push_back(block);
        }
    }
};

const BlockSet& block_set()
{
    static const BlockSet set;
    return set;
}

template <typename Operation>
void run_over_blocks(benchmark::State& state, const std::vector<CoefficientBlock>& input, Operation operation)
{
    std::vector<CoefficientBlock> work = input;
    size_t n = 0;
    for (auto _ : state) {
        CoefficientBlock& block = work[n];
        block = input[n];
        operation(block);
        benchmark::DoNotOptimize(block);
        n = (n + 1) % work.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ForwardDct_Reference(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.errors, [&](CoefficientBlock& block) { forward_dct(block.value); });
}

void BM_ForwardDct_Fast(benchmark::State& state)
{
    run_over_blocks(state, block_set().errors, [](CoefficientBlock& block) { forward_dct_fast(block.value); });
}

#if defined(__SSE2__)
// The build for processors without AVX.
void BM_ForwardDct_FastSse2(benchmark::State& state)
{
    run_over_blocks(state, block_set().errors, [](CoefficientBlock& block) { forward_dct_fast_sse2(block.value); });
}
BENCHMARK(BM_ForwardDct_FastSse2);
#endif

void BM_InverseDct_Reference(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.dequantised, [&](CoefficientBlock& block) { inverse_dct(block.value); });
}

void BM_InverseDct_Fast(benchmark::State& state)
{
    run_over_blocks(state, block_set().dequantised, [](CoefficientBlock& block) { inverse_dct_fast(block.value); });
}

void BM_QuantiseIntra_Reference(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.coefficients, [&](CoefficientBlock& block) {
        quantise_intra_block(block.value, block.value, 0, set.intra_matrix, mquant, mpeg2_level_limit);
    });
}

void BM_QuantiseIntra_Fast(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.coefficients, [&](CoefficientBlock& block) {
        quantise_intra_block_fast(block.value, block.value, 0, set.intra_matrix, mquant, mpeg2_level_limit);
    });
}

template <auto Kernel>
void BM_QuantiseIntra_Form(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.coefficients, [&](CoefficientBlock& block) {
        Kernel(block.value, block.value, 0, set.intra_matrix, mquant, mpeg2_level_limit);
    });
}

void BM_QuantiseNonIntra_Reference(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.coefficients, [&](CoefficientBlock& block) {
        benchmark::DoNotOptimize(
            quantise_non_intra_block(block.value, block.value, set.non_intra_matrix, mquant, mpeg2_level_limit));
    });
}

void BM_QuantiseNonIntra_Fast(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.coefficients, [&](CoefficientBlock& block) {
        benchmark::DoNotOptimize(
            quantise_non_intra_block_fast(block.value, block.value, set.non_intra_matrix, mquant, mpeg2_level_limit));
    });
}

void BM_DequantiseIntra_Reference(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.levels, [&](CoefficientBlock& block) {
        dequantise_intra_block(block.value, block.value, 0, set.intra_matrix, mquant, mpeg2);
    });
}

void BM_DequantiseIntra_Fast(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.levels, [&](CoefficientBlock& block) {
        dequantise_intra_block_fast(block.value, block.value, 0, set.intra_matrix, mquant, mpeg2);
    });
}

void BM_DequantiseNonIntra_Reference(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.levels, [&](CoefficientBlock& block) {
        dequantise_non_intra_block(block.value, block.value, set.non_intra_matrix, mquant, mpeg2);
    });
}

void BM_DequantiseNonIntra_Fast(benchmark::State& state)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.levels, [&](CoefficientBlock& block) {
        dequantise_non_intra_block_fast(block.value, block.value, set.non_intra_matrix, mquant, mpeg2);
    });
}

// A textured PAL chroma plane: 720 x 576 at full resolution, half the width
// after the first decimation step.
constexpr int32_t PAL_WIDTH = 720;
constexpr int32_t PAL_HEIGHT = 576;

std::vector<uint8_t> textured_plane(int32_t width, int32_t height)
{
    std::vector<uint8_t> plane(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uint8_t>(i * 7 + i / static_cast<size_t>(width));
    return plane;
}

// A textured PAL picture, converted line by line with the weights of
// matrix_coefficients 5.
template <typename ConvertLine>
void run_over_rgb_picture(benchmark::State& state, ConvertLine convert_line)
{
    const ColourConversion k = colour_conversion(5);
    const std::vector<uint8_t> rgb = textured_plane(3 * PAL_WIDTH, PAL_HEIGHT);
    std::vector<uint8_t> luma(PAL_WIDTH), cb(PAL_WIDTH), cr(PAL_WIDTH);
    for (auto _ : state) {
        for (int32_t y = 0; y < PAL_HEIGHT; ++y)
            convert_line(k, rgb.data() + 3 * PAL_WIDTH * y, PAL_WIDTH, luma.data(), cb.data(), cr.data());
        benchmark::DoNotOptimize(luma.data());
        benchmark::DoNotOptimize(cb.data());
        benchmark::DoNotOptimize(cr.data());
    }
    state.SetItemsProcessed(state.iterations() * PAL_WIDTH * PAL_HEIGHT);
}

void BM_ConvertRgb_Reference(benchmark::State& state)
{
    run_over_rgb_picture(state, convert_rgb_line);
}

void BM_ConvertRgb_Fast(benchmark::State& state)
{
    run_over_rgb_picture(state, convert_rgb_line_fast);
}

template <typename Operation>
void run_over_plane(benchmark::State& state, int32_t width, int32_t height, Operation operation)
{
    const std::vector<uint8_t> source = textured_plane(width, height);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state) {
        operation(source.data(), destination.data(), width, height, static_cast<int32_t>(state.range(0)));
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_Convert444To422_Reference(benchmark::State& state)
{
    run_over_plane(state, PAL_WIDTH, PAL_HEIGHT, convert_444_to_422);
}

void BM_Convert444To422_Fast(benchmark::State& state)
{
    run_over_plane(state, PAL_WIDTH, PAL_HEIGHT, convert_444_to_422_fast);
}

void BM_Convert422To420_Reference(benchmark::State& state)
{
    run_over_plane(state, PAL_WIDTH / 2, PAL_HEIGHT, convert_422_to_420);
}

void BM_Convert422To420_Fast(benchmark::State& state)
{
    run_over_plane(state, PAL_WIDTH / 2, PAL_HEIGHT, convert_422_to_420_fast);
}

// Fields as a logo's blocks give them: mostly short codes with their signs,
// some DC fields and escapes.
struct FieldSet {
    std::vector<uint32_t> values;
    std::vector<int32_t> widths;

    FieldSet()
    {
        std::mt19937 random(5);
        std::discrete_distribution<int32_t> width({0, 0, 2, 6, 8, 8, 8, 7, 6, 5, 4, 3, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 1});
        for (int n = 0; n < 4096; ++n) {
            values.push_back(random());
            widths.push_back(width(random));
        }
    }
};

const FieldSet& field_set()
{
    static const FieldSet fields;
    return fields;
}

void reset(ReferenceBitWriter& w)
{
    w.bytes.clear();
}

void reset(BitWriter& w)
{
    reset_bit_writer(w);
}

template <typename Writer, typename Put>
void write_field_set(benchmark::State& state, Put put)
{
    const FieldSet& fields = field_set();
    Writer writer;
    for (auto _ : state) {
        reset(writer);
        for (size_t i = 0; i < fields.values.size(); ++i)
            put(writer, fields.values[i], fields.widths[i]);
        benchmark::DoNotOptimize(writer.bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.values.size()));
}

void BM_PutBits_Reference(benchmark::State& state)
{
    write_field_set<ReferenceBitWriter>(state, put_bits_reference);
}

void BM_PutBits_Fast(benchmark::State& state)
{
    write_field_set<BitWriter>(state, [](BitWriter& w, uint32_t value, int32_t n) { put_bits(w, value, n); });
}

void BM_ScanMask_Reference(benchmark::State& state)
{
    const BlockSet& blocks = block_set();
    for (auto _ : state)
        for (const CoefficientBlock& levels : blocks.levels)
            benchmark::DoNotOptimize(nonzero_in_scan_order(levels.value, zigzag_scan));
    state.SetItemsProcessed(state.iterations() * block_set_size);
}

void BM_ScanMask_Fast(benchmark::State& state)
{
    static constexpr ScanBits zigzag_bits = scan_bits_of(zigzag_scan);
    const BlockSet& blocks = block_set();
    for (auto _ : state)
        for (const CoefficientBlock& levels : blocks.levels)
            benchmark::DoNotOptimize(nonzero_in_scan_order_fast(levels.value, zigzag_bits));
    state.SetItemsProcessed(state.iterations() * block_set_size);
}

}  // namespace

BENCHMARK(BM_ForwardDct_Reference);
BENCHMARK(BM_ForwardDct_Fast);
BENCHMARK(BM_InverseDct_Reference);
BENCHMARK(BM_InverseDct_Fast);
BENCHMARK(BM_QuantiseIntra_Reference);
BENCHMARK(BM_QuantiseIntra_Fast);
BENCHMARK(BM_QuantiseIntra_Form<quantise_intra_block_fast_sse2>)->Name("BM_QuantiseIntra_FastSse2");
BENCHMARK(BM_QuantiseIntra_Form<quantise_intra_block_fast_avx2>)->Name("BM_QuantiseIntra_FastAvx2");
BENCHMARK(BM_QuantiseNonIntra_Reference);
BENCHMARK(BM_QuantiseNonIntra_Fast);
BENCHMARK(BM_DequantiseIntra_Reference);
BENCHMARK(BM_DequantiseIntra_Fast);
BENCHMARK(BM_DequantiseNonIntra_Reference);
BENCHMARK(BM_DequantiseNonIntra_Fast);
BENCHMARK(BM_Convert444To422_Reference)->ArgName("is_mpeg1")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert444To422_Fast)->ArgName("is_mpeg1")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert422To420_Reference)->ArgName("progressive_frame")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert422To420_Fast)->ArgName("progressive_frame")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertRgb_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertRgb_Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PutBits_Reference);
BENCHMARK(BM_PutBits_Fast);
BENCHMARK(BM_ScanMask_Reference);
BENCHMARK(BM_ScanMask_Fast);
