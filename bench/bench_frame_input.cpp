// Cost of reading one 720 x 576 PAL source frame from a PPM picture, as the
// logo encoder does for every attempt, and of reading plane files. The
// conversion and decimation kernels are measured in bench_kernels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/input/frame_input.h"
#include "tests/support/encoder_geometry.h"

namespace {

constexpr int32_t PAL_WIDTH = 720;
constexpr int32_t PAL_HEIGHT = 576;

// A folder of its own under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "insignio-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        // The overload taking an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    // A copy would remove the same folder a second time, while the other object might still be
    // using it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Closing is checked as well, since buffered bytes may reach the disk only then and fail
    // there.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
        throw std::runtime_error("cannot write " + path);
}

// A textured picture, so that no filter sees only flat areas.
std::vector<uint8_t> pal_ppm()
{
    const std::string header = "P6\n# LEAD Tech.\n720 576\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (int32_t y = 0; y < PAL_HEIGHT; ++y)
        for (int32_t x = 0; x < PAL_WIDTH; ++x) {
            // The casts keep each value modulo 256: at x = 100, y = 10 the three bytes are 310 -
            // 256 = 54, 100 ^ 10 = 110 and -50 + 256 = 206.
            bytes.push_back(static_cast<uint8_t>(x * 3 + y));
            bytes.push_back(static_cast<uint8_t>(x ^ y));
            bytes.push_back(static_cast<uint8_t>(y * 5 - x));
        }
    return bytes;
}

std::unique_ptr<EncoderState> pal_state(int32_t chroma_format, int32_t input_format)
{
    auto s = std::make_unique<EncoderState>();
    // The geometry depends on the chroma format, so each format measured gets a state of its own.
    set_up_encoder_geometry(*s, {PAL_WIDTH, PAL_HEIGHT, chroma_format, 0});
    s->input_format = input_format;
    s->matrix_coefficients = 5;
    s->progressive_frame = 1;
    return s;
}

void BM_ReadPpmFrame(benchmark::State& state)
{
    const ScratchFolder folder;
    // The name has no extension: the file is written with one, but read_frame is given the bare
    // name.
    const std::string name = folder.file("frame");
    write_file(name + ".ppm", pal_ppm());
    const auto s = pal_state(static_cast<int32_t>(state.range(0)), 2);
    for (auto _ : state) {
        read_frame(*s, name, s->new_ref_orig);
        benchmark::DoNotOptimize(s->new_ref_orig.planes[1].data());
    }
    // Counts the RGB source, 720 * 576 * 3 = 1,244,160 bytes a frame, whatever the chroma format,
    // so the three rates can be compared.
    state.SetBytesProcessed(state.iterations() * PAL_WIDTH * PAL_HEIGHT * 3);
}
BENCHMARK(BM_ReadPpmFrame)->ArgName("chroma_format")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ReadPlanarFrame(benchmark::State& state)
{
    const ScratchFolder folder;
    const std::string name = folder.file("frame");
    // One full plane of 414,720 bytes and two quarter-size ones of 103,680 make 622,080, which
    // matches chroma format 1 below; another format would need a different size.
    write_file(name + ".yuv", std::vector<uint8_t>(PAL_WIDTH * PAL_HEIGHT * 3 / 2, 0x80));
    const auto s = pal_state(1, 1);
    for (auto _ : state) {
        read_frame(*s, name, s->new_ref_orig);
        benchmark::DoNotOptimize(s->new_ref_orig.planes[2].data());
    }
}
BENCHMARK(BM_ReadPlanarFrame)->Unit(benchmark::kMillisecond);

}  // namespace
