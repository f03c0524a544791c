// The best-quality search for one logo, whole (parameter file, source, search,
// stream), on the picture named by INSIGNIO_BEST_SOURCE (a .ppm path without
// the suffix) with pal.par at a budget of 30,592 bytes.
//
// bench_best_fit encode PARAMETER_FILE SOURCE_NAME BUDGET OUTPUT runs it once
// instead, for scripts/compare-quality.sh, which gives it a .yuv source
// through a parameter file of input format 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "encoder/best_fit.h"
#include "platform/install_layout.h"

namespace {

void BM_BestFitLogo(benchmark::State& state)
{
    const char* source = std::getenv("INSIGNIO_BEST_SOURCE");
    if (!source) {
        state.SkipWithError("set INSIGNIO_BEST_SOURCE to a 720 x 576 .ppm path without its suffix");
        return;
    }
    const std::string output = (std::filesystem::temp_directory_path() / "bench_best_fit.m2v").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(run_best_fit_encoder(FindParameterFile("pal.par"), output, source, 30592, ""));
    std::filesystem::remove(output);
}
BENCHMARK(BM_BestFitLogo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "encode") == 0)
        return run_best_fit_encoder(argv[2], argv[5], argv[3], std::atoll(argv[4]), "") == 1 ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
