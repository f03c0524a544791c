// The decoder of logo streams: any bytes either give a picture whose planes
// have the sizes it states, within the size limit, or a Failure with a reason.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "media/mpeg_decoder.h"

namespace {

// libmpeg2 takes its frame buffers at the size a sequence header declares,
// before any picture data, so a few bytes declaring a large picture cost the
// allocation and clearing of megabytes. Inputs whose sequence headers declare
// more pixels than this are passed over to keep the runs fast (the decoder's
// own limit, MAX_DECODED_PICTURE_SIDE, lies far above).
using fuzz::MAX_FUZZED_PIXELS;
constexpr uint8_t SEQUENCE_HEADER_CODE = 0xB3;

// The largest horizontal_size x vertical_size of the sequence headers in DATA.
uint32_t LargestDeclaredPixels(const uint8_t* data, size_t size)
{
    uint32_t largest = 0;
    for (size_t i = 0; i + 7 <= size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != SEQUENCE_HEADER_CODE)
            continue;
        const uint32_t width = (uint32_t{data[i + 4]} << 4) | (data[i + 5] >> 4);
        const uint32_t height = ((uint32_t{data[i + 5]} & 0x0F) << 8) | data[i + 6];
        largest = std::max(largest, width * height);
    }
    return largest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (LargestDeclaredPixels(data, size) > MAX_FUZZED_PIXELS)
        return 0;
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
