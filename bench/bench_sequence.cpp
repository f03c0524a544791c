// One whole 12-frame sequence at 720 x 576: pal.par from the program folder
// made into a group of 12 frames with B pictures (N 12, M 3, every search
// range +-11), on textured content that pans 3 samples right and 2 down per
// frame, at 5 Mbit/s. The interlaced variant codes frame pictures that choose
// between frame and field prediction and DCT.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/textured_picture.h"
#include "encoder/core/encoder_state.h"
#include "encoder/api/encode_frames.h"
#include "platform/process.h"
#include "platform/temp_folder.h"

namespace {

constexpr int32_t FRAMES = 12;
constexpr double BIT_RATE = 5000000.0;

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// pal.par with a 12-frame group of I, P and B pictures; line numbers are
// those of the parameter file, counted from 1.
std::string sequence_parameters(bool interlaced)
{
    std::vector<std::string> lines = lines_of(GetProgramFolder() + "pal.par");
    lines.resize(51);
    lines[7] = std::to_string(FRAMES);
    lines[10] = "12";
    lines[11] = "3";
    if (interlaced) {
        lines[24] = "0";       // progressive_sequence
        lines[33] = "1";       // top_field_first
        lines[34] = "0 0 0";   // frame_pred_frame_dct
        lines[40] = "0";       // progressive_frame
    }
    for (int k = 1; k <= 2; ++k) {
        lines.push_back("2 2 11 11");  // forward
        lines.push_back("2 2 11 11");  // backward
    }
    std::ostringstream text;
    for (const std::string& line : lines)
        text << line << '\n';
    return text.str();
}

// Frame f pans by (3, 2) samples per frame in every plane's own grid.
void panning_frame(EncoderState& s, int32_t f, FrameStore& store)
{
    textured_picture(store[0], s.frame_width, s.frame_height, 3 * f, 2 * f, static_cast<uint32_t>(3 * f));
    for (int component = 1; component < 3; ++component)
        textured_picture(store[component], s.chroma_frame_width, s.chroma_frame_height, 3 * f / 2, f,
                         static_cast<uint32_t>(3 * f + component));
}

void encode_sequence_of_12(benchmark::State& state, bool interlaced)
{
    std::optional<CTempFolder> folder = CTempFolder::Create();
    if (!folder) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::string parameter_file = folder->Path() + "sequence.par";
    std::ofstream(parameter_file) << sequence_parameters(interlaced);
    const std::string stream = folder->Path() + "out.m2v";
    for (auto _ : state) {
        if (!encode_files_on_frames({parameter_file, stream, "unused", folder->Path()}, BIT_RATE, panning_frame)) {
            state.SkipWithError("the encoder failed");
            break;
        }
    }
    state.counters["frames"] = FRAMES;
    state.counters["stream_bytes"] = static_cast<double>(std::filesystem::file_size(stream));
}

void BM_EncodeSequence12FramesProgressive(benchmark::State& state)
{
    encode_sequence_of_12(state, false);
}

void BM_EncodeSequence12FramesInterlaced(benchmark::State& state)
{
    encode_sequence_of_12(state, true);
}

}  // namespace

BENCHMARK(BM_EncodeSequence12FramesProgressive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSequence12FramesInterlaced)->Unit(benchmark::kMillisecond);
