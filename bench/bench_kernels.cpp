// Every variant of every kernel of the registry that this processor can
// run, beside its family's plain reference on the same input, so that their
// ratio can be read from one run: family/level, e.g. forward_dct/plain and
// forward_dct/avx. Also the bit writer beside its byte-at-a-time reference.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/kernel_registry.h"
#include "encoder/dsp/quantise.h"
#include "encoder/dsp/scan_mask.h"
#include "encoder/dsp/transform.h"
#include "encoder/input/frame_input.h"
#include "encoder/stream/coefficient_writer.h"
#include "encoder/stream/bit_writer.h"

namespace {

// Number of blocks in the set. run_over_blocks cycles through them one per iteration, while
// run_scan_mask reads all 256 in each iteration and counts its items with this number.
constexpr int block_set_size = 256;
// A middling quantiser scale, as rate control settles on for detailed pictures.
constexpr int32_t mquant = 8;
constexpr int32_t mpeg2_level_limit = 2047;
// Passed as the dequantisers' is_mpeg1 argument, so 0 selects the MPEG-2 rule.
constexpr int32_t mpeg2 = 0;

// Prediction errors of a textured area and what the encoder makes of them:
// coefficients, levels and dequantised coefficients.
struct BlockSet {
    // Weights 8 to 71, rising with the index, so later coefficients are quantised more coarsely;
    // the non-intra weights are a flat 16.
    uint8_t intra_matrix[64];
    uint8_t non_intra_matrix[64];
    std::vector<CoefficientBlock> errors;
    std::vector<CoefficientBlock> coefficients;
    std::vector<CoefficientBlock> levels;
    std::vector<CoefficientBlock> dequantised;

    // Sends each error block through the stages in place and stores a copy after each one. The
    // order matters: every stage reads what the one before left in block, so each vector holds
    // realistic input for the kernel that is timed on it. Entry n of all four vectors comes from
    // the same error block.
    BlockSet()
    {
        for (int i = 0; i < 64; ++i) {
            intra_matrix[i] = static_cast<uint8_t>(8 + i);
            non_intra_matrix[i] = 16;
        }
        // The fixed seed gives every variant, and every run of the same build, the same blocks.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> noise(-20, 20);
        for (int n = 0; n < block_set_size; ++n) {
            CoefficientBlock error;
            // The ramp lies in -48 to 47 and the noise adds up to 20 either way, so errors stay
            // within -68 to 67. For x = 7, y = 7, n = 0 the sum is 140, which wraps to 44 and
            // gives -4 before noise.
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

// Built on the first call and then shared by all block benchmarks. The run functions call it
// before their timed loops, so building the set is never part of a measurement.
const BlockSet& block_set()
{
    static const BlockSet set;
    return set;
}

// Times operation on one block per iteration, going round the input. The kernels overwrite their
// block, so they get a scratch copy and the shared set stays unchanged. The input must not be
// empty, since the index is taken modulo its size.
template <typename Operation>
void run_over_blocks(benchmark::State& state, const std::vector<CoefficientBlock>& input, Operation operation)
{
    std::vector<CoefficientBlock> work = input;
    size_t n = 0;
    for (auto _ : state) {
        CoefficientBlock& block = work[n];
        // Restores the block before each call. Without this, the second round would process the
        // output of the first. The copy is timed too, equally for every variant, so it draws the
        // ratios slightly towards 1.
        block = input[n];
        operation(block);
        benchmark::DoNotOptimize(block);
        n = (n + 1) % work.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void run_transform(benchmark::State& state, const std::vector<CoefficientBlock>& input, BlockTransformKernel kernel)
{
    run_over_blocks(state, input, [kernel](CoefficientBlock& block) { kernel(block.value); });
}

void run_forward_dct(benchmark::State& state, BlockTransformKernel kernel)
{
    run_transform(state, block_set().errors, kernel);
}

void run_inverse_dct(benchmark::State& state, BlockTransformKernel kernel)
{
    // Dequantised coefficients are what an inverse transform receives in the coding loop, with the
    // zeros that quantisation leaves.
    run_transform(state, block_set().dequantised, kernel);
}

void run_quantise_intra(benchmark::State& state, IntraQuantiseKernel kernel)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.coefficients, [&](CoefficientBlock& block) {
        kernel(block.value, block.value, 0, set.intra_matrix, mquant, mpeg2_level_limit);
    });
}

void run_quantise_non_intra(benchmark::State& state, NonIntraQuantiseKernel kernel)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.coefficients, [&](CoefficientBlock& block) {
        // This kernel also returns a value; consuming it keeps the compiler from dropping the work
        // behind it.
        benchmark::DoNotOptimize(kernel(block.value, block.value, set.non_intra_matrix, mquant, mpeg2_level_limit));
    });
}

void run_dequantise_intra(benchmark::State& state, IntraDequantiseKernel kernel)
{
    const BlockSet& set = block_set();
    run_over_blocks(state, set.levels, [&](CoefficientBlock& block) {
        kernel(block.value, block.value, 0, set.intra_matrix, mquant, mpeg2);
    });
}

void run_dequantise_non_intra(benchmark::State& state, NonIntraDequantiseKernel kernel)
{
    // The input is the same intra-quantised levels that run_dequantise_intra uses, so both
    // families are timed on identical data.
    const BlockSet& set = block_set();
    run_over_blocks(state, set.levels, [&](CoefficientBlock& block) {
        kernel(block.value, block.value, set.non_intra_matrix, mquant, mpeg2);
    });
}

void run_scan_mask(benchmark::State& state, ScanMaskKernel kernel)
{
    // Worked out at compile time, so building the table costs nothing in the loop.
    static constexpr ScanBits zigzag_bits = scan_bits_of(zigzag_scan);
    const BlockSet& blocks = block_set();
    // The kernel only reads the levels, so no scratch copy is needed. One iteration covers the
    // whole set: the reported time is for 256 blocks, the item rate for single ones.
    for (auto _ : state)
        for (const CoefficientBlock& levels : blocks.levels)
            benchmark::DoNotOptimize(kernel(levels.value, zigzag_bits));
    state.SetItemsProcessed(state.iterations() * block_set_size);
}

// A textured PAL chroma plane: 720 x 576 at full resolution, half the width
// after the first decimation step.
constexpr int32_t PAL_WIDTH = 720;
constexpr int32_t PAL_HEIGHT = 576;

// Samples rise by 7 along a row, plus the row number, and wrap at 256. With width 720, the first
// sample of row 1 has i = 720: 5040 + 1 = 5041, stored as 177. A zero width gives an empty plane,
// so the division is never reached.
std::vector<uint8_t> textured_plane(int32_t width, int32_t height)
{
    std::vector<uint8_t> plane(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uint8_t>(i * 7 + i / static_cast<size_t>(width));
    return plane;
}

// A textured PAL picture, converted line by line with the weights of
// matrix_coefficients 5.
void run_rgb_line(benchmark::State& state, RgbLineKernel convert_line)
{
    const ColourConversion k = colour_conversion(5);
    // Three bytes per pixel, hence a plane three times as wide; line y starts at byte 2160 * y.
    const std::vector<uint8_t> rgb = textured_plane(3 * PAL_WIDTH, PAL_HEIGHT);
    // One line of each component, overwritten by every line of the picture.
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

// Runs a decimation over a whole plane. The destination is as large as the source, which is more
// than a halved plane needs. The flag comes from range(0), so these benchmarks must be registered
// with an argument. Items are source samples, not output samples.
void run_over_plane(benchmark::State& state, int32_t width, int32_t height, DecimationKernel operation)
{
    const std::vector<uint8_t> source = textured_plane(width, height);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state) {
        operation(source.data(), destination.data(), width, height, static_cast<int32_t>(state.range(0)));
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void run_444_to_422(benchmark::State& state, DecimationKernel kernel)
{
    run_over_plane(state, PAL_WIDTH, PAL_HEIGHT, kernel);
}

void run_422_to_420(benchmark::State& state, DecimationKernel kernel)
{
    run_over_plane(state, PAL_WIDTH / 2, PAL_HEIGHT, kernel);
}

// Distance measures of a 16 x 16 block against every whole-sample position
// of a 32 x 32 search area of a textured plane, or its half-sample flags.
constexpr int32_t SEARCH_PITCH = 64;
// Start positions per direction, 256 in all. The last block starts at 15 and ends at 30;
// half-sample interpolation reads one further, to 31, which stays inside the 32 x 32 area.
constexpr int32_t SEARCH_REACH = 16;

struct SearchArea {
    std::vector<uint8_t> forward = textured_plane(SEARCH_PITCH, SEARCH_PITCH);
    // Made one sample wider but read with the same pitch of 64, so it differs slightly from
    // forward: at index 64 forward holds 193 and this holds 192.
    std::vector<uint8_t> backward = textured_plane(SEARCH_PITCH + 1, SEARCH_PITCH);
    // The block is cut from forward itself at (8, 8), offset 520, so the whole-sample search
    // passes one exact match with distance zero.
    const uint8_t* block() const { return forward.data() + 8 * SEARCH_PITCH + 8; }
};

const SearchArea& search_area()
{
    static const SearchArea area;
    return area;
}

// Calls measure(forward, backward, block) at every position of the area.
template <typename Measure>
void run_over_search_area(benchmark::State& state, Measure measure)
{
    const SearchArea& area = search_area();
    for (auto _ : state)
        for (int32_t y = 0; y < SEARCH_REACH; ++y)
            for (int32_t x = 0; x < SEARCH_REACH; ++x) {
                const std::ptrdiff_t at = y * SEARCH_PITCH + x;
                benchmark::DoNotOptimize(measure(area.forward.data() + at, area.backward.data() + at, area.block()));
            }
    state.SetItemsProcessed(state.iterations() * SEARCH_REACH * SEARCH_REACH);
}

// The argument holds the half-sample flags: hx + 2 hy.
void run_block_sad(benchmark::State& state, BlockSadKernel kernel)
{
    // Unpacks the argument: 1 gives hx = 1, hy = 0; 2 gives hx = 0, hy = 1; 3 sets both.
    const auto hx = static_cast<int32_t>(state.range(0) & 1), hy = static_cast<int32_t>(state.range(0) >> 1);
    run_over_search_area(state, [&](const uint8_t* reference, const uint8_t*, const uint8_t* block) {
        // 65536 is above 16 * 16 * 255 = 65280, the largest sum of absolute differences a 16 x 16
        // block can have.
        return kernel(reference, block, SEARCH_PITCH, hx, hy, 16, 65536);
    });
}

void run_block_sse(benchmark::State& state, BlockSseKernel kernel)
{
    const auto hx = static_cast<int32_t>(state.range(0) & 1), hy = static_cast<int32_t>(state.range(0) >> 1);
    run_over_search_area(state, [&](const uint8_t* reference, const uint8_t*, const uint8_t* block) {
        return kernel(reference, block, SEARCH_PITCH, hx, hy, 16);
    });
}

// Serves both the SAD and the SSE family, whose kernels share one type. The half-sample flags are
// fixed, so no argument is registered.
void run_bidirectional(benchmark::State& state, BidirectionalKernel kernel)
{
    run_over_search_area(state, [&](const uint8_t* forward, const uint8_t* backward, const uint8_t* block) {
        return kernel(forward, backward, block, SEARCH_PITCH, 1, 0, 0, 1, 16);
    });
}

void run_macroblock_variance(benchmark::State& state, VarianceKernel kernel)
{
    run_over_search_area(state,
                         [&](const uint8_t* area, const uint8_t*, const uint8_t*) { return kernel(area, SEARCH_PITCH); });
}

// Fields as a logo's blocks give them: mostly short codes with their signs,
// some DC fields and escapes.
struct FieldSet {
    // Parallel to widths: entry i of both makes one field.
    std::vector<uint32_t> values;
    std::vector<int32_t> widths;

    FieldSet()
    {
        std::mt19937 random(5);
        // The index is the width in bits and the entry its weight. The weights sum to 66, so
        // widths 4, 5 and 6 come up 8 times in 66 each; widths 0, 1 and 18 to 21 never occur.
        std::discrete_distribution<int32_t> width({0, 0, 2, 6, 8, 8, 8, 7, 6, 5, 4, 3, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 1});
        for (int n = 0; n < 4096; ++n) {
            // A full 32-bit value, not cut down to the field's width.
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

// The two overloads let write_field_set empty either writer with the same call.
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
        // Starts every iteration from an empty stream; otherwise the output would keep growing
        // from one iteration to the next.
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
    // The lambda has a type of its own, which lets the compiler inline put_bits into the loop if
    // its body is visible.
    write_field_set<BitWriter>(state, [](BitWriter& w, uint32_t value, int32_t n) { put_bits(w, value, n); });
}

// One benchmark per variant the processor can run, named family/level.
template <typename Kernel, typename Run>
void register_variants(std::string_view family, const KernelFamily<Kernel>& variants, Run run,
                       std::vector<int64_t> arguments = {}, benchmark::TimeUnit unit = benchmark::kNanosecond)
{
    for (const KernelVariant<Kernel>& variant : variants.variants) {
        // Every needed feature bit must be present. With needs 0b011 on a machine with 0b001, the
        // masked value 0b001 differs and the variant is skipped, as running it could stop the
        // program with an illegal instruction. A variant with needs 0 always passes.
        if ((variant.needs & machine_cpu_mask()) != variant.needs)
            continue;
        const std::string name = std::string(family) + "/" + std::string(variant.name);
        auto* bench = benchmark::RegisterBenchmark(name.c_str(), run, variant.kernel)->Unit(unit);
        // Each argument adds a separate run, with its value appended to the name. With an empty
        // list there is a single run, and its function must not read range(0).
        for (const int64_t argument : arguments)
            bench->Arg(argument);
    }
}

bool register_kernels()
{
    const KernelRegistry& r = kernel_registry();
    register_variants("forward_dct", r.forward_dct, run_forward_dct);
    register_variants("inverse_dct", r.inverse_dct, run_inverse_dct);
    register_variants("quantise_intra_block", r.quantise_intra_block, run_quantise_intra);
    register_variants("quantise_non_intra_block", r.quantise_non_intra_block, run_quantise_non_intra);
    register_variants("dequantise_intra_block", r.dequantise_intra_block, run_dequantise_intra);
    register_variants("dequantise_non_intra_block", r.dequantise_non_intra_block, run_dequantise_non_intra);
    register_variants("nonzero_in_scan_order", r.nonzero_in_scan_order, run_scan_mask);
    // A whole PAL picture or plane per iteration.
    register_variants("convert_rgb_line", r.convert_rgb_line, run_rgb_line, {}, benchmark::kMicrosecond);
    // is_mpeg1 0 and 1; progressive_frame 0 and 1.
    register_variants("convert_444_to_422", r.convert_444_to_422, run_444_to_422, {0, 1}, benchmark::kMicrosecond);
    register_variants("convert_422_to_420", r.convert_422_to_420, run_422_to_420, {0, 1}, benchmark::kMicrosecond);
    // Half-sample flags hx + 2 hy.
    register_variants("block_sad", r.block_sad, run_block_sad, {0, 1, 2, 3});
    // Only the whole-sample case and the case with both half-sample flags.
    register_variants("block_sse", r.block_sse, run_block_sse, {0, 3});
    register_variants("bidirectional_sad", r.bidirectional_sad, run_bidirectional);
    register_variants("bidirectional_sse", r.bidirectional_sse, run_bidirectional);
    register_variants("macroblock_variance", r.macroblock_variance, run_macroblock_variance);
    return true;
}

// Initialising this constant registers the kernels before main starts, which is why
// register_kernels returns a value. The registry and the processor mask must therefore be usable
// during static initialisation.
[[maybe_unused]] const bool kernels_registered = register_kernels();

}  // namespace

BENCHMARK(BM_PutBits_Reference);
BENCHMARK(BM_PutBits_Fast);
