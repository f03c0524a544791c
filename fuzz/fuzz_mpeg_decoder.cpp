// The decoder of logo streams: any bytes either give a picture whose planes
// have the sizes it states, within the size limit, or a Failure with a reason.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/mpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Result<YCbCrPicture> decoded = DecodeLogoStream(data, size);
    if (!decoded) {
        FUZZ_CHECK(!decoded.Error().reason.empty());
        return 0;
    }
    const YCbCrPicture& picture = *decoded;
    FUZZ_CHECK(picture.width > 0 && picture.height > 0);
    FUZZ_CHECK(picture.width <= MAX_DECODED_PICTURE_SIDE && picture.height <= MAX_DECODED_PICTURE_SIDE);
    FUZZ_CHECK(picture.y.size() == static_cast<size_t>(picture.width) * picture.height);
    const size_t chroma = static_cast<size_t>(picture.ChromaWidth()) * picture.ChromaHeight();
    FUZZ_CHECK(picture.cb.size() == chroma && picture.cr.size() == chroma);
    const RgbPicture rgb = ToRgbPicture(picture);
    FUZZ_CHECK(rgb.rgb.size() == picture.y.size() * RgbPicture::CHANNELS);
    return 0;
}
