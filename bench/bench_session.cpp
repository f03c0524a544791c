// The encoder session as the logo loop uses it, on a 720 x 576 picture with
// pal.par from the program folder: making the session (reading the
// parameter file, allocating), its first encode (which also prepares the
// still picture once: colour conversion, forward DCT, activities) and a
// later encode on a session that has coded the picture before, at the bit
// rate of the loop's first attempt and of its eighth (room 0x7800).
//
// The picture is detailed.bmp of scripts/sample-photos.sh (8 attempts) in
// $INSIGNIO_PHOTOS, else in the photos folder beside the program folder
// (build/photos), as bench_encode_logo finds it; without it, a synthetic
// detailed photograph (also 8 attempts). The label names the picture used.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/quiet_stream.h"
#include "encoder/sequence/session.h"
#include "media/bmp_file.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "tests/support/synthetic_photos.h"

namespace {

// The logo loop in a chunk of room 0x7800: the room less the 128-byte chunk
// header is the first target, each attempt 2048 bytes lower, at 25 Hz.
constexpr int64_t first_target_bytes = 0x7800 - 128;
constexpr int64_t target_step_bytes = 2048;
constexpr int64_t pal_frame_rate = 25;

double bit_rate_of_attempt(int64_t attempt)
{
    return static_cast<double>((first_target_bytes - (attempt - 1) * target_step_bytes) * 8 * pal_frame_rate);
}

struct BenchPicture {
    RgbPicture picture;
    std::string label;
};

std::string photo_path()
{
    if (const char* folder = std::getenv("INSIGNIO_PHOTOS"))
        return std::string(folder) + "/detailed.bmp";
    return GetProgramFolder() + "../photos/detailed.bmp";
}

const BenchPicture& bench_picture()
{
    static const BenchPicture picture = [] {
        const std::string path = photo_path();
        const Result<std::vector<uint8_t>> bytes = ReadFileContents(path);
        if (!bytes)
            return BenchPicture{detailed_photo_like(720, 576), "synthetic detailed photograph"};
        Result<RgbPicture> decoded = DecodeBmp(bytes->data(), bytes->size());
        if (!decoded || decoded->width != 720 || decoded->height != 576)
            throw std::runtime_error(path + " is not a 720 x 576 bitmap");
        return BenchPicture{std::move(decoded).Value(), path};
    }();
    return picture;
}

const RgbPicture& picture(benchmark::State& state)
{
    state.SetLabel(bench_picture().label);
    return bench_picture().picture;
}

std::string parameter_file()
{
    return GetProgramFolder() + "pal.par";
}

void BM_SessionMake(benchmark::State& state)
{
    const RgbPicture& source = picture(state);
    const std::string parameters = parameter_file();
    for (auto _ : state) {
        EncoderSession session = EncoderSession::on_rgb_picture(parameters, source);
        benchmark::DoNotOptimize(&session);
    }
}

void BM_SessionFirstEncode(benchmark::State& state)
{
    const RgbPicture& source = picture(state);
    const std::string parameters = parameter_file();
    const double bit_rate = bit_rate_of_attempt(state.range(0));
    size_t bytes = 0;
    QuietStream quiet(stderr);
    std::optional<EncoderSession> session;
    for (auto _ : state) {
        state.PauseTiming();
        session.reset();
        session.emplace(EncoderSession::on_rgb_picture(parameters, source));
        state.ResumeTiming();
        bytes = session->encode(bit_rate).size();
    }
    state.counters["stream_bytes"] = static_cast<double>(bytes);
}

void BM_SessionLaterEncode(benchmark::State& state)
{
    const RgbPicture& source = picture(state);
    const double bit_rate = bit_rate_of_attempt(state.range(0));
    QuietStream quiet(stderr);
    EncoderSession session = EncoderSession::on_rgb_picture(parameter_file(), source);
    size_t bytes = session.encode(bit_rate_of_attempt(1)).size();
    for (auto _ : state)
        bytes = session.encode(bit_rate).size();
    state.counters["stream_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_SessionMake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionFirstEncode)->ArgName("attempt")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionLaterEncode)->ArgName("attempt")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
