// Decoding logo streams: streams of our own encoder, in the configurations the
// logo path writes and in the other forms a logo in an image may have, decode
// to the encoder's reconstruction; incomplete and damaged streams and things
// that are no stream at all give a Failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media/mpeg_decoder.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/damaged_streams.h"
#include "tests/support/decode_check.h"
#include "tests/support/parameter_file.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path source_dir = INSIGNIO_SOURCE_DIR;

struct Encoded {
    std::vector<uint8_t> stream;
    PlanarFrame reconstruction;
    PictureLayout layout;
};

struct StreamForm {
    const char* name;
    // A parameter file of the program folder, or "" for one built from the
    // defaults (176 x 144) with CHANGE applied.
    const char* program_parameter_file;
    std::function<void(ParameterFileText&)> change;
    int width;
    int height;
    double bit_rate;
    std::function<std::vector<Rgb>(int, int)> picture = test_card;
};

void PrintTo(const StreamForm& form, std::ostream* os)
{
    *os << form.name;
}

// Runs the encoder's entry (the one insignio-encode runs) on a generated
// picture; the reconstruction files land in the work folder. Every stream is
// also checked with ffmpeg.
Encoded encode(const StreamForm& form)
{
    TempDir dir;
    write_file_bytes(dir.file("card.ppm"), make_ppm(form.width, form.height, form.picture(form.width, form.height)));
    std::filesystem::path parameter_file = source_dir / "params" / form.program_parameter_file;
    if (std::string(form.program_parameter_file).empty()) {
        ParameterFileText text;
        text.set("horizontal_size", form.width)
            .set("vertical_size", form.height)
            .set("display_horizontal_size", form.width)
            .set("display_vertical_size", form.height);
        form.change(text);
        parameter_file = dir.file("test.par");
        text.write(parameter_file);
    }
    const std::filesystem::path stream = dir.file("out.m2v");
    run_encoder(parameter_file.string(), stream.string(), "card", form.bit_rate, dir.path().string() + "/");
    Encoded encoded;
    encoded.layout = {form.width, form.height, 1};
    encoded.stream = read_file_bytes(stream);
    encoded.reconstruction = read_reconstruction(dir.file("q0"), encoded.layout);
    expect_decodes_to_reconstructions(stream, encoded.layout, {encoded.reconstruction}, 50.0);
    return encoded;
}

struct PlaneDifference {
    int largest = 0;
    size_t samples_off = 0;
};

PlaneDifference difference(const std::vector<uint8_t>& decoded, const std::vector<uint8_t>& reconstruction)
{
    PlaneDifference d;
    EXPECT_EQ(decoded.size(), reconstruction.size());
    for (size_t i = 0; i < std::min(decoded.size(), reconstruction.size()); ++i) {
        const int off = std::abs(int(decoded[i]) - int(reconstruction[i]));
        d.largest = std::max(d.largest, off);
        d.samples_off += off != 0;
    }
    return d;
}

// Decodes ENCODED and returns the largest difference of any sample from the
// reconstruction; the number of samples that differ is printed.
int decode_and_compare(const Encoded& encoded, const char* name)
{
    const Result<YCbCrPicture> decoded = DecodeLogoStream(encoded.stream.data(), encoded.stream.size());
    if (!decoded) {
        ADD_FAILURE() << decoded.Error().Describe();
        return 256;
    }
    EXPECT_EQ(decoded->width, encoded.layout.width);
    EXPECT_EQ(decoded->height, encoded.layout.height);
    const std::vector<uint8_t>* planes[] = {&decoded->y, &decoded->cb, &decoded->cr};
    int largest = 0;
    size_t samples_off = 0;
    size_t samples = 0;
    for (int c = 0; c < 3; ++c) {
        const PlaneDifference d = difference(*planes[c], encoded.reconstruction.planes[c]);
        largest = std::max(largest, d.largest);
        samples_off += d.samples_off;
        samples += planes[c]->size();
    }
    std::cout << name << ": " << samples_off << " of " << samples << " samples differ from the reconstruction, by "
              << largest << " at most\n";
    return largest;
}

// The logo path writes one intra frame with pal.par or ntsc.par at a bit
// rate derived from the chunk's room: generous and tight rates here.
class LogoPathStream : public testing::TestWithParam<StreamForm> {};

TEST_P(LogoPathStream, DecodesToTheReconstructionWithinTheInverseDctsRounding)
{
    const Encoded encoded = encode(GetParam());
    EXPECT_LE(decode_and_compare(encoded, GetParam().name), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogoPathStream,
    testing::Values(StreamForm{"palGenerous", "pal.par", {}, 720, 576, 0x10000 * 8 * 25.0},
                    StreamForm{"palTight", "pal.par", {}, 720, 576, 12000 * 8 * 25.0},
                    StreamForm{"ntscGenerous", "ntsc.par", {}, 720, 480, 0x10000 * 8 * 30.0},
                    StreamForm{"ntscTight", "ntsc.par", {}, 720, 480, 12000 * 8 * 30.0}),
    [](const testing::TestParamInfo<StreamForm>& info) { return std::string(info.param.name); });

// Forms that logos made by other tools may have. A second field predicted
// from the first may add the inverse DCT's rounding of both fields.
class OtherStreamForm : public testing::TestWithParam<StreamForm> {};

TEST_P(OtherStreamForm, Decodes)
{
    const Encoded encoded = encode(GetParam());
    EXPECT_LE(decode_and_compare(encoded, GetParam().name), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OtherStreamForm,
    testing::Values(
        StreamForm{"mpeg1", "", [](ParameterFileText& t) { t.set("is_mpeg1", 1); }, 176, 144, 2000000.0},
        StreamForm{"fieldPictures", "",
                   [](ParameterFileText& t) {
                       t.set("field_pictures", 1)
                           .set("progressive_sequence", 0)
                           .set("progressive_frame", 0)
                           .set("frame_pred_frame_dct_tab", "0 0 0");
                   },
                   176, 144, 2000000.0, comb_and_stripes},
        StreamForm{"fieldPicturesBottomFirst", "",
                   [](ParameterFileText& t) {
                       t.set("field_pictures", 1)
                           .set("progressive_sequence", 0)
                           .set("progressive_frame", 0)
                           .set("frame_pred_frame_dct_tab", "0 0 0")
                           .set("top_field_first", 0);
                   },
                   176, 144, 2000000.0},
        StreamForm{"interlacedFrame", "",
                   [](ParameterFileText& t) {
                       t.set("progressive_sequence", 0)
                           .set("progressive_frame", 0)
                           .set("frame_pred_frame_dct_tab", "0 0 0")
                           .set("top_field_first", 1);
                   },
                   176, 144, 2000000.0, comb_and_stripes},
        StreamForm{"intraVlcTable1", "", [](ParameterFileText& t) { t.set("intravlc_tab", "1 1 1"); }, 176, 144,
                   2000000.0},
        StreamForm{"alternateScan", "", [](ParameterFileText& t) { t.set("altscan_tab", "1 1 1"); }, 176, 144,
                   2000000.0},
        StreamForm{"dcPrecision10Bits", "", [](ParameterFileText& t) { t.set("intra_dc_precision", 2); }, 176, 144,
                   2000000.0},
        StreamForm{"sizeNotMultipleOf16", "", [](ParameterFileText&) {}, 170, 134, 2000000.0}),
    [](const testing::TestParamInfo<StreamForm>& info) { return std::string(info.param.name); });

// The best-quality mode writes settings of its own (a flat intra matrix in
// the sequence header, the non-linear quantiser scale, intra VLC table 1, 9-
// or 10-bit DC) and no reconstruction files: its streams decode here as the
// independent decoder decodes them, within the two inverse DCTs' rounding.
TEST(DecodeLogoStream, BestModeStreamsDecodeAsTheIndependentDecoderDecodesThem)
{
    const struct {
        const char* name;
        const char* parameter_file;
        int height;
        int64_t budget;
    } cases[] = {
        {"bestPalGenerous", "pal.par", 576, 0x10000 - 128},
        {"bestPalLogoRoom", "pal.par", 576, 0x7800 - 128},
        {"bestNtscLogoRoom", "ntsc.par", 480, 0x7800 - 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file_bytes(dir.file("card.ppm"), make_ppm(720, c.height, test_card(720, c.height)));
        const std::filesystem::path stream = dir.file("out.m2v");
        ASSERT_EQ(run_best_fit_encoder((source_dir / "params" / c.parameter_file).string(), stream.string(), "card",
                                       c.budget, dir.path().string() + "/"),
                  1);
        const std::vector<uint8_t> bytes = read_file_bytes(stream);
        EXPECT_LE(static_cast<int64_t>(bytes.size()), c.budget);
        const DecodeResult ffmpeg = decode_with_ffmpeg(stream, {720, c.height, 1});
        ASSERT_EQ(ffmpeg.exit_code, 0) << ffmpeg.errors;
        ASSERT_EQ(ffmpeg.frames.size(), 1u);
        const Result<YCbCrPicture> decoded = DecodeLogoStream(bytes.data(), bytes.size());
        ASSERT_TRUE(decoded) << decoded.Error().Describe();
        const std::vector<uint8_t>* planes[] = {&decoded->y, &decoded->cb, &decoded->cr};
        int largest = 0;
        size_t samples_off = 0;
        for (int component = 0; component < 3; ++component) {
            const PlaneDifference d = difference(*planes[component], ffmpeg.frames[0].planes[component]);
            largest = std::max(largest, d.largest);
            samples_off += d.samples_off;
        }
        std::cout << c.name << ": " << samples_off << " samples differ from ffmpeg's decoding, by " << largest
                  << " at most\n";
        EXPECT_LE(largest, 1);
    }
}

const Encoded& small_stream()
{
    static const Encoded encoded = encode({"small", "", [](ParameterFileText&) {}, 176, 144, 2000000.0});
    return encoded;
}

std::vector<uint8_t> first_bytes(const std::vector<uint8_t>& stream, size_t count)
{
    return {stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The sequence end code after the bytes: the stream looks complete at its end.
std::vector<uint8_t> with_end_code(std::vector<uint8_t> bytes)
{
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB7});
    return bytes;
}

struct BadStream {
    const char* name;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> make;
    const char* reason;
};

void PrintTo(const BadStream& bad, std::ostream* os)
{
    *os << bad.name;
}

class BadStreamGivesAFailure : public testing::TestWithParam<BadStream> {};

TEST_P(BadStreamGivesAFailure, WithItsReason)
{
    const std::vector<uint8_t> bytes = GetParam().make(small_stream().stream);
    const Result<YCbCrPicture> decoded = DecodeLogoStream(bytes.data(), bytes.size());
    ASSERT_FALSE(decoded.Ok());
    EXPECT_EQ(decoded.Error().path, "");
    EXPECT_EQ(decoded.Error().reason, GetParam().reason);
}

constexpr const char* INCOMPLETE = "the stream is incomplete: it does not end with a sequence end code";
constexpr const char* PICTURE_INCOMPLETE = "the stream ends before its first picture is complete";

std::vector<uint8_t> random_bytes(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadStreamGivesAFailure,
    testing::Values(
        BadStream{"empty", [](const auto&) { return std::vector<uint8_t>{}; }, INCOMPLETE},
        BadStream{"lastByteMissing", [](const auto& s) { return first_bytes(s, s.size() - 1); }, INCOMPLETE},
        BadStream{"endCodeMissing", [](const auto& s) { return first_bytes(s, s.size() - 4); }, INCOMPLETE},
        BadStream{"cutInTheMiddle", [](const auto& s) { return first_bytes(s, s.size() / 2); }, INCOMPLETE},
        BadStream{"endCodeOnly", [](const auto&) { return with_end_code({}); }, "the stream has no sequence header"},
        BadStream{"sequenceHeaderOnly", [](const auto& s) { return with_end_code(first_bytes(s, 12)); },
                  "the stream is not a valid MPEG video stream"},
        BadStream{"slicesMissingBeforeTheEndCode",
                  [](const auto& s) { return with_end_code(first_bytes(s, s.size() / 2)); }, PICTURE_INCOMPLETE},
        BadStream{"garbageInsideTheSlices",
                  [](const auto& s) {
                      std::vector<uint8_t> damaged = s;
                      const std::vector<uint8_t> noise = random_bytes(s.size() / 4, 7);
                      std::copy(noise.begin(), noise.end(), damaged.begin() + static_cast<std::ptrdiff_t>(s.size() / 3));
                      return damaged;
                  },
                  PICTURE_INCOMPLETE},
        BadStream{"randomBytes", [](const auto&) { return with_end_code(random_bytes(5000, 1)); },
                  "the stream has no sequence header"},
        BadStream{"zeros", [](const auto&) { return std::vector<uint8_t>(4096, 0); }, INCOMPLETE}),
    [](const testing::TestParamInfo<BadStream>& info) { return std::string(info.param.name); });

// A slice whose data is noise but whose start code and the stream's end code
// stay. libmpeg2 notices a row cut short by it, but hands over a last row
// that runs to the picture's end however wrong its macroblocks are: every
// slice is checked as well. A logo-sized stream of the logo path, garbled in
// its first, middle or last slice, is refused, as ffmpeg refuses it.
TEST(DecodeLogoStream, DamageInsideASliceIsAFailure)
{
    static const Encoded pal = encode({"pal", "pal.par", {}, 720, 576, 0x7800 * 8 * 25.0});
    const std::vector<size_t> slices = slice_positions(pal.stream);
    ASSERT_EQ(slices.size(), 36u);
    const struct {
        const char* name;
        int slice;
        unsigned seed;
        const char* reason_start;
    } cases[] = {
        {"first slice", 0, 1, PICTURE_INCOMPLETE},
        {"middle slice", 18, 7, PICTURE_INCOMPLETE},
        {"last slice", -1, 7, "the stream is damaged inside its picture (skipped MB in I-frame at "},
        {"last slice, other noise", -1, 2, "the stream is damaged inside its picture ("},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> damaged = with_slice_garbled(pal.stream, c.slice, c.seed);
        ASSERT_EQ(slice_positions(damaged), slices);
        write_file_bytes(dir.file("damaged.m2v"), damaged);
        const DecodeResult ffmpeg = decode_with_ffmpeg(dir.file("damaged.m2v"), pal.layout);
        EXPECT_NE(ffmpeg.exit_code, 0) << ffmpeg.errors;
        const Result<YCbCrPicture> decoded = DecodeLogoStream(damaged.data(), damaged.size());
        ASSERT_FALSE(decoded.Ok());
        EXPECT_TRUE(decoded.Error().reason.starts_with(c.reason_start)) << decoded.Error().reason;
    }
}

TEST(DecodeLogoStream, ZeroFillerAfterTheEndCodeIsAllowed)
{
    const std::vector<uint8_t>& stream = small_stream().stream;
    std::vector<uint8_t> padded = stream;
    padded.resize(padded.size() + 300, 0);
    const Result<YCbCrPicture> plain = DecodeLogoStream(stream.data(), stream.size());
    const Result<YCbCrPicture> decoded = DecodeLogoStream(padded.data(), padded.size());
    ASSERT_TRUE(plain.Ok() && decoded.Ok());
    EXPECT_EQ(decoded->y, plain->y);
    EXPECT_EQ(decoded->cb, plain->cb);
    EXPECT_EQ(decoded->cr, plain->cr);
}

// A damaged stream on which libmpeg2 writes past its frame buffers (a field
// picture of 14 lines whose slices run on): it is decoded in a child process,
// so the program gets a failure or some picture, and its own memory is
// untouched: a good stream decodes as before, again and again.
TEST(DecodeLogoStream, AStreamThatBreaksTheDecoderLeavesTheProgramIntact)
{
    const std::vector<uint8_t> damaged =
        read_file_bytes(std::string(INSIGNIO_SOURCE_DIR) + "/fuzz/corpus/mpeg_decoder/field-slices-past-the-frame.m2v");
    const std::vector<uint8_t>& good = small_stream().stream;
    const Result<YCbCrPicture> before = DecodeLogoStream(good.data(), good.size());
    ASSERT_TRUE(before.Ok()) << before.Error().reason;
    for (int round = 0; round < 3; ++round) {
        const Result<YCbCrPicture> decoded = DecodeLogoStream(damaged.data(), damaged.size());
        if (decoded.Ok()) {
            EXPECT_EQ(decoded->width, 48);
            EXPECT_EQ(decoded->height, 14);
        } else {
            EXPECT_FALSE(decoded.Error().reason.empty());
        }
        const Result<YCbCrPicture> after = DecodeLogoStream(good.data(), good.size());
        ASSERT_TRUE(after.Ok()) << after.Error().reason;
        EXPECT_EQ(after->y, before->y);
        EXPECT_EQ(after->cb, before->cb);
        EXPECT_EQ(after->cr, before->cr);
    }
}

// Threads that take and give back small and large blocks without pause until
// the object ends.
class BusyAllocators {
public:
    explicit BusyAllocators(unsigned count)
    {
        for (unsigned seed = 1; seed <= count; ++seed)
            m_threads.emplace_back([this, seed] { allocate_until_stopped(seed); });
    }
    ~BusyAllocators()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    unsigned rounds() const { return m_rounds.load(); }

private:
    // Enough blocks a round that the allocator's per-thread caches are
    // refilled and emptied, and some of a megabyte or more, which are mapped
    // one by one: the allocator takes its locks often.
    void allocate_until_stopped(unsigned seed)
    {
        std::mt19937 generator(seed);
        while (!m_stop.load(std::memory_order_relaxed)) {
            std::vector<std::vector<uint8_t>> blocks(50 + generator() % 300);
            for (std::vector<uint8_t>& block : blocks)
                block.assign(generator() % 8 == 0 ? (size_t{1} << 20) + generator() % (size_t{1} << 20)
                                                  : 16 + generator() % 65536,
                             uint8_t{1});
            unsigned touched = 0;
            for (const std::vector<uint8_t>& block : blocks)
                touched += block.front();
            m_rounds.fetch_add(touched > 0 ? 1 : 0, std::memory_order_relaxed);
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_rounds{0};
    std::vector<std::thread> m_threads;
};

// Previews are decoded on worker threads while other threads encode and
// allocate. A decode must not depend on what the other threads hold at that
// moment (a child process that needs an allocator lock another thread held
// when it was made would wait for ever), so streams are decoded here while
// two threads allocate without pause.
TEST(DecodeLogoStream, DecodesWhileOtherThreadsAllocate)
{
    const std::vector<uint8_t>& good = small_stream().stream;
    const Result<YCbCrPicture> expected = DecodeLogoStream(good.data(), good.size());
    ASSERT_TRUE(expected.Ok()) << expected.Error().reason;
    const BusyAllocators allocators(2);
    for (int round = 0; round < 300; ++round) {
        const Result<YCbCrPicture> decoded = DecodeLogoStream(good.data(), good.size());
        ASSERT_TRUE(decoded.Ok()) << "round " << round << ": " << decoded.Error().reason;
        EXPECT_EQ(decoded->y, expected->y);
    }
    EXPECT_GT(allocators.rounds(), 0u);
}

}  // namespace
