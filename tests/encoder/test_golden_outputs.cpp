// The encoder's output is a contract: for each case of this table the stream,
// the statistics file and the reconstruction files must keep exactly the bytes
// they have, pinned here by their MD5. A change that moves one of these
// values changes what users get; it is a bug, not a new golden value.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/input/frame_input.h"
#include "encoder/config/parameters.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/md5.h"
#include "tests/support/moving_scene.h"
#include "tests/support/parameter_file.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

// The macro has to be defined by the build; the cases that name a program parameter file, such as
// pal.par, read it from this folder.
const std::filesystem::path bin_dir = INSIGNIO_BIN_DIR;

using Change = std::function<void(ParameterFileText&)>;

// One row of the table: what to encode and the three digests expected. When a program parameter
// file is named, it is used unchanged, so the layout and frame count given here must agree with
// it.
struct GoldenCase {
    const char* name;
    // A parameter file of the program folder, or "" for one built from the
    // test defaults, sized to the layout, with CHANGE applied.
    const char* program_parameter_file;
    // Applied only when the parameter file is built from the defaults; rows with a program file
    // never call it.
    Change change;
    // encode uses only the width and height. The chroma format of the stream comes from the
    // parameter file, so a row for 4:2:2 or 4:4:4 has to set chroma_format in its change.
    PictureLayout layout;
    // Sets frame_count in a built parameter file, and also how many pictures are written and how
    // many reconstructions enter the digest.
    int frames;
    // Handed to the encoder as an argument of the run, not written into the parameter file.
    double bit_rate;
    // Each frame its own picture of a moving scene instead of one test card.
    bool moving;
    const char* stream_md5;
    const char* stats_md5;
    const char* recon_md5;  // every frame's .Y, .U and .V in display order
};

// Google Test finds this overload by argument-dependent lookup and prints the name of a case
// instead of its raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

void keep_defaults(ParameterFileText&) {}

ParameterFileText& with_b_pictures(ParameterFileText& t)
{
    // With M 3 there are two B pictures between reference pictures. The number of motion lines
    // follows from M: one for P and two, forward and backward, for each B picture, so five here.
    // Changing M means changing the lines too.
    return t.set("N", 6).set("M", 3).set_motion_lines({"2 2 11 11", "1 1 7 7", "1 1 7 7", "1 1 7 7", "1 1 7 7"});
}

ParameterFileText& only_p_pictures(ParameterFileText& t)
{
    // M 1 leaves no B pictures, so the single motion line for P is enough.
    return t.set("N", 15).set("M", 1).set_motion_lines({"2 2 11 11"});
}

ParameterFileText& interlaced(ParameterFileText& t, int top_field_first, int field_pictures)
{
    // Both progressive flags go off together, because MPEG-2 requires progressive frames in a
    // progressive sequence. The three zeros, one for each picture type, permit field prediction
    // and field DCT. Returning the text lets a row chain further settings.
    return t.set("progressive_sequence", 0)
        .set("progressive_frame", 0)
        .set("frame_pred_frame_dct_tab", "0 0 0")
        .set("top_field_first", top_field_first)
        .set("field_pictures", field_pictures);
}

std::vector<uint8_t> concatenated(const std::vector<std::filesystem::path>& files)
{
    std::vector<uint8_t> all;
    for (const std::filesystem::path& file : files) {
        // The digest depends on the order of the files, so callers must pass them in the order in
        // which the golden value was taken.
        const std::vector<uint8_t> bytes = read_file_bytes(file);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

struct Digests {
    std::string stream;
    std::string stats;
    std::string recon;
};

// How the frames reach the encoder: from a frame source, or (one still
// picture) by the input name, which lets the encoder prepare the picture once.
enum class Input { frame_source, picture_name };

// Writes the parameter file and the pictures into dir, runs the encoder once by the chosen route
// and returns the digests of what it left there. The two routes differ only in how pictures
// arrive, so they can be held to the same golden values.
Digests encode(const GoldenCase& c, const TempDir& dir, Input input)
{
    std::filesystem::path parameter_file = bin_dir / c.program_parameter_file;
    if (std::string(c.program_parameter_file).empty()) {
        ParameterFileText text;
        // The sizes are set before the change is applied, so that a row can still override them.
        // The text is written to disk only after both.
        text.set("frame_count", c.frames)
            .set("horizontal_size", c.layout.width)
            .set("vertical_size", c.layout.height)
            .set("display_horizontal_size", c.layout.width)
            .set("display_vertical_size", c.layout.height);
        c.change(text);
        parameter_file = dir.file("test.par");
        text.write(parameter_file);
    }
    for (int f = 0; f < c.frames; ++f) {
        // A still case writes the same test card for every frame, although only scene0 is read
        // back. A moving case gets a different picture for each frame number.
        const std::vector<Rgb> picture = c.moving ? moving_scene(c.layout.width, c.layout.height, f)
                                                  : test_card(c.layout.width, c.layout.height);
        write_file_bytes(dir.file("scene" + std::to_string(f) + ".ppm"),
                         make_ppm(c.layout.width, c.layout.height, picture));
    }
    const std::string folder = dir.path().string() + "/";
    // The encoder calls this whenever it needs frame f. The name has no suffix because read_frame
    // adds it, and a still case maps every frame to scene0. The lambda refers to locals by
    // reference, so it must not outlive this function.
    const FrameSource frames = [&](EncoderState& s, int32_t f, FrameStore& store) {
        read_frame(s, folder + "scene" + std::to_string(c.moving ? f : 0), store);
    };
    // Captures keep the encoder's reports out of the test output. Google Test allows one capture
    // of each stream at a time, so both have to be closed before the next run starts.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    if (input == Input::picture_name)
        run_encoder(parameter_file.string(), dir.file("out.m2v").string(), "scene0", c.bit_rate, dir.path().string());
    else
        run_encoder_on_frames(parameter_file.string(), dir.file("out.m2v").string(), "scene", c.bit_rate,
                              dir.path().string(), frames);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    // Three files per frame in the order Y, U, V: two frames give q0.Y, q0.U, q0.V, q1.Y, q1.U,
    // q1.V. This order is part of the golden value.
    std::vector<std::filesystem::path> recon_files;
    for (int f = 0; f < c.frames; ++f)
        for (const char* suffix : {".Y", ".U", ".V"})
            recon_files.push_back(dir.file("q" + std::to_string(f) + suffix));
    return {md5_hex(read_file_bytes(dir.file("out.m2v"))), md5_hex(read_file_bytes(dir.file("stat.out"))),
            md5_hex(concatenated(recon_files))};
}

class GoldenOutputs : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenOutputs, StreamStatisticsAndReconstructionKeepTheirBytes)
{
    const GoldenCase& c = GetParam();
    for (const Input input : {Input::frame_source, Input::picture_name}) {
        // The picture name route encodes one still picture, so a moving scene can go only through
        // the frame source. Still cases run twice against the same digests, which shows that
        // preparing the picture once changes no byte.
        if (input == Input::picture_name && c.moving)
            continue;
        // Each run gets an empty folder, so output of the first run cannot be mistaken for that of
        // the second.
        TempDir dir;
        const Digests d = encode(c, dir, input);
        const char* how = input == Input::picture_name ? " by picture name" : " from a frame source";
        // These are EXPECT checks so that one run reports all three results: which of them differ
        // helps to locate a change.
        EXPECT_EQ(d.stream, c.stream_md5) << "stream of " << c.name << how;
        EXPECT_EQ(d.stats, c.stats_md5) << "statistics of " << c.name << how;
        EXPECT_EQ(d.recon, c.recon_md5) << "reconstruction of " << c.name << how;
    }
}

// Defined before the table because the table copies these layouts, and objects in one source file
// are initialised in order of definition.
const PictureLayout pal{720, 576, 1};
const PictureLayout ntsc{720, 480, 1};
const PictureLayout qcif{176, 144, 1};

// clang-format off
const GoldenCase golden_cases[] = {
    {"palFirstAttempt", "pal.par", keep_defaults, pal, 1, 6118400.0, false,
     "bbb6b626568761ee6cb1f9a8ec9f7b5d",
     "03f9c56056710a72d8e975bdcc0c6b4d",
     "dd52c1e867109f0cded3d54b95cfefac"},
    {"palMiddleRate", "pal.par", keep_defaults, pal, 1, 3251200.0, false,
     "c566c48fe25d841cb8266cfd4981ae68",
     "3bc7df6221c018ede3af130275c428a8",
     "a87cc86dc337de7b9060f1e97a25f594"},
    {"palLowRate", "pal.par", keep_defaults, pal, 1, 409600.0, false,
     "fdbb6529220d61311f7f634c3a8b07b8",
     "6b47f9a8d3c3fd3188891a7079ee5313",
     "e62ad28b4e8ae6351e82d8d0031fc0e6"},
    {"ntscFirstAttempt", "ntsc.par", keep_defaults, ntsc, 1, 7341600.0, false,
     "72a8b84865ccfd3394a21439a1e495ed",
     "05883680cb15530e4e58093a9cacdc63",
     "26e1d1957b4922ca87c7a3ac0a984908"},
    {"ntscLowRate", "ntsc.par", keep_defaults, ntsc, 1, 1425600.0, false,
     "12b5507825dc216b6083bf449632c112",
     "f19b56e5d81ccb1773e3a806c32f4e7c",
     "45389d1b55d49208300a8be64b45782d"},
    {"mpeg1", "", [](ParameterFileText& t) { t.set("is_mpeg1", 1); }, qcif, 1, 2000000.0, false,
     "92c4013bac59eb0824688544c4f32d7d",
     "beaf99788ceca0465147487da55e0ed2",
     "990e84ab70c01420146d098631a69120"},
    {"chroma422", "", [](ParameterFileText& t) { t.set("chroma_format", 2).set("profile", 1); },
     {176, 144, 2}, 1, 2000000.0, false,
     "0c943e9f9ac871621d9489fbeb02f5c7",
     "a6283071fc92ee4f40316f7ec7f3e49d",
     "3781836b2a25cf6fbec6f71575caea62"},
    {"chroma444", "", [](ParameterFileText& t) { t.set("chroma_format", 3).set("profile", 9).set("level", 0); },
     {176, 144, 3}, 1, 3000000.0, false,
     "5913cdf35fe5781c52c0f78d20e2219e",
     "1572473965f9ae5801956c64769f32be",
     "e081938572e2b918c893b5a2a93576e0"},
    {"nonLinearQuantiser", "", [](ParameterFileText& t) { t.set("qscale_tab", "1 1 1"); }, qcif, 1, 150000.0, false,
     "32270819997dacba9f8c1ba2b042b305",
     "b43455e034ca490df7a566464c815e50",
     "d0f7f8e6faf44cf8c37bd11552fa60b8"},
    {"intraVlcTableOne", "", [](ParameterFileText& t) { t.set("intravlc_tab", "1 1 1"); }, qcif, 1, 2000000.0, false,
     "f79f22f7a221daed5ba84ff8412be01d",
     "fb7630eebbb3fd724cddb33f1923f1a5",
     "f81cb8b5a36d74e45db3230713f7a02c"},
    {"alternateScan", "", [](ParameterFileText& t) { t.set("altscan_tab", "1 1 1"); }, qcif, 1, 2000000.0, false,
     "1ce6529152e3a842caca46ab3098d151",
     "43b114eb856c505d213d44cb5d42497f",
     "ff7d8fd6751de90ff5b7bd930f727307"},
    {"givenRateControlStart", "",
     [](ParameterFileText& t) {
         // The average activity is passed as text to keep its decimal point, while the other
         // values are integers. This row encodes two frames, unlike the other still rows.
         t.set("r", 300000).set("avg_act", "250.0").set("Xi", 900000).set("d0i", 90000).set("intra_dc_precision", 1);
     },
     qcif, 2, 1000000.0, false,
     "b6aaaf039637b896e3fd6ff4f887ca43",
     "24f98abd6590b0e77bb900337c90a3ae",
     "2034c84238ecda540519a05d06d2e14a"},
    {"sizeNotMultipleOf16", "", keep_defaults, {170, 134, 1}, 1, 2000000.0, false,
     "915370caa8798f60821a96d34ce03bcc",
     "a3a657d77c1b3bcf0adeed1dda580ddc",
     "fa4cfbc58857f577f38fd2f88afbe90f"},
    {"pAndBPictures", "", [](ParameterFileText& t) { with_b_pictures(t); }, qcif, 7, 2000000.0, true,
     "607f05c02a04bbc6cf357868c472d1b9",
     "fb3bfd2b274c175c5503e995be154685",
     "27e3a10b50117aea467e1ec1b0902b48"},
    {"mpeg1PAndBPictures", "", [](ParameterFileText& t) { with_b_pictures(t).set("is_mpeg1", 1); }, qcif, 7,
     2000000.0, true,
     "6d01ce80f34391f944d328db36f62b9f",
     "dd9498759c67f7f79e7811299f0eb2af",
     "ade5ce6de98b02440a2c35f2889b4d4d"},
    {"fieldPictures", "", [](ParameterFileText& t) { interlaced(with_b_pictures(t), 1, 1); }, qcif, 7, 2000000.0,
     true,
     "45097d0ba8732e34cc67c1e1e37aad57",
     "c5fbd50e72bb4f6ad4336db498de9c0c",
     "9465b494365fd2b98713a9632486c41c"},
    {"interlacedFramePictures", "", [](ParameterFileText& t) { interlaced(with_b_pictures(t), 0, 0); }, qcif, 7,
     2000000.0, true,
     "c455c842c89de42901b8e6738f9b15c5",
     "6c894af787881580a5b011d27de51527",
     "5b0f3f87bf66c640ef1194724a202343"},
    {"dualPrime", "", [](ParameterFileText& t) { interlaced(only_p_pictures(t), 1, 0); }, qcif, 4, 2000000.0, true,
     "e1790d25f7fcda3d4e472d465242ec7d",
     "4421c8aaacd041af2f4adb7facce3870",
     "56a87f7f882e5f5fe165d8c79710ab32"},
    {"chroma444FieldPicturesNonLinearVlcOneAlternateScan", "",
     [](ParameterFileText& t) {
         // Combines field pictures with 4:4:4 and the three tables that other rows switch one at a
         // time, so that their interplay is pinned too. The helpers and the settings after them
         // use different keys and do not overwrite each other.
         interlaced(with_b_pictures(t), 1, 1)
             .set("chroma_format", 3).set("profile", 9).set("level", 0)
             .set("qscale_tab", "1 1 1").set("intravlc_tab", "1 1 1").set("altscan_tab", "1 1 1");
     },
     qcif, 7, 3000000.0, true,
     "eff6e08d1532a1a8767c25b6a3f06930",
     "113f7a172024adf30721d04f2f2553af",
     "2b4f7567a28a71109a4eb13671dd8899"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, GoldenOutputs, testing::ValuesIn(golden_cases),
                         [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

TEST(Md5, KnownDigests)
{
    // The golden values are only as good as this digest, so it is checked against well-known
    // results. The empty input consists of padding alone.
    EXPECT_EQ(md5_hex({}), "d41d8cd98f00b204e9800998ecf8427e");
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    // With 43 bytes the text and its padding fit into a single 64-byte block.
    EXPECT_EQ(md5_hex(std::vector<uint8_t>(fox.begin(), fox.end())), "9e107d9d372bb6826bd81d3542a419d6");
    // A million bytes are exactly 15625 blocks of 64, so the padding needs a block of its own, and
    // the length in bits no longer fits into two bytes.
    EXPECT_EQ(md5_hex(std::vector<uint8_t>(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
