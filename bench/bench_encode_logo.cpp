// One whole logo encoding as convert-only mode and the update make it, in
// memory: the picture file read and decoded, one encoder session, the falling
// bit rates until the stream fits a chunk of room 0x7800. Reports the
// encoder runs it took and the stream's size.
//
// The photographs come from scripts/sample-photos.sh: detailed.bmp (8
// attempts) and easy.bmp (1 attempt) in $INSIGNIO_PHOTOS, else in the photos
// folder beside the program folder (build/photos). Without them the
// benchmarks run on a generated test card written to a temporary folder,
// labelled so.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "bench/quiet_stream.h"
#include "logo/logo_job.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/temp_folder.h"
#include "tests/support/picture_files.h"
#include "tools/sample_logos.h"

namespace {

constexpr int32_t CONVERT_ONLY_ROOM = 0x7800;

std::string PhotoFolder()
{
    if (const char* folder = std::getenv("INSIGNIO_PHOTOS"))
        return std::string(folder) + "/";
    return GetProgramFolder() + "../photos/";
}

bool WriteTestCard(const std::string& path)
{
    const std::vector<uint8_t> bytes = make_bmp24(720, 576, sample_logo(SampleLogo::TestCard, 720, 576));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void EncodeLogoOf(benchmark::State& state, const std::string& photo)
{
    std::optional<CTempFolder> folder;
    std::string path = PhotoFolder() + photo;
    if (std::filesystem::is_regular_file(path)) {
        state.SetLabel(photo);
    } else {
        folder = CTempFolder::Create();
        path = folder ? folder->Path() + "card.bmp" : "";
        if (!folder || !WriteTestCard(path)) {
            state.SkipWithError("no photograph and no temporary folder for a test card");
            return;
        }
        state.SetLabel("generated test card (" + photo + " not found; run scripts/sample-photos.sh)");
    }
    std::ostringstream messages;
    CConsoleInterface ui(messages);
    CLogoJob job(ui);
    std::optional<Result<EncodedLogo>> logo;
    {
        QuietStream quietOut(stdout);
        QuietStream quietErr(stderr);
        for (auto _ : state) {
            logo.emplace(job.EncodeLogo(path, CONVERT_ONLY_ROOM));
            benchmark::DoNotOptimize(logo);
        }
    }
    if (!logo || !*logo || !messages.str().empty()) {
        state.SkipWithError("the logo was not encoded");
        return;
    }
    state.counters["attempts"] = (*logo)->nAttempts;
    state.counters["stream_bytes"] = static_cast<double>((*logo)->stream.size());
}

void BM_EncodeLogoDetailedPhotograph(benchmark::State& state)
{
    EncodeLogoOf(state, "detailed.bmp");
}
BENCHMARK(BM_EncodeLogoDetailedPhotograph)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_EncodeLogoEasyPhotograph(benchmark::State& state)
{
    EncodeLogoOf(state, "easy.bmp");
}
BENCHMARK(BM_EncodeLogoEasyPhotograph)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
