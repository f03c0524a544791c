// One whole run_encoder call, as the logo encoding makes it once per attempted
// bit rate: pal.par from the program folder, a 720 x 576 picture, the bit
// rate of a 0x7800-byte chunk at 25 Hz.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "encoder/api/encoder.h"
#include "platform/process.h"
#include "platform/temp_folder.h"

namespace {

// Colour ramps crossed by a checkerboard and thin lines, as a logo might be.
std::vector<uint8_t> logo_like_ppm(int width, int height)
{
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool square = ((x / 16) ^ (y / 16)) & 1;
            const bool line = x % 37 == 0 || y % 29 == 0;
            bytes.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
            bytes.push_back(static_cast<uint8_t>(line ? 250 : y * 255 / (height - 1)));
            bytes.push_back(static_cast<uint8_t>(square ? 220 : 60));
        }
    }
    return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
        throw std::runtime_error("cannot write " + path);
}

void BM_RunEncoderPal(benchmark::State& state)
{
    std::optional<CTempFolder> folder = CTempFolder::Create();
    if (!folder) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    write_file(folder->Path() + "card.ppm", logo_like_ppm(720, 576));
    const std::string parameter_file = GetProgramFolder() + "pal.par";
    // pal.par's statistics and reconstruction names are taken inside the folder.
    const std::string stream = folder->Path() + "out.m2v";
    for (auto _ : state) {
        if (!encode_files({parameter_file, stream, "card", folder->Path()}, 6118400.0)) {
            state.SkipWithError("the encoder failed");
            break;
        }
    }
    state.counters["stream_bytes"] = static_cast<double>(std::filesystem::file_size(stream));
}
BENCHMARK(BM_RunEncoderPal)->Unit(benchmark::kMillisecond);

}  // namespace
