// One encoder session reused across the logo loop's whole falling sequence of
// bit rates must give, at every rate, exactly what a fresh run_encoder gives
// for the same picture: the stream byte for byte, and the statistics text and
// the reconstruction when the caller asks for them. Whatever an earlier run
// leaves behind in the session (rate control's running values, the bit
// writer, the prepared picture, the last reconstruction) must not reach a
// later one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/encoder_state.h"
#include "encoder/parameters.h"
#include "encoder/session.h"
#include "platform/picture.h"
#include "tests/support/decode_check.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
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

uint8_t to_sample(double value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Random values on a lattice of CELL samples, bilinearly interpolated: detail
// at one scale, as a photograph has at many.
class ValueNoise {
public:
    ValueNoise(int width, int height, int cell, uint32_t seed)
        : cell_(cell), columns_(width / cell + 2), values_(static_cast<size_t>(columns_) * (height / cell + 2))
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (double& v : values_)
            v = value(random);
    }

    double at(int x, int y) const
    {
        const int cx = x / cell_;
        const int cy = y / cell_;
        const double fx = static_cast<double>(x % cell_) / cell_;
        const double fy = static_cast<double>(y % cell_) / cell_;
        const double top = lattice(cx, cy) * (1 - fx) + lattice(cx + 1, cy) * fx;
        const double bottom = lattice(cx, cy + 1) * (1 - fx) + lattice(cx + 1, cy + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }

private:
    double lattice(int cx, int cy) const { return values_[static_cast<size_t>(cy) * columns_ + cx]; }

    int cell_;
    int columns_;
    std::vector<double> values_;
};

// Like a detailed photograph: coloured gradients, texture at several scales,
// hard-edged shapes and sensor-like noise in every sample. At the logo room
// it needs several attempts, and the lowest rates starve rate control.
RgbPicture detailed_picture(int width, int height)
{
    RgbPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    const ValueNoise coarse(width, height, 48, 1);
    const ValueNoise medium(width, height, 12, 2);
    const ValueNoise fine(width, height, 3, 3);
    std::mt19937 grain(4);
    std::uniform_int_distribution<int> grain_value(-14, 14);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double texture = 50 * coarse.at(x, y) + 40 * medium.at(x, y) + 40 * fine.at(x, y);
            const bool in_disc = (x - 500) * (x - 500) + (y - 200) * (y - 200) < 110 * 110;
            const bool in_bar = (x / 40) % 3 == 0 && y > height / 2;
            const double edge = in_disc ? 60 : in_bar ? -45 : 0;
            uint8_t* rgb = picture.Row(y) + 3 * x;
            rgb[0] = to_sample(90 + 100.0 * x / width + texture + edge + grain_value(grain));
            rgb[1] = to_sample(120 + 60.0 * y / height + 0.8 * texture - edge + grain_value(grain));
            rgb[2] = to_sample(160 - 80.0 * y / height + 0.6 * texture + 0.5 * edge + grain_value(grain));
        }
    }
    return picture;
}

// Smooth gradients and one soft shape: fits the room at the first attempt,
// so that the higher rates leave rate control with bits to spare.
RgbPicture easy_picture(int width, int height)
{
    RgbPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double distance = std::hypot(x - width / 3.0, y - height / 2.0);
            const double glow = 70 * std::exp(-distance * distance / (2 * 90.0 * 90.0));
            uint8_t* rgb = picture.Row(y) + 3 * x;
            rgb[0] = to_sample(40 + 120.0 * y / height + glow);
            rgb[1] = to_sample(70 + 80.0 * x / width + 0.5 * glow);
            rgb[2] = to_sample(200 - 100.0 * y / height);
        }
    }
    return picture;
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
    if (c.make_picture == detailed_picture)
        EXPECT_GE(*first_fitting, 5U) << c.name;
    else
        EXPECT_EQ(*first_fitting, 0U) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    FallingRates, SessionDifferential,
    testing::Values(
        DifferentialCase{"pal_detailed", "pal.par", 720, 576, 25, detailed_picture, SessionInput::rgb_picture},
        DifferentialCase{"pal_easy", "pal.par", 720, 576, 25, easy_picture, SessionInput::frame_source},
        DifferentialCase{"ntsc_detailed", "ntsc.par", 720, 480, 30, detailed_picture, SessionInput::frame_source},
        DifferentialCase{"ntsc_easy", "ntsc.par", 720, 480, 30, easy_picture, SessionInput::rgb_picture}),
    [](const testing::TestParamInfo<DifferentialCase>& info) { return std::string(info.param.name); });

}  // namespace
