// The WebP reader: any bytes give either a picture of the size the file
// declares, its samples all there, or a failure with a reason. Reading the
// same bytes again gives the same picture.
#include <webp/decode.h>

#include "fuzz/fuzz_support.h"
#include "media/webp_file.h"

namespace {

using fuzz::MAX_FUZZED_PIXELS;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WebPBitstreamFeatures features;
    const bool declared = WebPGetFeatures(data, size, &features) == VP8_STATUS_OK;
    if (declared && int64_t{features.width} * features.height > MAX_FUZZED_PIXELS)
        return 0;
    const Result<RgbPicture> picture = DecodeWebp(data, size);
    if (!picture) {
        FUZZ_CHECK(!picture.Error().reason.empty());
        return 0;
    }
    FUZZ_CHECK(declared && picture->width == features.width && picture->height == features.height);
    FUZZ_CHECK(picture->width > 0 && picture->height > 0);
    FUZZ_CHECK(picture->rgb.size() == picture->RowBytes() * static_cast<size_t>(picture->height));
    const Result<RgbPicture> again = DecodeWebp(data, size);
    FUZZ_CHECK(again.Ok() && again->rgb == picture->rgb);
    return 0;
}
