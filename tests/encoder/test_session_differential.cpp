// One encoder session reused across the logo loop's whole falling sequence of
// bit rates must give, at every rate, exactly what a fresh run_encoder gives
// for the same picture: the stream byte for byte, and the statistics text and
// the reconstruction when the caller asks for them. Whatever an earlier run
// leaves behind in the session (rate control's running values, the bit
// writer, the prepared picture, the last reconstruction) must not reach a
// later one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/config/parameters.h"
#include "encoder/sequence/session.h"
#include "media/picture.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/decode_check.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/synthetic_photos.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path bin_dir = INSIGNIO_BIN_DIR;

// The logo loop's rates: the chunk room of convert-only mode (0x7800) less
// the 128-byte chunk header is the first target; each attempt aims 2048
// bytes lower, at 8 x target x frame rate bit/s.
constexpr int64_t first_target_bytes = 0x7800 - 128;
constexpr int64_t target_step_bytes = 2048;

std::vector<double> falling_bit_rates(int64_t frame_rate)
{
    std::vector<double> rates;
    for (int64_t target = first_target_bytes; target > 0; target -= target_step_bytes)
        rates.push_back(static_cast<double>(target * 8 * frame_rate));
    return rates;
}

std::vector<Rgb> as_pixels(const RgbPicture& picture)
{
    std::vector<Rgb> pixels(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Rgb{picture.rgb[3 * i], picture.rgb[3 * i + 1], picture.rgb[3 * i + 2]};
    return pixels;
}

// How the session gets its picture: the logo loop's way (the RGB samples in
// memory) or run_encoder's (a frame source reading the PPM by name).
enum class SessionInput { rgb_picture, frame_source };

struct DifferentialCase {
    const char* name;
    const char* parameter_file;
    int width;
    int height;
    int64_t frame_rate;
    RgbPicture (*make_picture)(int width, int height);
    SessionInput input;
};

void PrintTo(const DifferentialCase& c, std::ostream* os)
{
    *os << c.name;
}

// The visible part of FRAME, as the reconstruction files hold it.
PlanarFrame visible_planes(const EncoderState& s, const FrameStore& frame, const PictureLayout& layout)
{
    PlanarFrame planes;
    for (int c = 0; c < 3; ++c) {
        const int width = c == 0 ? layout.width : layout.chroma_width();
        const int height = c == 0 ? layout.height : layout.chroma_height();
        const int stride = c == 0 ? s.frame_width : s.chroma_frame_width;
        for (int y = 0; y < height; ++y) {
            const uint8_t* line = frame[c] + static_cast<size_t>(y) * stride;
            planes.planes[c].insert(planes.planes[c].end(), line, line + width);
        }
    }
    return planes;
}

// Where two byte strings first differ, for a message that can be read.
std::string difference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (e == expected.end() && a == actual.end())
        return "";
    std::ostringstream text;
    text << "expected " << expected.size() << " bytes, got " << actual.size() << "; first difference at byte "
         << (e - expected.begin());
    return text.str();
}

std::vector<uint8_t> contents_of(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::vector<uint8_t> bytes;
    for (int c = std::getc(file); c != EOF; c = std::getc(file))
        bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

struct ClosesFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// What the session hands to its sinks in one run.
class RunSinks {
public:
    explicit RunSinks(const PictureLayout& layout) : layout_(layout), statistics_(std::tmpfile()) {}

    EncodeSinks sinks()
    {
        return {statistics_.get(), [this](const EncoderState& s, int64_t frame_number, const FrameStore& frame) {
                    frame_numbers_.push_back(frame_number);
                    frames_.push_back(visible_planes(s, frame, layout_));
                }};
    }

    bool has_statistics_file() const { return statistics_ != nullptr; }
    std::vector<uint8_t> statistics() const { return contents_of(statistics_.get()); }
    const std::vector<int64_t>& frame_numbers() const { return frame_numbers_; }
    const std::vector<PlanarFrame>& frames() const { return frames_; }

private:
    PictureLayout layout_;
    std::unique_ptr<std::FILE, ClosesFile> statistics_;
    std::vector<int64_t> frame_numbers_;
    std::vector<PlanarFrame> frames_;
};

void expect_same_frame(const PlanarFrame& expected, const PlanarFrame& actual, const std::string& what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(difference(expected.planes[c], actual.planes[c]), "") << what << ", plane " << c;
}

class SessionDifferential : public testing::TestWithParam<DifferentialCase> {};

// One session, every rate of the falling sequence in turn; each rate also
// runs a fresh run_encoder on the same picture. Every other run gives the
// session sinks, so that runs with and without them follow each other; after
// a run without sinks the session makes the reconstruction when asked.
TEST_P(SessionDifferential, ReusedSessionGivesWhatAFreshRunGivesAtEveryFallingRate)
{
    const DifferentialCase& c = GetParam();
    const PictureLayout layout{c.width, c.height, 1};
    const std::string parameter_file = (bin_dir / c.parameter_file).string();
    const RgbPicture picture = c.make_picture(c.width, c.height);
    TempDir dir;
    write_file_bytes(dir.file("picture.ppm"), make_ppm(c.width, c.height, as_pixels(picture)));
    const std::string folder = dir.path().string();

    testing::internal::CaptureStderr();
    EncoderSession session =
        c.input == SessionInput::rgb_picture
            ? EncoderSession::on_rgb_picture(parameter_file, picture)
            : EncoderSession(parameter_file, {"picture", folder}, read_source_frame, true);

    const std::vector<double> rates = falling_bit_rates(c.frame_rate);
    std::optional<size_t> first_fitting;
    // Every stream of the sequence, one after the other, for one run of the
    // decoder: each begins with its own sequence header and ends with its
    // sequence end code.
    std::vector<uint8_t> all_streams;
    std::vector<PlanarFrame> all_reconstructions;
    for (size_t k = 0; k < rates.size(); ++k) {
        const std::string what = std::string(c.name) + " at " + std::to_string(rates[k]) + " bit/s";
        const std::filesystem::path fresh_stream = dir.file("out.m2v");
        run_encoder(parameter_file, fresh_stream.string(), "picture", rates[k], folder);
        const std::vector<uint8_t> expected = read_file_bytes(fresh_stream);
        const PlanarFrame expected_reconstruction = read_reconstruction(dir.file("q0"), layout);

        if (k % 2 == 1) {
            RunSinks sinks(layout);
            ASSERT_TRUE(sinks.has_statistics_file());
            ASSERT_EQ(difference(expected, session.encode(rates[k], sinks.sinks())), "") << what;
            EXPECT_EQ(difference(read_file_bytes(dir.file("stat.out")), sinks.statistics()), "")
                << "statistics of " << what;
            ASSERT_EQ(sinks.frame_numbers(), std::vector<int64_t>{0}) << what;
            expect_same_frame(expected_reconstruction, sinks.frames()[0], "reconstruction sink of " + what);
        } else {
            ASSERT_EQ(difference(expected, session.encode(rates[k])), "") << what;
            expect_same_frame(expected_reconstruction,
                              visible_planes(session.state(), session.reconstruction(), layout),
                              "reconstruction() of " + what);
        }
        all_streams.insert(all_streams.end(), expected.begin(), expected.end());
        all_reconstructions.push_back(expected_reconstruction);
        if (!first_fitting && expected.size() <= static_cast<size_t>(first_target_bytes))
            first_fitting = k;
    }
    testing::internal::GetCapturedStderr();
    write_file_bytes(dir.file("all.m2v"), all_streams);
    expect_decodes_to_reconstructions(dir.file("all.m2v"), layout, all_reconstructions, 50.0);
    // The pictures do what they are here for: the detailed one needs several
    // attempts of the logo loop, the easy one fits at the first.
    ASSERT_TRUE(first_fitting.has_value()) << c.name;
    if (c.make_picture == detailed_photo_like)
        EXPECT_GE(*first_fitting, 5U) << c.name;
    else
        EXPECT_EQ(*first_fitting, 0U) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    FallingRates, SessionDifferential,
    testing::Values(
        DifferentialCase{"pal_detailed", "pal.par", 720, 576, 25, detailed_photo_like, SessionInput::rgb_picture},
        DifferentialCase{"pal_easy", "pal.par", 720, 576, 25, easy_photo_like, SessionInput::frame_source},
        DifferentialCase{"ntsc_detailed", "ntsc.par", 720, 480, 30, detailed_photo_like, SessionInput::frame_source},
        DifferentialCase{"ntsc_easy", "ntsc.par", 720, 480, 30, easy_photo_like, SessionInput::rgb_picture}),
    [](const testing::TestParamInfo<DifferentialCase>& info) { return std::string(info.param.name); });

}  // namespace
