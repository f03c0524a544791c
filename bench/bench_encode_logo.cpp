// One whole logo encoding as the update makes it: a 720 x 576 test card
// bitmap converted and encoded with pal.par from the program folder at
// falling bit rates until the stream fits a chunk of room 0x7800. Reports the
// number of encoder runs it took and the stream's size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "bench/quiet_stream.h"
#include "encoder/parameters.h"
#include "logo/logo_job.h"
#include "platform/message_box.h"
#include "platform/temp_folder.h"
#include "tests/support/picture_files.h"
#include "tools/sample_logos.h"

namespace {

constexpr int32_t CONVERT_ONLY_ROOM = 0x7800;

bool WriteBitmap(const std::string& path)
{
    const std::vector<uint8_t> bytes = make_bmp24(720, 576, sample_logo(SampleLogo::TestCard, 720, 576));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void BM_EncodeLogoPalTestCard(benchmark::State& state)
{
    const std::optional<CTempFolder> folder = CTempFolder::Create();
    if (!folder || !WriteBitmap(folder->Path() + "card.bmp")) {
        state.SkipWithError("cannot write the bitmap into a temporary folder");
        return;
    }
    std::ostringstream messages;
    CConsoleInterface ui(messages);
    CLogoJob job(ui);
    int attempts = 0;
    job.m_runEncoder = [&attempts](const std::string& parameterFile, const std::string& outputFile,
                                   const std::string& inputName, double bitRate, const std::string& workFolder) {
        ++attempts;
        return run_encoder(parameterFile, outputFile, inputName, bitRate, workFolder);
    };
    const std::string output = folder->Path() + "card.m2v";
    int result = 0;
    {
        QuietStream quietOut(stdout);
        QuietStream quietErr(stderr);
        for (auto _ : state) {
            attempts = 0;
            result = job.EncodeLogo(folder->Path() + "card.bmp", output, CONVERT_ONLY_ROOM);
        }
    }
    if (result != 1 || !messages.str().empty()) {
        state.SkipWithError("the logo was not encoded");
        return;
    }
    state.counters["attempts"] = attempts;
    state.counters["stream_bytes"] = static_cast<double>(std::filesystem::file_size(output));
}
BENCHMARK(BM_EncodeLogoPalTestCard)->Unit(benchmark::kMillisecond);

}  // namespace
