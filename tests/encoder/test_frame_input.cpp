/*
 * Checks how read_frame turns picture files into the three planes of a FrameStore, and how the
 * decimation filters and the border extension behind it treat edges. The read_frame tests follow
 * one path: make_state sizes a fresh state, the fixture writes files under a temporary name,
 * read_frame adds the suffix for the chosen input_format, and the planes are compared with values
 * worked out by hand. The filters are also called directly on planes of exact size, where rounding
 * and edge handling can be followed in numbers. The last tests pin the fatal messages and the
 * reuse of one state for a larger frame.
 */
#include "encoder/input/frame_input.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encoder/core/encoder_state.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/encoder_geometry.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Plane = LargeVector<uint8_t>;

constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb RED{255, 0, 0};

// An encoder state with the geometry of a width x height picture and the
// frame input parameters of the application's PPM pictures.
std::unique_ptr<EncoderState> make_state(int32_t width, int32_t height, int32_t chroma_format)
{
    // The geometry call comes first because it sizes the planes that the tests read and fill.
    // Input format 2 makes read_frame look for a ".ppm" file. Tests that need another format,
    // matrix or MPEG-1 mode overwrite the field afterwards.
    auto s = std::make_unique<EncoderState>();
    set_up_encoder_geometry(*s, {width, height, chroma_format, 0});
    s->input_format = 2;
    s->matrix_coefficients = 2;
    s->progressive_frame = 1;
    return s;
}

// The pitch is the length of a stored line, not the picture width: a 20 wide picture is stored
// with pitch 32 for luma and 16 for 4:2:0 chroma. The caller must pass the pitch that belongs to
// the component, since no bounds are checked here.
uint8_t sample(const FrameStore& store, int component, int32_t pitch, int32_t x, int32_t y)
{
    return store.planes[component][static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)];
}

// An empty plane counts as flat. The messages in expect_flat_store are built only on failure, so
// their index 0 is not evaluated for an empty plane.
bool plane_is_flat(const Plane& plane, uint8_t value)
{
    for (uint8_t v : plane)
        if (v != value)
            return false;
    return true;
}

void expect_flat_store(const FrameStore& store, uint8_t y, uint8_t cb, uint8_t cr, const std::string& what)
{
    EXPECT_TRUE(plane_is_flat(store.planes[0], y)) << what << ": Y " << int(store.planes[0][0]);
    EXPECT_TRUE(plane_is_flat(store.planes[1], cb)) << what << ": Cb " << int(store.planes[1][0]);
    EXPECT_TRUE(plane_is_flat(store.planes[2], cr)) << what << ": Cr " << int(store.planes[2][0]);
}

// Runs an encoder routine that must end in encoder_fatal and returns what the
// command-line tool writes to standard error for it.
template <class Call>
std::string fatal_message(Call call)
{
    // The capture has to start before the call and end after it, otherwise the text would go to
    // the real standard error. The check is an EXPECT because ASSERT macros return without a value
    // and so do not compile in a function that returns a string.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(fails_with_message_on_stderr(call));
    return testing::internal::GetCapturedStderr();
}

// Google Test builds a new fixture for each test, so every test has its own folder. Within one
// test the file name stays the same, and loops rely on a later write replacing the earlier
// picture.
class FrameInputTest : public testing::Test {
protected:
    // The name carries no suffix because read_frame appends its own, such as ".ppm" or ".Y".
    std::string name() const { return dir_.file("frame").string(); }
    void write(const std::string& suffix, const Bytes& bytes) { write_file_bytes(name() + suffix, bytes); }

private:
    TempDir dir_;
};

// Pixels in three colours whose pattern moves with every line and column, so
// that a header read one byte too far or too short shows.
std::vector<Rgb> striped_picture(int width, int height)
{
    std::vector<Rgb> pixels;
    // The colours run white, black, red along the diagonals: pixel (0,0) is white, (1,0) black and
    // (0,2) red. Neighbours always differ, so a shift by a single pixel changes every sample.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back((x + y) % 3 == 0 ? WHITE : (x + y) % 3 == 1 ? BLACK : RED);
    return pixels;
}

// Y, Cb, Cr of the three colours above with matrix_coefficients 2.
void expect_striped_store(const EncoderState& s, const FrameStore& store)
{
    // Only the picture itself is compared, not the padding. Chroma is read with the luma pitch and
    // at full resolution, so the state must have been made with chroma_format 3.
    for (int32_t y = 0; y < s.vertical_size; ++y)
        for (int32_t x = 0; x < s.horizontal_size; ++x) {
            // This must stay the same formula as in striped_picture: 0 is white, 1 black and 2
            // red, which is also the order of the rows in the table below.
            const int kind = (x + y) % 3;
            const uint8_t want[3][3] = {{234, 128, 128}, {16, 128, 128}, {81, 90, 240}};
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(sample(store, c, s.frame_width, x, y), want[kind][c])
                    << "component " << c << " at " << x << "," << y;
        }
}

TEST_F(FrameInputTest, PalPpmWithCommentInHeaderIsReadFromItsFirstSample)
{
    auto s = make_state(720, 576, 3);
    write(".ppm", make_ppm_with_header("P6\n# LEAD Tech.\n720 576\n255\n", striped_picture(720, 576)));
    read_frame(*s, name(), s->new_ref_orig);
    expect_striped_store(*s, s->new_ref_orig);
}

TEST_F(FrameInputTest, HeaderNumbersAndLayoutDoNotChangeWhatIsRead)
{
    // Each header has four words split by blanks, tabs, line ends or comments, followed by the
    // samples. The sizes in it may contradict the state (640 x 480 for a 32 x 16 picture), and the
    // last one has a wrong signature and a number too large for a signed 64-bit integer. The
    // picture must still come out the same, because its size is taken from the state.
    for (const std::string header : {"P6\n640 480\n255\n", "P6 32\t16\r255\n", "P6\n#a\r#b\n32 16 #c\n255\n",
                                     "XY 9999999999999999999 x 1\n"}) {
        // A new state for each header keeps samples of the previous round from passing as freshly
        // read ones.
        auto s = make_state(32, 16, 3);
        write(".ppm", make_ppm_with_header(header, striped_picture(32, 16)));
        read_frame(*s, name(), s->new_ref_orig);
        expect_striped_store(*s, s->new_ref_orig);
    }
}

TEST_F(FrameInputTest, PrimaryColoursForEveryCoefficientRow)
{
    struct Case {
        int32_t matrix_coefficients;
        Rgb colour;
        uint8_t y, cb, cr;
    };
    std::vector<Case> cases;
    // Value 3 is left out because it has no conversion and ends in a fatal error, tested further
    // down. White and black give the same result in every row, so only the red cases can tell two
    // rows apart: Y is 81 with row 2 but 62 with row 1.
    for (int32_t m : {1, 2, 4, 5, 6, 7}) {
        cases.push_back({m, WHITE, 234, 128, 128});
        cases.push_back({m, BLACK, 16, 128, 128});
    }
    cases.push_back({2, RED, 81, 90, 240});
    cases.push_back({1, RED, 62, 102, 240});

    for (const Case& k : cases) {
        auto s = make_state(16, 16, 3);
        s->matrix_coefficients = k.matrix_coefficients;
        write(".ppm", make_ppm(16, 16, flat_picture(16, 16, k.colour)));
        read_frame(*s, name(), s->new_ref_orig);
        expect_flat_store(s->new_ref_orig, k.y, k.cb, k.cr,
                          "matrix_coefficients " + std::to_string(k.matrix_coefficients));
    }
}

TEST_F(FrameInputTest, ColourIsDecimatedToTheStreamsChromaFormat)
{
    // Cr of red is 240, above 128, so the MPEG-2 horizontal filter (taps
    // summing to 514) raises it by one; the others leave flat planes alone.
    struct Case {
        int32_t chroma_format, is_mpeg1, progressive_frame;
        uint8_t cr;
    };
    // With red, Cr becomes 240 * 514 / 512 = 240.9, rounded to 241, while Cb becomes 90 * 514 /
    // 512 = 90.4 and stays 90. The width of 40 is padded to 48, so the flatness check covers the
    // extended columns as well.
    for (const Case& k : {Case{1, 0, 1, 241}, Case{1, 0, 0, 241}, Case{1, 1, 1, 240}, Case{1, 1, 0, 240},
                          Case{2, 0, 1, 241}, Case{2, 1, 1, 240}}) {
        auto s = make_state(40, 36, k.chroma_format);
        s->is_mpeg1 = k.is_mpeg1;
        s->progressive_frame = k.progressive_frame;
        write(".ppm", make_ppm(40, 36, flat_picture(40, 36, RED)));
        read_frame(*s, name(), s->new_ref_orig);
        expect_flat_store(s->new_ref_orig, 81, 90, k.cr,
                          "chroma_format " + std::to_string(k.chroma_format) + " mpeg1 " +
                              std::to_string(k.is_mpeg1) + " progressive " + std::to_string(k.progressive_frame));
    }
}

TEST_F(FrameInputTest, ChromaHalvesComeFromTheirOwnSideOfThePicture)
{
    // Left half white, right half black: Y follows the picture; Cb and Cr are
    // 128 on both sides, which the MPEG-2 horizontal filter turns into 129.
    auto s = make_state(64, 32, 1);
    std::vector<Rgb> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.push_back(x < 32 ? WHITE : BLACK);
    write(".ppm", make_ppm(64, 32, pixels));
    read_frame(*s, name(), s->new_ref_orig);
    for (int y = 0; y < 32; ++y) {
        // Columns 31 and 32 are the two sides of the colour edge. A picture shifted by one column
        // would fail one of these two checks.
        EXPECT_EQ(sample(s->new_ref_orig, 0, 64, 31, y), 234);
        EXPECT_EQ(sample(s->new_ref_orig, 0, 64, 32, y), 16);
    }
    // The exact sum is 128 * 514 = 65792; with 256 added for rounding it is 66048, and divided by
    // 512 that gives 129.
    EXPECT_TRUE(plane_is_flat(s->new_ref_orig.planes[1], 129));
    EXPECT_TRUE(plane_is_flat(s->new_ref_orig.planes[2], 129));
}

TEST_F(FrameInputTest, PpmThatEndsEarlyReadsTheMissingSamplesAsBlack)
{
    auto s = make_state(16, 16, 3);
    Bytes ppm = make_ppm(16, 16, flat_picture(16, 16, WHITE));
    ppm.erase(ppm.end() - (3 * 16 * 10 + 2), ppm.end());  // ends after the red byte of pixel (15, 5)
    write(".ppm", ppm);
    read_frame(*s, name(), s->new_ref_orig);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const int position = 16 * y + x;
            // Three outcomes in reading order: pixels before number 95 are white (234), pixel 95
            // has red 255 but missing green and blue and so becomes pure red (81), and everything
            // after it is black (16).
            const uint8_t want = position < 16 * 5 + 15 ? 234 : position == 16 * 5 + 15 ? 81 : 16;
            ASSERT_EQ(sample(s->new_ref_orig, 0, 16, x, y), want) << x << "," << y;
        }
}

TEST_F(FrameInputTest, PictureSmallerThanTheFrameStoreIsExtended)
{
    // 714 x 570 in a 720 x 576 store: the last column and line are repeated.
    auto s = make_state(714, 570, 3);
    ASSERT_EQ(s->frame_width, 720);
    ASSERT_EQ(s->frame_height, 576);
    std::vector<Rgb> pixels;
    // The grey level is the column modulo 256, so columns 712 and 713 hold 200 and 201. Without
    // that difference, repeating the wrong column would go unnoticed.
    for (int y = 0; y < 570; ++y)
        for (int x = 0; x < 714; ++x)
            pixels.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(x), static_cast<uint8_t>(x)});
    write(".ppm", make_ppm(714, 570, pixels));
    read_frame(*s, name(), s->new_ref_orig);
    const FrameStore& store = s->new_ref_orig;
    for (int c = 0; c < 3; ++c)
        for (int32_t y = 0; y < 576; ++y)
            for (int32_t x = 0; x < 720; ++x)
                ASSERT_EQ(sample(store, c, 720, x, y), sample(store, c, 720, std::min(x, 713), std::min(y, 569)))
                    << "component " << c << " at " << x << "," << y;
    // The loop above compares the store only with itself and would also pass on a flat store. This
    // check shows that the last two picture columns really differ.
    EXPECT_NE(sample(store, 0, 720, 713, 0), sample(store, 0, 720, 712, 0));
}

TEST(ExtendBorders, RepeatsTheLastColumnThenTheLastLine)
{
    // 3 x 2 picture in a plane of pitch 5 and 4 lines.
    Plane plane = {1, 2, 3, 0, 0,  //
                   4, 5, 6, 0, 0,  //
                   0, 0, 0, 0, 0,  //
                   0, 0, 0, 0, 0};
    extend_borders(plane.data(), 3, 2, 5, 4);
    EXPECT_EQ(plane, (Plane{1, 2, 3, 3, 3,  //
                            4, 5, 6, 6, 6,  //
                            4, 5, 6, 6, 6,  //
                            4, 5, 6, 6, 6}));
}

// A state for the decimation filters on their own.
std::unique_ptr<EncoderState> filter_state(int32_t frame_width, int32_t frame_height, int32_t is_mpeg1,
                                           int32_t progressive_frame)
{
    // The filters take plain planes and numbers, so this state only carries the four values and
    // sets up no geometry.
    auto s = std::make_unique<EncoderState>();
    s->frame_width = frame_width;
    s->frame_height = frame_height;
    s->is_mpeg1 = is_mpeg1;
    s->progressive_frame = progressive_frame;
    return s;
}

TEST(DecimationFilters, FlatPlanesKeepTheirValueExceptUnderTheMpeg2HorizontalFilter)
{
    for (int v = 0; v <= 255; ++v) {
        const uint8_t value = static_cast<uint8_t>(v);
        // Taps summing to 514 multiply by 514 / 512, which adds v / 256 before rounding. For 127
        // that is less than one half and the value stays; from 128 on it rounds up by one; 255
        // would become 256 and is clipped to 255.
        const uint8_t mpeg2_horizontal = v < 128 ? value : v <= 254 ? static_cast<uint8_t>(v + 1) : 255;
        for (int32_t mpeg1 : {0, 1}) {
            auto s = filter_state(32, 4, mpeg1, 1);
            const Plane source(32 * 4, value);
            Plane out(16 * 4, 0);
            convert_444_to_422(source.data(), out.data(), s->frame_width, s->frame_height, s->is_mpeg1);
            ASSERT_TRUE(plane_is_flat(out, mpeg1 ? value : mpeg2_horizontal)) << "mpeg1 " << mpeg1 << " v " << v;
        }
        for (int32_t progressive : {0, 1}) {
            auto s = filter_state(32, 32, 0, progressive);
            // The source is already 4:2:2, so its lines are half the frame width, 16 samples, and
            // the output halves the 32 lines. Both vertical filters have taps summing to 512 and
            // therefore leave a flat plane unchanged.
            const Plane source(16 * 32, value);
            Plane out(16 * 16, 0);
            convert_422_to_420(source.data(), out.data(), s->frame_width / 2, s->frame_height, s->progressive_frame);
            ASSERT_TRUE(plane_is_flat(out, value)) << "progressive " << progressive << " v " << v;
        }
    }
}

TEST(DecimationFilters, HorizontalEndsRepeatTheEdgeSamples)
{
    // 16 samples: 100 first, 200 last, zeros between. The exact plane size
    // lets the address sanitizer catch any read outside.
    Plane line(16, 0);
    line.front() = 100;
    line.back() = 200;
    struct Case {
        int32_t is_mpeg1;
        uint8_t first, last;
    };
    // MPEG-2: (256 + 159 - 52 + 22) * 100 = 38500 -> 75; (159 - 52 + 22) * 200 = 25800 -> 50.
    // MPEG-1: (5 + 11 - 21 - 37 + 70 + 228) * 100 = 25600 -> 50; 256 * 200 = 51200 -> 100.
    for (const Case& k : {Case{0, 75, 50}, Case{1, 50, 100}}) {
        // The sums above are divided by 512 and rounded: 38500 / 512 = 75.2 gives 75. The first
        // MPEG-2 output is centred on sample 0, so the centre tap and all taps to its left meet
        // the 100. The last is centred on sample 14, so only the taps to its right meet the 200.
        auto s = filter_state(16, 1, k.is_mpeg1, 1);
        Plane out(8, 0);
        convert_444_to_422(line.data(), out.data(), s->frame_width, s->frame_height, s->is_mpeg1);
        EXPECT_EQ(out.front(), k.first) << "mpeg1 " << k.is_mpeg1;
        EXPECT_EQ(out.back(), k.last) << "mpeg1 " << k.is_mpeg1;
    }
}

TEST(DecimationFilters, VerticalEndsRepeatTheEdgeLinesOfTheFrameOrField)
{
    // One-column planes of 16 lines, so every read outside is caught.
    auto column = [](std::vector<std::pair<int, uint8_t>> lines) {
        Plane plane(16, 0);
        for (auto [line, value] : lines)
            plane[static_cast<size_t>(line)] = value;
        return plane;
    };
    {
        // Progressive: 256 * 100 = 25600 -> 50 and 256 * 200 = 51200 -> 100.
        auto s = filter_state(2, 16, 0, 1);
        const Plane source = column({{0, 100}, {15, 200}});
        Plane out(8, 0);
        convert_422_to_420(source.data(), out.data(), s->frame_width / 2, s->frame_height, s->progressive_frame);
        EXPECT_EQ(out.front(), 50);
        EXPECT_EQ(out.back(), 100);
    }
    {
        // Interlaced: top field ends at lines 0 and 14, bottom field at 1 and 15.
        // Top first (8 + 5 - 30 - 18 + 113 + 242) * 100 = 32000 -> 63;
        // top last (192 + 35 - 38 - 10 + 11 + 2) * 200 = 38400 -> 75;
        // bottom first (2 + 11 - 10 - 38 + 35 + 192) * 50 = 9600 -> 19;
        // bottom last (242 + 113 - 18 - 30 + 5 + 8) * 150 = 48000 -> 94.
        auto s = filter_state(2, 16, 0, 0);
        const Plane source = column({{0, 100}, {1, 50}, {14, 200}, {15, 150}});
        Plane out(8, 0);
        convert_422_to_420(source.data(), out.data(), s->frame_width / 2, s->frame_height, s->progressive_frame);
        // Output lines alternate between the fields, so 0 and 6 are the ends of the top field and
        // 1 and 7 those of the bottom field. The sum 32000 / 512 = 62.5 rounds up to 63. Four
        // different input values make a read from the wrong field visible.
        EXPECT_EQ(out[0], 63);
        EXPECT_EQ(out[6], 75);
        EXPECT_EQ(out[1], 19);
        EXPECT_EQ(out[7], 94);
    }
}

// Y, U and V planes of a 20 x 10 picture (4:2:0, chroma 10 x 5) whose
// samples all differ from their neighbours.
struct PlaneFiles {
    Bytes y, u, v;
};

PlaneFiles plane_files()
{
    // The samples are packed without padding: 200 bytes of Y and 50 each of U and V. U runs from
    // 100 to 149 and V from 200 down to 151, so the ranges do not overlap and swapped chroma
    // planes would show.
    PlaneFiles f;
    for (int i = 0; i < 20 * 10; ++i)
        f.y.push_back(static_cast<uint8_t>(i));
    for (int i = 0; i < 10 * 5; ++i) {
        f.u.push_back(static_cast<uint8_t>(100 + i));
        f.v.push_back(static_cast<uint8_t>(200 - i));
    }
    return f;
}

void expect_planes_read(const EncoderState& s, const FrameStore& store, const PlaneFiles& f)
{
    // The loops below use these pitches as literals, so a different geometry has to stop the check
    // here.
    ASSERT_EQ(s.frame_width, 32);
    ASSERT_EQ(s.chroma_frame_width, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(sample(store, 0, 32, x, y), f.y[static_cast<size_t>(std::min(y, 9) * 20 + std::min(x, 19))]);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Positions outside the 10 x 5 chroma picture map to its last column and line: (12, 6)
            // reads index 4 * 10 + 9 = 49, which is 149 in U and 151 in V.
            const size_t at = static_cast<size_t>(std::min(y, 4) * 10 + std::min(x, 9));
            ASSERT_EQ(sample(store, 1, 16, x, y), f.u[at]);
            ASSERT_EQ(sample(store, 2, 16, x, y), f.v[at]);
        }
}

TEST_F(FrameInputTest, SeparatePlaneFilesFillAndExtendTheStore)
{
    auto s = make_state(20, 10, 1);
    s->input_format = 0;
    const PlaneFiles f = plane_files();
    write(".Y", f.y);
    write(".U", f.u);
    write(".V", f.v);
    read_frame(*s, name(), s->new_ref_orig);
    expect_planes_read(*s, s->new_ref_orig, f);
}

TEST_F(FrameInputTest, PlanarFileFillsAndExtendsTheStore)
{
    auto s = make_state(20, 10, 1);
    s->input_format = 1;
    const PlaneFiles f = plane_files();
    Bytes yuv = f.y;
    // The single file holds Y, then U, then V with nothing between them, 300 bytes in all.
    yuv.insert(yuv.end(), f.u.begin(), f.u.end());
    yuv.insert(yuv.end(), f.v.begin(), f.v.end());
    write(".yuv", yuv);
    read_frame(*s, name(), s->new_ref_orig);
    expect_planes_read(*s, s->new_ref_orig, f);
}

TEST_F(FrameInputTest, PlanarFileThatEndsEarlyLeavesTheRestAsItWas)
{
    auto s = make_state(20, 10, 1);
    s->input_format = 1;
    // The marker value must be in place before reading, because the test is about what read_frame
    // leaves untouched.
    for (auto& plane : s->new_ref_orig.planes)
        std::fill(plane.begin(), plane.end(), uint8_t{0xAA});
    const PlaneFiles f = plane_files();
    write(".yuv", f.y);
    read_frame(*s, name(), s->new_ref_orig);
    // Y was complete, so it is both read and extended: the corner (31, 15) repeats sample (19, 9),
    // which is 199. The chroma planes had no bytes in the file and keep the marker everywhere.
    EXPECT_EQ(sample(s->new_ref_orig, 0, 32, 31, 15), f.y.back());
    EXPECT_TRUE(plane_is_flat(s->new_ref_orig.planes[1], 0xAA));
    EXPECT_TRUE(plane_is_flat(s->new_ref_orig.planes[2], 0xAA));
}

TEST_F(FrameInputTest, MissingFileIsFatalWithItsFullName)
{
    struct Case {
        int32_t input_format;
        std::vector<std::string> present;
        std::string missing;
    };
    // The files are opened in the order Y, U, V, so each case supplies those before the missing
    // one. Their 400 bytes are more than the 200 that the Y plane needs, which rules out a short
    // file as the cause.
    for (const Case& k : {Case{0, {}, ".Y"}, Case{0, {".Y"}, ".U"}, Case{0, {".Y", ".U"}, ".V"},
                          Case{1, {}, ".yuv"}, Case{2, {}, ".ppm"}}) {
        // A folder for each case keeps files of an earlier case from hiding a missing one. The
        // local name replaces the one of the fixture.
        TempDir dir;
        const std::string name = dir.file("frame").string();
        for (const std::string& suffix : k.present)
            write_file_bytes(name + suffix, Bytes(400, 1));
        auto s = make_state(20, 10, 1);
        s->input_format = k.input_format;
        EXPECT_EQ(fatal_message([&] { read_frame(*s, name, s->new_ref_orig); }),
                  "Couldn't open " + name + k.missing + "\n\n");
    }
}

TEST_F(FrameInputTest, UnknownInputFormatIsFatal)
{
    auto s = make_state(16, 16, 1);
    // No picture is written, so the expected message also shows that the format is rejected before
    // a missing file is reported.
    s->input_format = 3;
    EXPECT_EQ(fatal_message([&] { read_frame(*s, name(), s->new_ref_orig); }),
              "input_format must be in range 0...2\n");
}

TEST_F(FrameInputTest, MatrixCoefficientsWithoutAColourConversionAreFatal)
{
    auto s = make_state(16, 16, 1);
    s->matrix_coefficients = 3;
    // The picture exists and is complete, so the failure can come only from the coefficient value
    // 3, the gap in the permitted range.
    write(".ppm", make_ppm(16, 16, flat_picture(16, 16, WHITE)));
    EXPECT_EQ(fatal_message([&] { read_frame(*s, name(), s->new_ref_orig); }),
              "matrix_coefficients must be in range 1...2 or 4...7\n");
}

TEST_F(FrameInputTest, ScratchPlanesGrowForALargerFrameOfTheSameState)
{
    auto s = make_state(16, 16, 1);
    write(".ppm", make_ppm(16, 16, flat_picture(16, 16, RED)));
    read_frame(*s, name(), s->new_ref_orig);
    expect_flat_store(s->new_ref_orig, 81, 90, 241, "small");

    // The state is kept on purpose: its scratch planes were sized for 16 x 16 and have to grow.
    // Sizes left from the first frame would be too small for the 48 wide lines.
    set_up_encoder_geometry(*s, {48, 32, 1, 0});
    write(".ppm", make_ppm(48, 32, flat_picture(48, 32, WHITE)));
    read_frame(*s, name(), s->new_ref_orig);
    expect_flat_store(s->new_ref_orig, 234, 129, 129, "large");
    // Lower bounds only, because a buffer may be larger than needed: one full line of 48 samples,
    // and a half-width plane of 24 x 32.
    EXPECT_GE(s->chroma_scratch.full_cb.size(), 48u);
    EXPECT_GE(s->chroma_scratch.half_cr.size(), 24u * 32u);
}

}  // namespace
