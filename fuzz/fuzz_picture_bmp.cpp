// The bitmap reader: any bytes give either a picture of the size the headers
// declare, its samples all there, or a failure with a reason.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "media/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
