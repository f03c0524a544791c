// Every fast variant of the kernel registry against its family's plain
// reference, bit for bit, on edge cases and on a million random inputs each;
// every variant this processor can run, whatever INSIGNIO_CPU says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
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

const KernelRegistry& registry = kernel_registry();

// Calls check(reference, variant) for each fast variant of FAMILY that this
// processor can run, the variant's level shown with any failure; the test is
// marked skipped, after the others are checked, when one cannot run here.
template <typename Kernel, typename Check>
void check_fast_variants(const KernelFamily<Kernel>& family, Check check)
{
    std::string not_here;
    for (const KernelVariant<Kernel>& variant : family.variants.subspan(1)) {
        if ((variant.needs & machine_cpu_mask()) != variant.needs) {
            not_here += " " + std::string(variant.name);
            continue;
        }
        SCOPED_TRACE("variant " + std::string(variant.name));
        check(family.reference().kernel, variant.kernel);
    }
    if (!not_here.empty())
        GTEST_SKIP() << "this processor cannot run the variants:" << not_here;
}

// The sanitizer build runs the same checks on fewer inputs to keep its time
// reasonable; the normal build checks a million per kernel.
#if defined(__SANITIZE_ADDRESS__)
#define INSIGNIO_FEWER_RANDOM_INPUTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INSIGNIO_FEWER_RANDOM_INPUTS 1
#endif
#endif
#ifdef INSIGNIO_FEWER_RANDOM_INPUTS
constexpr int random_inputs = 40'000;
#else
constexpr int random_inputs = 1'000'000;
#endif

std::string describe(const CoefficientBlock& block)
{
    std::ostringstream out;
    for (int i = 0; i < 64; ++i)
        out << block[i] << (i % 8 == 7 ? "\n" : " ");
    return out.str();
}

bool same(const CoefficientBlock& a, const CoefficientBlock& b)
{
    return std::memcmp(a.value, b.value, sizeof a.value) == 0;
}

// Blocks that sit at the edges of what the kernels meet: flat, extreme,
// alternating in sign, single impulses at the extremes.
std::vector<CoefficientBlock> edge_case_blocks()
{
    std::vector<CoefficientBlock> blocks;
    const int16_t levels[] = {0, 1, -1, 2, -2, 255, -255, 256, -256, 2047, -2048, 4095, -4096, 32767, -32768};
    for (const int16_t level : levels) {
        CoefficientBlock flat, alternating, dc_only;
        for (int i = 0; i < 64; ++i) {
            flat[i] = level;
            alternating[i] = static_cast<int16_t>(((i + i / 8) & 1) ? level : -level);
        }
        dc_only[0] = level;
        blocks.insert(blocks.end(), {flat, alternating, dc_only});
        for (int i = 1; i < 64; ++i) {
            CoefficientBlock impulse;
            impulse[i] = level;
            blocks.push_back(impulse);
        }
    }
    return blocks;
}

// Random blocks of four kinds in turn: the whole 16-bit range, the range of
// DCT coefficients, that of 8-bit prediction errors, and sparse blocks of
// mostly zeros as quantised data is.
class RandomBlocks {
public:
    // A value in -reach..reach - 1 from random bits; reach is a power of two.
    static int16_t value_in(uint32_t bits, int32_t reach)
    {
        return static_cast<int16_t>(static_cast<int32_t>(bits % static_cast<uint32_t>(2 * reach)) - reach);
    }

    explicit RandomBlocks(uint32_t seed) : random_(seed) {}

    CoefficientBlock next()
    {
        CoefficientBlock block;
        const int kind = count_++ % 4;
        if (kind == 3) {
            for (auto n = random_() % 7; n > 0; --n)
                block[static_cast<int>(random_() & 63)] = value_in(random_(), 2048);
            return block;
        }
        const int32_t reach = kind == 0 ? 32768 : kind == 1 ? 2048 : 256;
        for (int i = 0; i < 64; ++i)
            block[i] = value_in(random_(), reach);
        return block;
    }

    std::mt19937& engine() { return random_; }

private:
    std::mt19937 random_;
    int count_ = 0;
};

// Runs reference and fast on a copy of each input (edge cases, then random
// blocks); stops at the first difference and shows the input.
template <typename Reference, typename Fast>
void expect_same_on_blocks(uint32_t seed, Reference reference, Fast fast)
{
    int checked = 0;
    auto check = [&](const CoefficientBlock& input) {
        CoefficientBlock expected = input, actual = input;
        reference(expected);
        fast(actual);
        ++checked;
        if (same(expected, actual))
            return true;
        ADD_FAILURE() << "differs on input\n"
                      << describe(input) << "reference\n"
                      << describe(expected) << "fast\n"
                      << describe(actual);
        return false;
    };
    for (const CoefficientBlock& block : edge_case_blocks())
        if (!check(block))
            return;
    RandomBlocks blocks(seed);
    for (int n = 0; n < random_inputs; ++n)
        if (!check(blocks.next()))
            return;
    EXPECT_GE(checked, random_inputs);
}

}  // namespace

TEST(FastKernels, CosineTableIsWhatStdCosGives)
{
    // pi / 8 as the table has always been built with.
    constexpr double pi_over_8 = 0.39269908169872414;
    for (int u = 0; u < 8; ++u) {
        const double scale = u == 0 ? std::sqrt(0.125) : 0.5;
        for (int x = 0; x < 8; ++x) {
            const double expected = scale * std::cos(((x + 0.5) * u) * pi_over_8);
            EXPECT_EQ(dct_basis[u][x], expected) << "u " << u << " x " << x;
        }
    }
    // The plain transform reads the same literal table.
    EXPECT_EQ(&dct_cosine_table(), &dct_basis);
}

namespace {

void expect_same_transform(uint32_t seed, BlockTransformKernel reference, BlockTransformKernel fast)
{
    expect_same_on_blocks(
        seed, [reference](CoefficientBlock& b) { reference(b.value); }, [fast](CoefficientBlock& b) { fast(b.value); });
}

}  // namespace

TEST(FastKernels, ForwardDctMatchesReference)
{
    check_fast_variants(registry.forward_dct, [](auto reference, auto fast) {
        expect_same_transform(1, reference, fast);
    });
}

TEST(FastKernels, InverseDctMatchesReference)
{
    check_fast_variants(registry.inverse_dct, [](auto reference, auto fast) {
        expect_same_transform(2, reference, fast);
    });
}

namespace {

struct Matrix {
    uint8_t value[64];
};

// The quantisers' further inputs: weights 1..255, a quantiser scale 1..112, a
// DC precision and the stream kind. Edge cases first, then random ones.
struct QuantiserSettings {
    Matrix matrix;
    int32_t mquant;
    int32_t intra_dc_precision;
    bool is_mpeg1;
};

class RandomSettings {
public:
    explicit RandomSettings(std::mt19937& random) : random_(random) {}

    QuantiserSettings next()
    {
        QuantiserSettings q{};
        const int n = count_++;
        // A new matrix every few blocks: flat ones at the extremes or random weights.
        if (n % 8 == 0) {
            const uint8_t flat = n % 3 == 0 ? 1 : n % 3 == 1 ? 16 : 255;
            std::uniform_int_distribution<int> weight(1, 255);
            for (uint8_t& w : matrix_.value)
                w = n % 64 == 0 ? flat : static_cast<uint8_t>(weight(random_));
        }
        q.matrix = matrix_;
        std::uniform_int_distribution<int> mquant(1, 112), precision(0, 3), coin(0, 1);
        q.mquant = n % 16 == 1 ? 1 : n % 16 == 2 ? 112 : mquant(random_);
        q.intra_dc_precision = precision(random_);
        q.is_mpeg1 = coin(random_) == 1;
        return q;
    }

private:
    std::mt19937& random_;
    Matrix matrix_{};
    int count_ = 0;
};

// As expect_same_on_blocks, with fresh quantiser settings for every block;
// kernel(source, destination, settings) runs one kernel and returns its
// result. The fast kernel works in place on every other block.
template <typename Reference, typename Fast>
void expect_same_quantised(uint32_t seed, Reference reference, Fast fast)
{
    RandomBlocks blocks(seed);
    RandomSettings settings(blocks.engine());
    auto check = [&](const CoefficientBlock& input, int n) {
        const QuantiserSettings q = settings.next();
        CoefficientBlock expected, actual = input;
        const int32_t expected_result = reference(input.value, expected.value, q);
        const int32_t actual_result = n % 2 ? fast(actual.value, actual.value, q) : fast(input.value, actual.value, q);
        if (same(expected, actual) && expected_result == actual_result)
            return true;
        ADD_FAILURE() << "differs with mquant " << q.mquant << ", DC precision " << q.intra_dc_precision
                      << (q.is_mpeg1 ? ", MPEG-1" : ", MPEG-2") << ", weight[0..1] " << int{q.matrix.value[0]} << " "
                      << int{q.matrix.value[1]} << ", results " << expected_result << " " << actual_result
                      << " on input\n"
                      << describe(input) << "reference\n"
                      << describe(expected) << "fast\n"
                      << describe(actual);
        return false;
    };
    int n = 0;
    for (const CoefficientBlock& block : edge_case_blocks())
        if (!check(block, n++))
            return;
    for (int k = 0; k < random_inputs; ++k)
        if (!check(blocks.next(), n++))
            return;
}

int32_t level_limit(const QuantiserSettings& q)
{
    return quantiser_level_limit(q.is_mpeg1);
}

}  // namespace

TEST(FastKernels, IntraQuantiserMatchesReference)
{
    check_fast_variants(registry.quantise_intra_block, [](auto reference, auto fast) {
        const auto with = [](IntraQuantiseKernel kernel) {
            return [kernel](const int16_t* in, int16_t* out, const QuantiserSettings& q) {
                return kernel(in, out, q.intra_dc_precision, q.matrix.value, q.mquant, level_limit(q));
            };
        };
        expect_same_quantised(3, with(reference), with(fast));
    });
}

TEST(FastKernels, NonIntraQuantiserMatchesReference)
{
    check_fast_variants(registry.quantise_non_intra_block, [](auto reference, auto fast) {
        const auto with = [](NonIntraQuantiseKernel kernel) {
            return [kernel](const int16_t* in, int16_t* out, const QuantiserSettings& q) {
                return kernel(in, out, q.matrix.value, q.mquant, level_limit(q));
            };
        };
        expect_same_quantised(4, with(reference), with(fast));
    });
}

TEST(FastKernels, IntraDequantiserMatchesReference)
{
    check_fast_variants(registry.dequantise_intra_block, [](auto reference, auto fast) {
        const auto with = [](IntraDequantiseKernel kernel) {
            return [kernel](const int16_t* in, int16_t* out, const QuantiserSettings& q) {
                kernel(in, out, q.intra_dc_precision, q.matrix.value, q.mquant, q.is_mpeg1);
                return 0;
            };
        };
        expect_same_quantised(5, with(reference), with(fast));
    });
}

TEST(FastKernels, NonIntraDequantiserMatchesReference)
{
    check_fast_variants(registry.dequantise_non_intra_block, [](auto reference, auto fast) {
        const auto with = [](NonIntraDequantiseKernel kernel) {
            return [kernel](const int16_t* in, int16_t* out, const QuantiserSettings& q) {
                kernel(in, out, q.matrix.value, q.mquant, q.is_mpeg1);
                return 0;
            };
        };
        expect_same_quantised(6, with(reference), with(fast));
    });
}

namespace {

// A plane of samples with its line pitch equal to its width.
struct Plane {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> samples;
};

// Planes of every small size, then random sizes up to a PAL chroma line,
// until at least random_inputs samples have been made. Samples are random
// bytes, or only 0 and 255, which drive the filter sums to their extremes.
std::vector<Plane> planes_to_decimate(uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Plane> planes;
    auto fill = [&](Plane& plane, int kind) {
        plane.samples.resize(static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height));
        for (uint8_t& sample : plane.samples) {
            const uint32_t bits = random();
            sample = kind == 0 ? static_cast<uint8_t>(bits) : kind == 1 ? ((bits & 1) ? 255 : 0) : 255;
        }
    };
    for (int32_t width = 1; width <= 40; ++width)
        for (int32_t height = 1; height <= 12; ++height)
            for (int kind = 0; kind < 3; ++kind) {
                Plane plane{width, height, {}};
                fill(plane, kind);
                planes.push_back(std::move(plane));
            }
    size_t samples = 0;
    std::uniform_int_distribution<int32_t> width(1, 360), height(1, 48);
    while (samples < random_inputs) {
        Plane plane{width(random), height(random), {}};
        fill(plane, static_cast<int>(random() % 2));
        samples += plane.samples.size();
        planes.push_back(std::move(plane));
    }
    return planes;
}

// Runs reference and fast on every plane; stops at the first difference.
template <typename Reference, typename Fast>
void expect_same_decimation(uint32_t seed, int32_t output_width_divisor, int32_t output_height_divisor,
                            Reference reference, Fast fast)
{
    for (const Plane& plane : planes_to_decimate(seed))
        for (int32_t mode = 0; mode < 2; ++mode) {
            const size_t size = static_cast<size_t>(plane.width / output_width_divisor + 1) *
                                static_cast<size_t>(plane.height / output_height_divisor + 1);
            std::vector<uint8_t> expected(size, 0x5A), actual(size, 0x5A);
            reference(plane.samples.data(), expected.data(), plane.width, plane.height, mode);
            fast(plane.samples.data(), actual.data(), plane.width, plane.height, mode);
            if (expected != actual) {
                ADD_FAILURE() << "differs on a " << plane.width << " x " << plane.height << " plane, mode " << mode;
                return;
            }
        }
}

}  // namespace

TEST(FastDecimation, HorizontalMatchesReference)
{
    check_fast_variants(registry.convert_444_to_422, [](auto reference, auto fast) {
        expect_same_decimation(8, 2, 1, reference, fast);
    });
}

TEST(FastDecimation, VerticalMatchesReference)
{
    check_fast_variants(registry.convert_422_to_420, [](auto reference, auto fast) {
        expect_same_decimation(9, 1, 2, reference, fast);
    });
}

namespace {

// The matrix_coefficients values with colour weights.
constexpr int32_t matrices_with_weights[] = {1, 2, 4, 5, 6, 7};

struct ConvertedLine {
    std::vector<uint8_t> luma, cb, cr;

    explicit ConvertedLine(size_t width) : luma(width), cb(width), cr(width) {}
    bool operator==(const ConvertedLine&) const = default;
};

// Converts one line with both kernels into buffers of exactly the line's
// size; false and a message at the first difference.
bool same_conversion(RgbLineKernel reference, RgbLineKernel fast, const ColourConversion& k,
                     const std::vector<uint8_t>& rgb, int32_t matrix)
{
    const auto width = static_cast<int32_t>(rgb.size() / 3);
    ConvertedLine expected(rgb.size() / 3), actual(rgb.size() / 3);
    reference(k, rgb.data(), width, expected.luma.data(), expected.cb.data(), expected.cr.data());
    fast(k, rgb.data(), width, actual.luma.data(), actual.cb.data(), actual.cr.data());
    if (expected == actual)
        return true;
    ADD_FAILURE() << "differs on a line of " << width << " pixels, matrix_coefficients " << matrix;
    return false;
}

// Every RGB colour under every set of weights, in lines of 256 pixels (the
// sanitizer build takes every 16th red value).
void expect_same_on_every_colour(RgbLineKernel reference, RgbLineKernel fast)
{
#ifdef INSIGNIO_FEWER_RANDOM_INPUTS
    constexpr int red_step = 16;
#else
    constexpr int red_step = 1;
#endif
    std::vector<uint8_t> rgb(3 * 256);
    for (const int32_t matrix : matrices_with_weights) {
        const ColourConversion k = colour_conversion(matrix);
        for (int r = 0; r < 256; r += red_step)
            for (int g = 0; g < 256; ++g) {
                for (int b = 0; b < 256; ++b) {
                    rgb[3 * b] = static_cast<uint8_t>(r);
                    rgb[3 * b + 1] = static_cast<uint8_t>(g);
                    rgb[3 * b + 2] = static_cast<uint8_t>(b);
                }
                if (!same_conversion(reference, fast, k, rgb, matrix))
                    return;
            }
    }
}

}  // namespace

TEST(FastColourConversion, EveryColourMatchesReference)
{
    check_fast_variants(registry.convert_rgb_line, expect_same_on_every_colour);
}

// Lines of every width up to 40 pixels and random longer ones, random
// colours, until at least random_inputs pixels: the ends of lines, which the
// fast kernel takes one pixel at a time, and reads that stay inside the line.
namespace {

void expect_same_on_random_lines(RgbLineKernel reference, RgbLineKernel fast)
{
    std::mt19937 random(10);
    std::uniform_int_distribution<int32_t> long_width(41, 800);
    int64_t pixels = 0;
    for (int32_t n = 1; pixels < random_inputs; ++n) {
        const int32_t width = n <= 40 ? n : long_width(random);
        std::vector<uint8_t> rgb(3 * static_cast<size_t>(width));
        for (uint8_t& sample : rgb)
            sample = static_cast<uint8_t>(random());
        const int32_t matrix = matrices_with_weights[static_cast<size_t>(n) % std::size(matrices_with_weights)];
        if (!same_conversion(reference, fast, colour_conversion(matrix), rgb, matrix))
            return;
        pixels += width;
    }
}

}  // namespace

TEST(FastColourConversion, RandomLinesMatchReference)
{
    check_fast_variants(registry.convert_rgb_line, expect_same_on_random_lines);
}

// Fields of every width from 0 to 32 with random values (bits above the width
// included), each stream checked at random points and padded at its end.
TEST(FastBitWriter, MatchesReference)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> width(0, 32);
    std::uniform_int_distribution<int32_t> stream_length(1, 2000);
    int fields = 0;
    while (fields < random_inputs) {
        BitWriter fast;
        ReferenceBitWriter reference;
        for (int32_t n = stream_length(random); n > 0; --n, ++fields) {
            const int32_t bits = width(random);
            const uint32_t value = random();
            put_bits(fast, value, bits);
            put_bits_reference(reference, value, bits);
            ASSERT_EQ(bits_written(fast), 8 * static_cast<int64_t>(reference.bytes.size()) + 8 - reference.bits_free);
        }
        ASSERT_EQ(finished_bytes(fast), reference.bytes);
        ASSERT_EQ(unfinished_bits(fast), reference.bit_buffer & ((1u << (8 - reference.bits_free)) - 1u));
        pad_to_byte(fast);
        if (reference.bits_free != 8)
            put_bits_reference(reference, 0, reference.bits_free);
        ASSERT_EQ(take_stream(fast), reference.bytes);
        ASSERT_EQ(bits_written(fast), 0);
    }
}

// Blocks from empty to full, with levels of every size (the saturating
// comparison must keep 256 and -32768 non-zero), in both scans.
namespace {

constexpr ScanBits zigzag_bits = scan_bits_of(zigzag_scan);
constexpr ScanBits alternate_bits = scan_bits_of(alternate_scan_order);

void expect_same_scan_masks(ScanMaskKernel reference, ScanMaskKernel fast)
{
    std::mt19937 random(13);
    std::uniform_int_distribution<int32_t> density(0, 64);
    std::uniform_int_distribution<int32_t> position(0, 63);
    std::uniform_int_distribution<int32_t> level(-32768, 32767);
    const int16_t edge_levels[] = {1, -1, 127, 128, -128, -129, 255, 256, -256, 32767, -32768};
    for (int n = 0; n < random_inputs; ++n) {
        CoefficientBlock block;
        for (int32_t k = density(random); k > 0; --k) {
            const int16_t value = n % 2 ? edge_levels[static_cast<size_t>(position(random)) % std::size(edge_levels)]
                                        : static_cast<int16_t>(level(random));
            block[position(random)] = value;
        }
        ASSERT_EQ(fast(block.value, zigzag_bits), reference(block.value, zigzag_bits)) << describe(block);
        ASSERT_EQ(fast(block.value, alternate_bits), reference(block.value, alternate_bits)) << describe(block);
    }
}

}  // namespace

TEST(FastScanMask, MatchesReference)
{
    check_fast_variants(registry.nonzero_in_scan_order, expect_same_scan_masks);
}

// The families the tests above check; a fast variant added to any other
// family would run unchecked, so those hold their plain reference alone.
TEST(FastKernels, EveryFamilyWithAFastVariantIsChecked)
{
    const std::set<std::string_view> checked = {
        "forward_dct",           "inverse_dct",
        "quantise_intra_block",  "quantise_non_intra_block",
        "dequantise_intra_block", "dequantise_non_intra_block",
        "nonzero_in_scan_order", "convert_rgb_line",
        "convert_444_to_422",    "convert_422_to_420",
    };
    visit_families(registry, [&](std::string_view family, const auto& f) {
        if (!checked.contains(family)) {
            EXPECT_EQ(f.variants.size(), 1u) << family << " has a fast variant that no test here checks";
        }
    });
}
