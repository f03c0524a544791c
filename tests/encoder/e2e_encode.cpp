// insignio-encode on generated pictures for a table of parameter variants:
// every stream decodes with ffmpeg -xerror to frames within 50 dB of the
// encoder's own reconstruction files, and a second run gives the same bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/decode_check.h"
#include "tests/support/parameter_file.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

// INSIGNIO_BIN_DIR must come from the build. Both the encoder and the parameter files named in the
// table are looked up in this folder.
const std::filesystem::path bin_dir = INSIGNIO_BIN_DIR;

// One row of the table. Rows are filled by position, so a new field belongs at the end with a
// default, as picture has, or every row must change.
struct Variant {
    // Also becomes the test's name suffix, so it must be unique and hold only letters and digits,
    // which is why the names are camel case.
    const char* name;
    // A parameter file of the program folder, or "" for one built from the defaults with CHANGE.
    const char* program_parameter_file;
    // Ignored when program_parameter_file names a file. It must hold a callable, because calling
    // an empty std::function throws.
    std::function<void(ParameterFileText&)> change;
    // Width, height and chroma format, the last being 1, 2 or 3. The size is copied into a built
    // parameter file but the chroma format is not, so a row that sets chroma_format must give the
    // same number here.
    PictureLayout layout;
    // Written as frame_count into a built file only. For a file of the program folder it must
    // match what that file encodes, since this many reconstructions are read back.
    int frames;
    double bit_rate;
    std::function<std::vector<Rgb>(int, int)> picture = test_card;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Variant. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.name;
}

void keep_defaults(ParameterFileText&) {}

// Sets the picture size lines of the parameter file.
std::function<void(ParameterFileText&)> sized(int width, int height,
                                              const std::function<void(ParameterFileText&)>& change = keep_defaults)
{
    // Captures by value, which copies the function behind the change reference too. The result can
    // therefore outlive a temporary passed as change.
    return [=](ParameterFileText& t) {
        t.set("horizontal_size", width)
            .set("vertical_size", height)
            .set("display_horizontal_size", width)
            .set("display_vertical_size", height);
        // Runs last, so a variant can override the sizes set above.
        change(t);
    };
}

// After a failed run only program is filled and the other members stay empty, so check the exit
// code first.
struct EncodeRun {
    ProgramResult program;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> stats;
    std::vector<PlanarFrame> reconstructions;
};

// Encodes in a fresh folder that is also the working folder, so the relative
// statistics and reconstruction names of the parameter files land there.
EncodeRun encode(const Variant& v)
{
    TempDir dir;
    // One picture is written whatever the number of frames. The command line below names it as
    // "card", without the extension.
    write_file_bytes(dir.file("card.ppm"), make_ppm(v.layout.width, v.layout.height,
                                                    v.picture(v.layout.width, v.layout.height)));
    // With an empty name this is just the folder, and the branch below replaces it.
    std::filesystem::path parameter_file = bin_dir / v.program_parameter_file;
    if (std::string(v.program_parameter_file).empty()) {
        ParameterFileText text;
        text.set("frame_count", v.frames);
        sized(v.layout.width, v.layout.height, v.change)(text);
        parameter_file = dir.file("test.par");
        text.write(parameter_file);
    }
    EncodeRun run;
    run.program = run_program(bin_dir / "insignio-encode",
                              {parameter_file.string(), "out.m2v", "card", std::to_string(v.bit_rate)}, dir.path());
    // The output files may not exist after a failure, so nothing is read and the caller reports
    // the exit code.
    if (run.program.exit_code != 0)
        return run;
    run.stream = read_file_bytes(dir.file("out.m2v"));
    run.stats = read_file_bytes(dir.file("stat.out"));
    // Reconstructions are numbered from zero: three frames are read from q0, q1 and q2.
    for (int k = 0; k < v.frames; ++k)
        run.reconstructions.push_back(read_reconstruction(dir.file("q" + std::to_string(k)), v.layout));
    // The decoder reads the stream where the encoder left it.
    expect_decodes_to_reconstructions(dir.file("out.m2v"), v.layout, run.reconstructions, 50.0);
    return run;
}

class EncodeVariant : public testing::TestWithParam<Variant> {};

TEST_P(EncodeVariant, DecodesToTheReconstructionAndRepeatsByteForByte)
{
    const EncodeRun first = encode(GetParam());
    ASSERT_EQ(first.program.exit_code, 0) << first.program.err;
    // Keeps two empty or nearly empty streams from passing as equal.
    EXPECT_GT(first.stream.size(), 100u);
    const EncodeRun second = encode(GetParam());
    ASSERT_EQ(second.program.exit_code, 0) << second.program.err;
    EXPECT_EQ(first.stream, second.stream);
    EXPECT_EQ(first.stats, second.stats);
    // Has to stop the test on a mismatch, because the loop indexes the second run by the size of
    // the first.
    ASSERT_EQ(first.reconstructions.size(), second.reconstructions.size());
    for (size_t k = 0; k < first.reconstructions.size(); ++k)
        EXPECT_EQ(first.reconstructions[k].planes, second.reconstructions[k].planes) << "frame " << k;
}

// The sizeNotMultipleOf16 row needs padding in both directions: 170x134 takes 11 by 9 macroblocks,
// which is 176x144 coded. The last argument replaces GoogleTest's numeric suffixes with the row
// names.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeVariant,
    testing::Values(
        Variant{"pal", "pal.par", keep_defaults, {720, 576, 1}, 1, 6118400.0},
        Variant{"ntsc", "ntsc.par", keep_defaults, {720, 480, 1}, 1, 7341600.0},
        Variant{"mpeg1", "", [](ParameterFileText& t) { t.set("is_mpeg1", 1); }, {176, 144, 1}, 1, 2000000.0},
        Variant{"chroma422", "", [](ParameterFileText& t) { t.set("chroma_format", 2).set("profile", 1); },
                {176, 144, 2}, 1, 2000000.0},
        // 4:4:4 belongs to no defined profile, so the file uses a reserved one.
        Variant{"chroma444", "",
                [](ParameterFileText& t) { t.set("chroma_format", 3).set("profile", 9).set("level", 0); },
                {176, 144, 3}, 1, 3000000.0},
        Variant{"nonLinearQuantiser", "", [](ParameterFileText& t) { t.set("qscale_tab", "1 1 1"); }, {176, 144, 1},
                1, 2000000.0},
        Variant{"nonLinearQuantiserLowRate", "", [](ParameterFileText& t) { t.set("qscale_tab", "1 1 1"); },
                {176, 144, 1}, 1, 150000.0},
        Variant{"intraVlcFormat", "", [](ParameterFileText& t) { t.set("intravlc_tab", "1 1 1"); }, {176, 144, 1}, 1,
                2000000.0},
        Variant{"alternateScan", "", [](ParameterFileText& t) { t.set("altscan_tab", "1 1 1"); }, {176, 144, 1}, 1,
                2000000.0},
        Variant{"dcPrecision10Bits", "", [](ParameterFileText& t) { t.set("intra_dc_precision", 2); },
                {176, 144, 1}, 1, 2000000.0},
        Variant{"highRateEscapes", "",
                [](ParameterFileText& t) { t.set("intravlc_tab", "1 1 1").set("qscale_tab", "1 1 1"); },
                {176, 144, 1}, 1, 40000000.0},
        Variant{"interlacedFieldAndFrameDct", "",
                [](ParameterFileText& t) {
                    // MPEG-2 ties these together: a progressive sequence allows only progressive
                    // frames, and those require frame_pred_frame_dct to be 1. All must be cleared
                    // before a macroblock can choose between field and frame DCT.
                    t.set("progressive_sequence", 0)
                        .set("progressive_frame", 0)
                        .set("frame_pred_frame_dct_tab", "0 0 0")
                        .set("top_field_first", 1);
                },
                {176, 144, 1}, 1, 2000000.0, comb_and_stripes},
        Variant{"severalIntraFrames", "", keep_defaults, {176, 144, 1}, 3, 2000000.0},
        Variant{"sizeNotMultipleOf16", "", keep_defaults, {170, 134, 1}, 1, 2000000.0}),
    [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

TEST(EncodeCommand, AFatalErrorExitsWithOne)
{
    TempDir dir;
    const ProgramResult run =
        run_program(bin_dir / "insignio-encode", {dir.file("absent.par").string(), "out.m2v", "card", "1000000"},
                    dir.path());
    EXPECT_EQ(run.exit_code, 1);
    // Compares the whole error output, so an additional line would fail too.
    EXPECT_EQ(run.err, "Couldn't open parameter file " + dir.file("absent.par").string() + "\n");
}

TEST(EncodeCommand, AWrongCommandLineIsOneLineAndAHint)
{
    const std::string words = "insignio-encode: takes four words, PARFILE OUTPUT INPUT BITRATE\n";
    const std::string number = "insignio-encode: BITRATE must be a number\n";
    // The signed cases cover a plus that is skipped before parsing: what follows must still be a
    // number without a second sign. The test creates no a.par, so the bit rate has to be rejected
    // before the parameter file is opened.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, words},
        {{"a.par", "out.m2v", "card"}, words},
        {{"a.par", "out.m2v", "card", "fast"}, number},
        {{"a.par", "out.m2v", "card", "5e6 "}, number},
        {{"a.par", "out.m2v", "card", "+"}, number},
        {{"a.par", "out.m2v", "card", "++5e6"}, number},
        {{"a.par", "out.m2v", "card", "+-5e6"}, number},
    };
    for (const auto& [args, line] : cases) {
        const ProgramResult run = run_program(bin_dir / "insignio-encode", args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, line + "Try 'insignio-encode --help' for more information.\n");
    }
}

// A bit rate written with a plus sign, as the parameter file's may be, is
// the same number: the same stream, which ffmpeg decodes.
TEST(EncodeCommand, ALeadingPlusSignIsTheBitRatesOwn)
{
    std::vector<std::vector<uint8_t>> streams;
    for (const std::string word : {"1000000", "+1000000", "+1e6"}) {
        TempDir dir;
        write_file_bytes(dir.file("card.ppm"), make_ppm(176, 144, test_card(176, 144)));
        // Written with no changes, so the defaults themselves must describe the one 176x144 frame
        // expected below.
        ParameterFileText().write(dir.file("test.par"));
        const ProgramResult run =
            run_program(bin_dir / "insignio-encode", {"test.par", "out.m2v", "card", word}, dir.path());
        // Leaves the test on failure, so the comparisons after the loop are reached only with
        // three streams stored.
        ASSERT_EQ(run.exit_code, 0) << word << ": " << run.err;
        const DecodeResult decoded = decode_with_ffmpeg(dir.file("out.m2v"), {176, 144, 1});
        EXPECT_EQ(decoded.exit_code, 0) << word << ": " << decoded.errors;
        EXPECT_EQ(decoded.frames.size(), 1u) << word;
        streams.push_back(read_file_bytes(dir.file("out.m2v")));
    }
    // Index 0 is the stream of the unsigned word, the reference for both others.
    EXPECT_EQ(streams[1], streams[0]);
    EXPECT_EQ(streams[2], streams[0]);
}

TEST(EncodeCommand, HelpPrintsTheUsageWithTheInputForms)
{
    for (const std::string word : {"--help", "-h"}) {
        const ProgramResult run = run_program(bin_dir / "insignio-encode", {word});
        EXPECT_EQ(run.exit_code, 0) << word;
        // Requested help belongs on standard output with exit code 0, unlike the usage errors
        // above, which go to the error output with 2.
        EXPECT_EQ(run.err, "") << word;
        EXPECT_TRUE(run.out.starts_with("usage: insignio-encode PARFILE OUTPUT INPUT BITRATE\n")) << run.out;
        EXPECT_NE(run.out.find("INPUT is the name of a PPM picture without its .ppm"), std::string::npos);
        EXPECT_NE(run.out.find("INPUT.Y, INPUT.U and INPUT.V"), std::string::npos);
        EXPECT_NE(run.out.find("INPUT.yuv"), std::string::npos);
    }
}

}  // namespace
