// The best-quality search for one logo beside one ffmpeg mpeg2video process
// on the same picture, the measure of the mode's time goal (their ratio at
// most 1): BM_BestFitLogo makes an encoder session on the picture and
// searches it at a budget of 30,592 bytes, all the logo path does for the
// mode; BM_FfmpegOneFrame runs `ffmpeg -c:v mpeg2video -frames:v 1` on the
// picture as a bitmap file. Both in wall time, the ffmpeg process's start
// included as it is in every use. The picture is the 720 x 576 test card, or
// the picture file (BMP, PNG or JPEG, 720 x 576 or 720 x 480) named by
// INSIGNIO_BEST_SOURCE.
//
// bench_best_fit encode PARAMETER_FILE SOURCE_NAME BUDGET OUTPUT runs the
// file entry once instead, for scripts/compare-quality.sh, which gives it a
// .yuv source through a parameter file of input format 1 and times the
// whole process beside ffmpeg's.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/api/encoder.h"
#include "logo/logo_picture.h"
#include "platform/file_io.h"
#include "platform/install_layout.h"
#include "media/picture_file.h"
#include "platform/temp_folder.h"
#include "tools/bitmap_writer.h"
#include "tools/sample_logos.h"

extern char** environ;

namespace {

// The room of a logo chunk less its header.
constexpr int64_t LOGO_BUDGET = 30592;

std::optional<RgbPicture> BenchPicture()
{
    const char* path = std::getenv("INSIGNIO_BEST_SOURCE");
    if (!path) {
        RgbPicture card;
        card.width = 720;
        card.height = 576;
        for (const Rgb& p : sample_logo(SampleLogo::TestCard, card.width, card.height))
            card.rgb.insert(card.rgb.end(), {p.r, p.g, p.b});
        return card;
    }
    const Result<std::vector<uint8_t>> bytes = ReadFileContents(path);
    if (!bytes)
        return std::nullopt;
    Result<RgbPicture> picture = DecodePicture(bytes->data(), bytes->size());
    if (!picture || picture->width != 720 || (picture->height != 576 && picture->height != 480))
        return std::nullopt;
    return std::move(picture).Value();
}

std::string ParameterFileOf(const RgbPicture& picture)
{
    return FindParameterFile(picture.height == 576 ? "pal.par" : "ntsc.par");
}

void BM_BestFitLogo(benchmark::State& state)
{
    const std::optional<RgbPicture> picture = BenchPicture();
    if (!picture) {
        state.SkipWithError("INSIGNIO_BEST_SOURCE is not a 720 x 576 or 720 x 480 picture");
        return;
    }
    const std::string parameterFile = ParameterFileOf(*picture);
    size_t bytes = 0;
    for (auto _ : state) {
        const Result<EncoderSettings> settings = EncoderSettings::from_parameter_file(parameterFile);
        Result<PictureEncoder> encoder = settings ? PictureEncoder::on_picture(*settings, *picture)
                                                  : Result<PictureEncoder>(settings.Error());
        if (!encoder) {
            state.SkipWithError(encoder.Error().reason.c_str());
            break;
        }
        const Result<std::optional<BestFitPicture>> stream = encoder->best_fit(LOGO_BUDGET);
        bytes = stream && *stream ? (*stream)->bytes.size() : 0;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BestFitLogo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs ARGS (ARGS[0] looked up in PATH) and waits for it; its exit code, or
// -1 when it could not be run.
int RunProcess(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void BM_FfmpegOneFrame(benchmark::State& state)
{
    const std::optional<RgbPicture> picture = BenchPicture();
    const std::optional<CTempFolder> folder = CTempFolder::Create();
    if (!picture || !folder) {
        state.SkipWithError("no picture or no temporary folder");
        return;
    }
    std::vector<Rgb> pixels;
    for (size_t i = 0; i + 2 < picture->rgb.size(); i += 3)
        pixels.push_back(Rgb{picture->rgb[i], picture->rgb[i + 1], picture->rgb[i + 2]});
    const std::string bitmap = folder->Path() + "picture.bmp";
    const std::vector<uint8_t> bmp = make_bmp24(picture->width, picture->height, pixels);
    if (!WriteFileReplacing(bitmap, bmp)) {
        state.SkipWithError("cannot write the bitmap");
        return;
    }
    const std::vector<std::string> command = {"ffmpeg",     "-nostdin",     "-v", "error",   "-y",
                                              "-i",         bitmap,         "-c:v", "mpeg2video", "-frames:v",
                                              "1",          folder->Path() + "ffmpeg.m2v"};
    for (auto _ : state) {
        if (RunProcess(command) != 0) {
            state.SkipWithError("ffmpeg did not run");
            break;
        }
    }
}
BENCHMARK(BM_FfmpegOneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteToStandardError(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// The file entry: 0 when a stream that fits was written (its summary line on
// standard error), 1 when none fits or the encoder failed.
int EncodeFileOnce(const std::string& parameterFile, const std::string& sourceName, int64_t budget,
                   const std::string& output)
{
    const Result<std::optional<BestFitPicture>> chosen =
        encode_best_fit_file({parameterFile, output, sourceName, ""}, budget, WriteToStandardError);
    if (!chosen || !*chosen)
        return 1;
    WriteToStandardError(best_fit_summary(**chosen));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "encode") == 0)
        return EncodeFileOnce(argv[2], argv[3], std::atoll(argv[4]), argv[5]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
