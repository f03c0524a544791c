// Sequences of P and B pictures, frame and field pictures, for a table of
// configurations: once through insignio-encode, where every frame is the same
// picture, and once with a source of moving pictures in place of the input
// picture. Every stream decodes with ffmpeg -xerror to the encoder's own
// reconstruction of each frame in display order, a second run gives the same
// bytes, and on moving content the chosen vectors follow the known motion.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/input/frame_input.h"
#include "encoder/config/parameters.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/decode_check.h"
#include "tests/support/moving_scene.h"
#include "tests/support/parameter_file.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path bin_dir = INSIGNIO_BIN_DIR;
constexpr double bit_rate = 1500000.0;
// A decoder may round its inverse DCT differently; drift from a prediction
// or syntax fault falls far below this.
constexpr double min_psnr = 45.0;

struct Configuration {
    const char* name;
    std::function<void(ParameterFileText&)> change;
    PictureLayout layout;
    int frames;
    // Moving content: fields sampled at different times, for dual prime
    // (top_field_first 1 or 0), or whole frames at one time.
    std::optional<int> interlaced_top_field_first = std::nullopt;
    bool dual_prime = false;
    ScenePan pan = {};
};

// An odd vertical pan moves the picture by whole lines of the opposite field
// from one field to the next, where dual prime predicts exactly.
constexpr ScenePan field_pan{3, 1};

void PrintTo(const Configuration& c, std::ostream* os)
{
    *os << c.name;
}

// P pictures search +-11 with f_code 2; B pictures +-7 with f_code 1.
ParameterFileText& with_b_pictures(ParameterFileText& t, int N)
{
    return t.set("N", N).set("M", 3).set_motion_lines({"2 2 11 11", "1 1 7 7", "1 1 7 7", "1 1 7 7", "1 1 7 7"});
}

ParameterFileText& only_p_pictures(ParameterFileText& t)
{
    return t.set("N", 15).set("M", 1).set_motion_lines({"2 2 11 11"});
}

ParameterFileText& interlaced(ParameterFileText& t, int top_field_first, int field_pictures)
{
    return t.set("progressive_sequence", 0)
        .set("progressive_frame", 0)
        .set("frame_pred_frame_dct_tab", "0 0 0")
        .set("top_field_first", top_field_first)
        .set("field_pictures", field_pictures);
}

const Configuration configurations[] = {
    {"n12m3", [](ParameterFileText& t) { with_b_pictures(t, 12); }, {176, 144, 1}, 7},
    {"dualPrimeFramePictures", [](ParameterFileText& t) { interlaced(only_p_pictures(t), 1, 0); }, {176, 144, 1}, 4,
     1, true, field_pan},
    {"dualPrimeFieldPictures", [](ParameterFileText& t) { interlaced(only_p_pictures(t), 0, 1); }, {176, 144, 1}, 4,
     0, true, field_pan},
    {"fieldPicturesTopFirst", [](ParameterFileText& t) { interlaced(with_b_pictures(t, 12), 1, 1); }, {176, 144, 1},
     7},
    {"fieldPicturesBottomFirst", [](ParameterFileText& t) { interlaced(with_b_pictures(t, 12), 0, 1); },
     {176, 144, 1}, 7},
    {"interlacedFramePictures", [](ParameterFileText& t) { interlaced(with_b_pictures(t, 12), 0, 0); },
     {176, 144, 1}, 7},
    {"chroma422",
     [](ParameterFileText& t) { interlaced(with_b_pictures(t, 12), 1, 0).set("chroma_format", 2).set("profile", 1); },
     {176, 144, 2}, 7},
    // 4:4:4 belongs to no defined profile, so the file uses a reserved one.
    {"chroma444FieldPictures",
     [](ParameterFileText& t) {
         interlaced(with_b_pictures(t, 12), 1, 1).set("chroma_format", 3).set("profile", 9).set("level", 0);
     },
     {176, 144, 3}, 7},
    {"nonLinearQuantiserIntraVlcAlternateScan",
     [](ParameterFileText& t) {
         interlaced(with_b_pictures(t, 12), 1, 0)
             .set("qscale_tab", "1 1 1")
             .set("intravlc_tab", "1 1 1")
             .set("altscan_tab", "1 1 1");
     },
     {176, 144, 1}, 7},
    // With N equal to M every reference frame is an I frame.
    {"bPicturesBetweenIFrames", [](ParameterFileText& t) { with_b_pictures(t, 3); }, {176, 144, 1}, 7},
    {"mpeg1WithBPictures", [](ParameterFileText& t) { with_b_pictures(t, 12).set("is_mpeg1", 1); }, {176, 144, 1}, 7},
    // Groups I0 P3 B1 B2 and I6 B4 B5 P7, the last reference frame clamped.
    {"frameCountNotAMultipleOfN", [](ParameterFileText& t) { with_b_pictures(t, 6); }, {176, 144, 1}, 8},
    {"sizeNotAMultipleOf16", [](ParameterFileText& t) { with_b_pictures(t, 12); }, {170, 134, 1}, 7},
};

std::string name_of(const testing::TestParamInfo<Configuration>& info)
{
    return info.param.name;
}

ParameterFileText parameters_of(const Configuration& c)
{
    ParameterFileText text;
    text.set("frame_count", c.frames)
        .set("horizontal_size", c.layout.width)
        .set("vertical_size", c.layout.height)
        .set("display_horizontal_size", c.layout.width)
        .set("display_vertical_size", c.layout.height);
    c.change(text);
    return text;
}

struct EncodeRun {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> stats;
    std::vector<PlanarFrame> reconstructions;  // by display index
};

// What the work folder holds after a successful run.
EncodeRun collect(const TempDir& dir, const Configuration& c)
{
    EncodeRun run;
    run.stream = read_file_bytes(dir.file("out.m2v"));
    run.stats = read_file_bytes(dir.file("stat.out"));
    for (int f = 0; f < c.frames; ++f)
        run.reconstructions.push_back(read_reconstruction(dir.file("q" + std::to_string(f)), c.layout));
    return run;
}

void expect_same_run(const EncodeRun& first, const EncodeRun& second)
{
    EXPECT_EQ(first.stream, second.stream);
    EXPECT_EQ(first.stats, second.stats);
    ASSERT_EQ(first.reconstructions.size(), second.reconstructions.size());
    for (size_t f = 0; f < first.reconstructions.size(); ++f)
        EXPECT_EQ(first.reconstructions[f].planes, second.reconstructions[f].planes) << "frame " << f;
}

// ---------------------------------------------------------------------------
// The same picture in every frame, through the command.

class SamePictureEveryFrame : public testing::TestWithParam<Configuration> {
protected:
    EncodeRun encode()
    {
        const Configuration& c = GetParam();
        TempDir dir;
        write_file_bytes(dir.file("card.ppm"), make_ppm(c.layout.width, c.layout.height,
                                                        test_card(c.layout.width, c.layout.height)));
        parameters_of(c).write(dir.file("test.par"));
        const ProgramResult program = run_program(
            bin_dir / "insignio-encode", {"test.par", "out.m2v", "card", std::to_string(bit_rate)}, dir.path());
        EXPECT_EQ(program.exit_code, 0) << program.err;
        if (program.exit_code != 0)
            return {};
        EncodeRun run = collect(dir, c);
        expect_decodes_to_reconstructions(dir.file("out.m2v"), c.layout, run.reconstructions, min_psnr);
        return run;
    }
};

TEST_P(SamePictureEveryFrame, DecodesToTheReconstructionAndRepeatsByteForByte)
{
    const EncodeRun first = encode();
    ASSERT_FALSE(first.stream.empty());
    expect_same_run(first, encode());
}

INSTANTIATE_TEST_SUITE_P(Table, SamePictureEveryFrame, testing::ValuesIn(configurations), name_of);

// ---------------------------------------------------------------------------
// Moving pictures, from a frame source in place of the input picture.

// One coded frame picture, or the second field of a field-coded frame, as
// motion estimation left it, with the display indices of its references.
struct CodedPicture {
    int32_t frame_type = 0;  // the type of the frame (of its first field)
    int32_t picture_structure = 0;
    int32_t mb_width = 0;
    int32_t display_index = 0;
    int32_t forward_reference = -1;
    int32_t backward_reference = -1;
    std::vector<MacroblockInfo> macroblocks;
};

// Reads each frame from its own picture file and, since the driver reads a
// frame right after coding the one before, keeps the decisions of every
// picture but the last.
class MovingSource {
public:
    explicit MovingSource(const TempDir& dir) : dir_(dir) {}

    void operator()(EncoderState& s, int32_t f, FrameStore& store)
    {
        if (pending_) {
            pending_->picture_structure = s.picture_structure;
            pending_->mb_width = s.mb_width;
            pending_->macroblocks = s.mb_info;
            coded.push_back(*pending_);
        }
        pending_ = CodedPicture{};
        pending_->frame_type = s.picture_coding_type;
        pending_->display_index = f;
        if (s.picture_coding_type == B_TYPE) {
            pending_->forward_reference = older_reference_;
            pending_->backward_reference = newer_reference_;
        } else {
            older_reference_ = newer_reference_;
            newer_reference_ = f;
            pending_->forward_reference = older_reference_;
        }
        read_frame(s, dir_.file("scene" + std::to_string(f)).string(), store);
    }

    std::vector<CodedPicture> coded;

private:
    const TempDir& dir_;
    std::optional<CodedPicture> pending_;
    int32_t older_reference_ = -1;
    int32_t newer_reference_ = -1;
};

struct MovingRun {
    EncodeRun files;
    std::vector<CodedPicture> coded;
    std::string fatal;
};

bool interlaced_source(const Configuration& c)
{
    return c.interlaced_top_field_first.has_value();
}

std::vector<Rgb> scene_frame(const Configuration& c, int f)
{
    if (interlaced_source(c))
        return interlaced_scene(c.layout.width, c.layout.height, f, *c.interlaced_top_field_first == 1, c.pan);
    return moving_scene(c.layout.width, c.layout.height, f, c.pan);
}

MovingRun encode_moving(const Configuration& c)
{
    TempDir dir;
    for (int f = 0; f < c.frames; ++f)
        write_file_bytes(dir.file("scene" + std::to_string(f) + ".ppm"),
                         make_ppm(c.layout.width, c.layout.height, scene_frame(c, f)));
    parameters_of(c).write(dir.file("test.par"));
    MovingSource source(dir);
    MovingRun run;
    testing::internal::CaptureStderr();
    try {
        run_encoder_on_frames(dir.file("test.par").string(), dir.file("out.m2v").string(), "scene", bit_rate,
                              dir.path().string(), std::ref(source));
    } catch (const EncoderFatal& e) {
        run.fatal = e.what();
    }
    testing::internal::GetCapturedStderr();
    if (!run.fatal.empty())
        return run;
    run.files = collect(dir, c);
    run.coded = source.coded;
    expect_decodes_to_reconstructions(dir.file("out.m2v"), c.layout, run.files.reconstructions, min_psnr);
    return run;
}

class MovingPictures : public testing::TestWithParam<Configuration> {};

TEST_P(MovingPictures, DecodeToTheReconstructionAndRepeatByteForByte)
{
    const MovingRun first = encode_moving(GetParam());
    ASSERT_EQ(first.fatal, "");
    const MovingRun second = encode_moving(GetParam());
    ASSERT_EQ(second.fatal, "");
    expect_same_run(first.files, second.files);
}

// Where the scene puts the content of a picture's field in a reference: the
// vector a macroblock of the panning part should carry.
class PanExpectation {
public:
    PanExpectation(const Configuration& c, const CodedPicture& p, int32_t field_pictures, int32_t own_parity)
        : c_(c), p_(p), field_pictures_(field_pictures), own_parity_(own_parity)
    {
    }

    // Whether direction s (0 forward, 1 backward) of the macroblock carries
    // the vectors the pan gives, for every vector its motion type uses.
    bool follows(const MacroblockInfo& mb, int32_t s) const
    {
        const auto& mv = mb.motion_vectors;
        const auto& sel = mb.motion_vertical_field_select;
        if (!field_pictures_) {
            if (mb.motion_type != MC_FIELD)  // frame or dual prime: the same-parity vector in frame units
                return matches(mv[0][s], reference_of(s, 0), 0, 0, 2);
            return matches(mv[0][s], reference_of(s, sel[0][s]), 0, sel[0][s], 2) &&
                   matches(mv[1][s], reference_of(s, sel[1][s]), 1, sel[1][s], 2);
        }
        if (mb.motion_type == MC_DMV)
            return matches(mv[0][s], reference_of(s, own_parity_), own_parity_, own_parity_, 1);
        const bool halves = mb.motion_type == MC_16X8;
        return matches(mv[0][s], reference_of(s, sel[0][s]), own_parity_, sel[0][s], 1) &&
               (!halves || matches(mv[1][s], reference_of(s, sel[1][s]), own_parity_, sel[1][s], 1));
    }

private:
    // The display index of the frame a vector of direction s reads from a
    // field of parity SELECT: the second field of a P or I frame reads the
    // opposite field of its own frame.
    int32_t reference_of(int32_t s, int32_t select) const
    {
        if (field_pictures_ && s == 0 && p_.frame_type != B_TYPE && select != own_parity_)
            return p_.display_index;
        return s == 0 ? p_.forward_reference : p_.backward_reference;
    }

    // The scene time of the field of PARITY (0 top, 1 bottom) of frame F.
    int32_t time_of(int32_t f, int32_t parity) const
    {
        if (!interlaced_source(c_))
            return f;
        const int32_t first = *c_.interlaced_top_field_first == 1 ? 0 : 1;
        return 2 * f + (parity == first ? 0 : 1);
    }

    // The noise of the pictures may move the half-sample refinement off the
    // true position by one half sample, which is TOLERANCE in VALUE's units.
    static bool near(int32_t value, int32_t expected, int32_t tolerance)
    {
        return std::abs(value - expected) <= tolerance;
    }

    // VECTOR (half samples) takes field PARITY of this picture to field
    // SELECT of frame REFERENCE, with vertical values counted in field lines
    // times VERTICAL_SCALE (2 for frame units).
    bool matches(const int32_t (&vector)[2], int32_t reference, int32_t parity, int32_t select,
                 int32_t vertical_scale) const
    {
        const int32_t dt = time_of(reference, select) - time_of(p_.display_index, parity);
        return near(vector[0], 2 * c_.pan.x * dt, 1) &&
               near(vector[1], vertical_scale * (c_.pan.y * dt + parity - select), vertical_scale);
    }

    const Configuration& c_;
    const CodedPicture& p_;
    int32_t field_pictures_;
    int32_t own_parity_;
};

// Whether the macroblock is predicted with the vectors the pan gives.
bool follows_pan(const MacroblockInfo& mb, const PanExpectation& pan)
{
    if (!(mb.macroblock_type & (MB_FORWARD | MB_BACKWARD)))
        return false;
    return (!(mb.macroblock_type & MB_FORWARD) || pan.follows(mb, 0)) &&
           (!(mb.macroblock_type & MB_BACKWARD) || pan.follows(mb, 1));
}

TEST_P(MovingPictures, VectorsFollowThePan)
{
    const Configuration& c = GetParam();
    const MovingRun run = encode_moving(c);
    ASSERT_EQ(run.fatal, "");

    int total = 0;
    int following = 0;
    int dual_prime = 0;
    for (const CodedPicture& p : run.coded) {
        const bool field_picture = p.picture_structure != FRAME_PICTURE;
        // An I frame picture has no vectors; the second field of an I frame is a P field.
        if (!field_picture && p.frame_type == I_TYPE)
            continue;
        const PanExpectation pan(c, p, field_picture, p.picture_structure == BOTTOM_FIELD ? 1 : 0);
        const int32_t row_lines = field_picture ? 32 : 16;  // frame lines per macroblock row
        // Macroblocks whose area and references lie well inside the panning part.
        for (int32_t row = 1; (row + 1) * row_lines + 16 <= scene_pan_height(c.layout.height); ++row) {
            for (int32_t col = 1; 16 * (col + 2) <= c.layout.width; ++col) {
                const MacroblockInfo& mb = p.macroblocks[static_cast<size_t>(row * p.mb_width + col)];
                ++total;
                following += follows_pan(mb, pan) ? 1 : 0;
                dual_prime += mb.motion_type == MC_DMV && (mb.macroblock_type & MB_FORWARD) ? 1 : 0;
            }
        }
    }
    ASSERT_GT(total, 0);
    EXPECT_GE(following * 10, total * 9) << following << " of " << total;
    if (c.dual_prime) {
        EXPECT_GT(dual_prime, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MovingPictures, testing::ValuesIn(configurations), name_of);

}  // namespace
