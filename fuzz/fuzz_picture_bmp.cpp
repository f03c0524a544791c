// The bitmap reader: any bytes give either a picture of the size the headers
// declare, its samples all there, or a failure with a reason. Run-length
// codes are covered too: their runs, deltas and ends never write past the
// picture (the sanitizers watch).
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "media/bmp_file.h"

namespace {

// A run-length-encoded bitmap takes its picture's memory before its codes
// are read, and a few bytes of codes may declare a large one; inputs
// declaring more than this are passed over to keep the runs fast.
// Uncompressed ones need all their rows in the file, so any size is tried.
constexpr int64_t MAX_FUZZED_RUN_LENGTH_PIXELS = 1 << 16;
constexpr size_t COMPRESSION_FIELD = 30;
constexpr uint8_t RLE8 = 1;
constexpr uint8_t RLE4 = 2;

bool DeclaresCostlyRuns(const uint8_t* data, size_t size)
{
    const std::optional<PictureSize> declared = ReadBmpSize(data, size);
    if (!declared || size <= COMPRESSION_FIELD || (data[COMPRESSION_FIELD] != RLE8 && data[COMPRESSION_FIELD] != RLE4))
        return false;
    return int64_t{std::abs(declared->width)} * std::abs(declared->height) > MAX_FUZZED_RUN_LENGTH_PIXELS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (DeclaresCostlyRuns(data, size))
        return 0;
    const Result<RgbPicture> picture = DecodeBmp(data, size);
    if (!picture) {
        FUZZ_CHECK(!picture.Error().reason.empty());
        return 0;
    }
    const std::optional<PictureSize> declared = ReadBmpSize(data, size);
    FUZZ_CHECK(declared && std::abs(declared->width) == picture->width && std::abs(declared->height) == picture->height);
    FUZZ_CHECK(picture->width > 0 && picture->height > 0 &&
               int64_t{picture->width} * picture->height <= MAX_PICTURE_PIXELS);
    FUZZ_CHECK(picture->rgb.size() == picture->RowBytes() * static_cast<size_t>(picture->height));
    return 0;
}
