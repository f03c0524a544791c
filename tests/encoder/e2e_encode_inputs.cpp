// insignio-encode refuses what it must not read or write: a bit rate the
// sequence header cannot carry, and a pipe, folder or device named as the
// parameter file, a quantiser matrix file or a source picture. Each refusal
// exits with 1 and its message, never blocks (every run has a time limit, so
// a program waiting for a pipe's writer fails the test instead of hanging it)
// and leaves no output file behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/parameter_file.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path bin_dir = INSIGNIO_BIN_DIR;
constexpr const char* timeout_program = "/usr/bin/timeout";
// Far longer than a refusal takes on a loaded machine; a blocked run is
// stopped after it, and timeout's own exit code 124 fails the test.
constexpr const char* run_time_limit = "60";

// Runs insignio-encode PARFILE out.m2v card BITRATE inside DIR, under a time limit.
ProgramResult encode_in(const TempDir& dir, const std::string& parameter_file, const std::string& bit_rate)
{
    return run_program(timeout_program,
                       {run_time_limit, (bin_dir / "insignio-encode").string(), parameter_file, "out.m2v", "card",
                        bit_rate},
                       dir.path());
}

struct BitRateCase {
    const char* word;
    int is_mpeg1;
    const char* message;
};

TEST(EncodeCommandBitRate, OutsideTheFilesRangeIsRefusedBeforeTheOutputIsMade)
{
    for (const BitRateCase& c : {
             BitRateCase{"1e300", 0, "BITRATE must be less than 429 Gbit/s"},
             BitRateCase{"429496729201", 0, "BITRATE must be less than 429 Gbit/s"},
             BitRateCase{"1e400", 0, "BITRATE must be a finite number"},
             BitRateCase{"inf", 0, "BITRATE must be a finite number"},
             BitRateCase{"-inf", 0, "BITRATE must be a finite number"},
             BitRateCase{"nan", 0, "BITRATE must be a finite number"},
             BitRateCase{"0", 0, "BITRATE must be positive"},
             BitRateCase{"-2000000", 0, "BITRATE must be positive"},
             BitRateCase{"1e-400", 0, "BITRATE must be positive"},
             BitRateCase{"104857201", 1, "BITRATE must be less than 104 Mbit/s (MPEG-1)"},
             // Too low for the rate control to derive its reaction parameter.
             BitRateCase{"1", 0,
                         "BITRATE must be at least 6.25 bit/s: parameter file test.par (frame_rate_code 3, r 0) "
                         "derives the reaction parameter r = 2 x BITRATE / 25, which must be positive"},
         }) {
        TempDir dir;
        write_file_bytes(dir.file("card.ppm"), make_ppm(176, 144, test_card(176, 144)));
        ParameterFileText().set("is_mpeg1", c.is_mpeg1).write(dir.file("test.par"));
        const ProgramResult run = encode_in(dir, "test.par", c.word);
        EXPECT_EQ(run.exit_code, 1) << c.word;
        EXPECT_EQ(run.err, std::string(c.message) + "\n") << c.word;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.m2v"))) << c.word;
        EXPECT_FALSE(std::filesystem::exists(dir.file("stat.out"))) << c.word;
    }
}

TEST(EncodeCommandBitRate, TheLimitsThemselvesAreAccepted)
{
    for (const BitRateCase& c :
         {BitRateCase{"104857200", 1, ""}, BitRateCase{"429496729200", 0, ""}, BitRateCase{"6.25", 0, ""}}) {
        TempDir dir;
        write_file_bytes(dir.file("card.ppm"), make_ppm(176, 144, test_card(176, 144)));
        ParameterFileText().set("is_mpeg1", c.is_mpeg1).write(dir.file("test.par"));
        const ProgramResult run = encode_in(dir, "test.par", c.word);
        EXPECT_EQ(run.exit_code, 0) << c.word << ": " << run.err;
        const DecodeResult decoded = decode_with_ffmpeg(dir.file("out.m2v"), {176, 144, 1});
        EXPECT_EQ(decoded.exit_code, 0) << c.word << ": " << decoded.errors;
        EXPECT_EQ(decoded.frames.size(), 1u) << c.word;
    }
}

void keep_defaults(ParameterFileText&) {}

// The names in DIR, sorted.
std::vector<std::string> names_in(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct FailedRunCase {
    const char* what;
    std::function<void(const TempDir&, ParameterFileText&)> spoil;
};

// A run that stops on a fatal error after the output was made (a missing
// picture, a statistics or reconstruction file that cannot be made or
// written whole, as on a full disk) leaves an earlier file of the output's
// name as it was, and no part of a stream beside it (the statistics written
// until then stay, as after any fatal error).
TEST(EncodeCommandOutput, AFailedRunLeavesAnEarlierOutputAsItWas)
{
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r', 0, 1};
    for (const FailedRunCase& c : {
             FailedRunCase{"missing picture",
                           [](const TempDir& dir, ParameterFileText&) { std::filesystem::remove(dir.file("card.ppm")); }},
             FailedRunCase{"statistics file a folder",
                           [](const TempDir& dir, ParameterFileText&) { std::filesystem::create_directory(dir.file("stat.out")); }},
             FailedRunCase{"reconstruction in a missing folder",
                           [](const TempDir&, ParameterFileText& t) { t.set("recon_name_pattern", "missing/q%d"); }},
             FailedRunCase{"statistics file on a full disk",
                           [](const TempDir& dir, ParameterFileText& t) {
                               std::filesystem::create_symlink("/dev/full", dir.file("stat.out"));
                               t.set("recon_name_pattern", "-");
                           }},
             FailedRunCase{"reconstruction file on a full disk",
                           [](const TempDir& dir, ParameterFileText&) {
                               std::filesystem::create_symlink("/dev/full", dir.file("q0.Y"));
                           }},
         }) {
        TempDir dir;
        write_file_bytes(dir.file("card.ppm"), make_ppm(176, 144, test_card(176, 144)));
        write_file_bytes(dir.file("out.m2v"), earlier);
        ParameterFileText text;
        c.spoil(dir, text);
        text.write(dir.file("test.par"));
        std::vector<std::string> before = names_in(dir);
        const ProgramResult run = encode_in(dir, "test.par", "1000000");
        EXPECT_EQ(run.exit_code, 1) << c.what << ": " << run.err;
        EXPECT_EQ(read_file_bytes(dir.file("out.m2v")), earlier) << c.what;
        std::vector<std::string> after = names_in(dir);
        std::erase(after, "stat.out");
        std::erase(before, "stat.out");
        EXPECT_EQ(after, before) << c.what;
    }
}

struct OutputCase {
    const char* output;
    std::function<void(ParameterFileText&)> change;
    const char* file;  // the file the output would replace; nullptr: none
    bool made_by_run = false;  // FILE does not exist before the run, which would make it
};

// The files the runs below may read: a 176 x 144 test card as card.ppm and
// as planes card.Y, card.U and card.V, a flat matrix intra.txt, and link.ppm,
// a symbolic link to the card.
void write_files_a_run_reads(const TempDir& dir)
{
    write_file_bytes(dir.file("card.ppm"), make_ppm(176, 144, test_card(176, 144)));
    for (const char* plane : {"card.Y", "card.U", "card.V"})
        write_file_bytes(dir.file(plane), std::vector<uint8_t>(176 * 144, 128));
    std::string matrix;
    for (int i = 0; i < 64; ++i)
        matrix += "16\n";
    write_file_bytes(dir.file("intra.txt"), matrix);
    std::filesystem::create_symlink("card.ppm", dir.file("link.ppm"));
}

void two_frames_from_five(ParameterFileText& t)
{
    t.set("frame_count", 2).set("first_frame_number", 5);
}

// An output that is a file the run reads or writes otherwise (the picture
// named as the output by mistake, under any name; its statistics or a
// reconstruction file, also when the run would make them) is refused before
// anything is written, and that file stays as it was (or is not made);
// another name beside them is written.
TEST(EncodeCommandOutput, ThatIsAFileOfTheRunIsRefused)
{
    for (const OutputCase& c : {
             OutputCase{"card.ppm", keep_defaults, "card.ppm"},
             OutputCase{"link.ppm", keep_defaults, "card.ppm"},
             OutputCase{"test.par", keep_defaults, "test.par"},
             OutputCase{"card.yuv", [](ParameterFileText& t) { t.set("input_format", 1); }, "card.yuv"},
             OutputCase{"card.V", [](ParameterFileText& t) { t.set("input_format", 0); }, "card.V"},
             OutputCase{"intra.txt", [](ParameterFileText& t) { t.set("intra_matrix_file", "intra.txt"); }, "intra.txt"},
             OutputCase{"stat.out", keep_defaults, "stat.out"},
             OutputCase{"stat.out", keep_defaults, "stat.out", true},
             OutputCase{"q0.Y", keep_defaults, "q0.Y", true},
             OutputCase{"./q0.V", keep_defaults, "q0.V", true},
             OutputCase{"new.m2v", keep_defaults, "q0.U", true},
             OutputCase{"q6.U", two_frames_from_five, "q6.U", true},
             OutputCase{"q0.Y", [](ParameterFileText& t) { t.set("recon_name_pattern", "-"); }, nullptr},
             OutputCase{"card.yuv", keep_defaults, nullptr},
         }) {
        SCOPED_TRACE(c.output);
        TempDir dir;
        write_files_a_run_reads(dir);
        write_file_bytes(dir.file("card.yuv"), std::vector<uint8_t>(176 * 144 * 3 / 2, 128));
        write_file_bytes(dir.file("stat.out"), std::string("earlier statistics\n"));
        std::filesystem::create_symlink("q0.U", dir.file("new.m2v"));
        if (c.made_by_run)
            std::filesystem::remove(dir.file(c.file));
        ParameterFileText text;
        c.change(text);
        text.write(dir.file("test.par"));
        const std::vector<uint8_t> before =
            c.file && !c.made_by_run ? read_file_bytes(dir.file(c.output)) : std::vector<uint8_t>{};
        const ProgramResult run = run_program(
            timeout_program, {run_time_limit, (bin_dir / "insignio-encode").string(), "test.par", c.output, "card", "1000000"},
            dir.path());
        if (!c.file) {
            EXPECT_EQ(run.exit_code, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "Output file " + std::string(c.output) + " is " + c.file + ", which this run reads or writes\n");
        if (c.made_by_run)
            EXPECT_FALSE(std::filesystem::exists(dir.file(c.file)));
        else
            EXPECT_EQ(read_file_bytes(dir.file(c.output)), before);
    }
}

struct WrittenOverReadCase {
    std::function<void(ParameterFileText&)> change;
    const char* written;  // the message's start: the file written and its field
    const char* is;       // the file it is, and why it is refused
};

// The names in DIR with their bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> files_in(const TempDir& dir)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const std::string& name : names_in(dir))
        files.emplace_back(name, read_file_bytes(dir.file(name)));
    return files;
}

// The statistics file or a reconstruction file the parameter file names that
// is a file the run reads (the picture, under any name, the parameter file,
// a matrix file, a plane of the picture), or a reconstruction file that is
// the statistics file, is refused before anything is written, naming the
// field and the file: every file stays as it was.
TEST(EncodeCommandOutput, StatisticsOrReconstructionThatIsAFileTheRunReadsIsRefused)
{
    for (const WrittenOverReadCase& c : {
             WrittenOverReadCase{[](ParameterFileText& t) { t.set("stats_file_name", "card.ppm"); },
                                 "Statistics file card.ppm (stats_file_name", "card.ppm, which this run reads"},
             WrittenOverReadCase{[](ParameterFileText& t) { t.set("stats_file_name", "link.ppm"); },
                                 "Statistics file link.ppm (stats_file_name", "card.ppm, which this run reads"},
             WrittenOverReadCase{[](ParameterFileText& t) { t.set("stats_file_name", "test.par"); },
                                 "Statistics file test.par (stats_file_name", "test.par, which this run reads"},
             WrittenOverReadCase{[](ParameterFileText& t) {
                                     t.set("stats_file_name", "intra.txt").set("intra_matrix_file", "intra.txt");
                                 },
                                 "Statistics file intra.txt (stats_file_name", "intra.txt, which this run reads"},
             WrittenOverReadCase{[](ParameterFileText& t) { t.set("input_format", 0).set("recon_name_pattern", "card"); },
                                 "Reconstruction file card.Y (recon_name_pattern", "card.Y, which this run reads"},
             WrittenOverReadCase{[](ParameterFileText& t) {
                                     t.set("input_format", 0).set("recon_name_pattern", "r%d");
                                     two_frames_from_five(t);
                                 },
                                 "Reconstruction file r6.U (recon_name_pattern", "card.U, which this run reads"},
             // Not made yet: the same name in the same folder.
             WrittenOverReadCase{[](ParameterFileText& t) { t.set("stats_file_name", "./q0.V"); },
                                 "Reconstruction file q0.V (recon_name_pattern",
                                 "the statistics file ./q0.V, which this run writes"},
             WrittenOverReadCase{[](ParameterFileText& t) { t.set("stats_file_name", "earlier.txt"); },
                                 "Reconstruction file q0.U (recon_name_pattern",
                                 "the statistics file earlier.txt, which this run writes"},
         }) {
        SCOPED_TRACE(c.written);
        TempDir dir;
        write_files_a_run_reads(dir);
        std::filesystem::create_symlink("card.U", dir.file("r6.U"));
        write_file_bytes(dir.file("earlier.txt"), std::string("earlier statistics\n"));
        std::filesystem::create_symlink("earlier.txt", dir.file("q0.U"));
        ParameterFileText text;
        c.change(text);
        text.write(dir.file("test.par"));
        const auto before = files_in(dir);
        const ProgramResult run = encode_in(dir, "test.par", "1000000");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, std::string(c.written) + " of parameter file test.par) is " + c.is + "\n");
        EXPECT_EQ(files_in(dir), before);
    }
}

// What stands at an input's name instead of a regular file.
enum class Thing { Pipe, Folder, Device };

const char* name_of(Thing thing)
{
    switch (thing) {
    case Thing::Pipe:
        return "pipe";
    case Thing::Folder:
        return "folder";
    case Thing::Device:
        return "device";
    }
    return "";
}

// Makes PATH a pipe, a folder, or a symbolic link to the character device
// /dev/zero (read without end, were it read).
void make_thing(Thing thing, const std::filesystem::path& path)
{
    switch (thing) {
    case Thing::Pipe:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        return;
    case Thing::Folder:
        std::filesystem::create_directory(path);
        return;
    case Thing::Device:
        std::filesystem::create_symlink("/dev/zero", path);
        return;
    }
}

struct InputCase {
    const char* input;
    // The file name the case replaces with a pipe, folder or device.
    const char* name;
    // Parameter file lines that make the encoder read that name.
    std::function<void(ParameterFileText&)> change;
    // The message's text before ": not a regular file".
    const char* refusal;
};

void PrintTo(const InputCase& c, std::ostream* os)
{
    *os << c.input;
}

class EncodeCommandInput : public testing::TestWithParam<InputCase> {};

TEST_P(EncodeCommandInput, ThatIsNoRegularFileIsRefusedAtOnce)
{
    const InputCase& c = GetParam();
    for (const Thing thing : {Thing::Pipe, Thing::Folder, Thing::Device}) {
        TempDir dir;
        const std::vector<Rgb> card = test_card(176, 144);
        write_file_bytes(dir.file("card.ppm"), make_ppm(176, 144, card));
        write_file_bytes(dir.file("card.yuv"), std::vector<uint8_t>(176 * 144 * 3 / 2, 128));
        for (const char* plane : {"card.Y", "card.U", "card.V"})
            write_file_bytes(dir.file(plane), std::vector<uint8_t>(176 * 144, 128));
        ParameterFileText text;
        c.change(text);
        text.write(dir.file("test.par"));
        std::filesystem::remove(dir.file(c.name));
        make_thing(thing, dir.file(c.name));

        const ProgramResult run = encode_in(dir, "test.par", "1000000");
        EXPECT_EQ(run.exit_code, 1) << name_of(thing) << ": " << run.err;
        EXPECT_NE(run.err.find(std::string(c.refusal) + " " + c.name + ": not a regular file\n"), std::string::npos)
            << name_of(thing) << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.m2v"))) << name_of(thing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodeCommandInput,
    testing::Values(
        InputCase{"parameterFile", "test.par", keep_defaults, "Couldn't open parameter file"},
        InputCase{"intraMatrix", "intra.txt", [](ParameterFileText& t) { t.set("intra_matrix_file", "intra.txt"); },
                  "Couldn't open quant matrix file"},
        InputCase{"nonIntraMatrix", "inter.txt",
                  [](ParameterFileText& t) { t.set("non_intra_matrix_file", "inter.txt"); },
                  "Couldn't open quant matrix file"},
        InputCase{"ppmPicture", "card.ppm", keep_defaults, "Couldn't open"},
        InputCase{"planarFile", "card.yuv", [](ParameterFileText& t) { t.set("input_format", 1); }, "Couldn't open"},
        InputCase{"chromaPlaneFile", "card.U", [](ParameterFileText& t) { t.set("input_format", 0); },
                  "Couldn't open"}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.input); });

}  // namespace
