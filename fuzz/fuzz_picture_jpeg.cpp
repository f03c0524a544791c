// The JPEG reader with its EXIF orientation: any bytes give either an upright
// picture with all its samples, its sides those the frame header declares
// (swapped for the orientations that turn it a quarter), or a failure with a
// reason. (fuzz_exif_orientation takes the EXIF reader on its own.)
#include <algorithm>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "media/jpeg_file.h"

namespace {

// libjpeg decodes a picture of the declared size even from a few bytes,
// taking the missing data as grey; inputs declaring more pixels than this are
// passed over to keep the runs fast (the reader's own limit lies far above).
using fuzz::MAX_FUZZED_PIXELS;

struct FrameSize {
    uint32_t width;
    uint32_t height;
    // Found without passing over extraneous bytes: libjpeg reads the same header.
    bool clean;
};

uint32_t ReadBigEndian16(const uint8_t* p)
{
    return (uint32_t{p[0]} << 8) | p[1];
}

bool IsStartOfFrame(uint8_t marker)
{
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: the restart markers and TEM.
bool HasNoLength(uint8_t marker)
{
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// The size in the first frame header, walking the segments after the
// start-of-image marker as libjpeg does: before each marker it passes over
// any bytes that are not 0xFF and over fill bytes (0xFF repeated), and an
// 0xFF followed by 0x00 is no marker but more extraneous data. Nothing when
// there is no frame header before the scan, the end or a second start.
std::optional<FrameSize> DeclaredSize(const uint8_t* data, size_t size)
{
    size_t at = 2;
    bool clean = true;
    while (at < size) {
        if (data[at] != 0xFF) {
            clean = false;
            ++at;
            continue;
        }
        size_t markerAt = at + 1;
        while (markerAt < size && data[markerAt] == 0xFF)
            ++markerAt;
        if (markerAt >= size)
            return std::nullopt;
        const uint8_t marker = data[markerAt];
        at = markerAt + 1;
        if (marker == 0x00) {
            clean = false;
            continue;
        }
        if (HasNoLength(marker))
            continue;
        if (marker == 0xDA || marker == 0xD9 || marker == 0xD8 || at + 2 > size)
            return std::nullopt;
        // The length counts its own two bytes; libjpeg refuses a shorter one.
        const size_t length = ReadBigEndian16(data + at);
        if (length < 2)
            return std::nullopt;
        if (IsStartOfFrame(marker))
            return at + 7 <= size ? std::optional<FrameSize>(FrameSize{ReadBigEndian16(data + at + 5),
                                                                       ReadBigEndian16(data + at + 3), clean})
                                  : std::nullopt;
        at += length;
    }
    return std::nullopt;
}

// The most pixels any frame-header-like bytes of the input declare, wherever
// they stand: a walk that missed the header libjpeg reads (a bogus segment
// length, say) must not let a large declared picture through.
uint64_t MostDeclaredPixels(const uint8_t* data, size_t size)
{
    uint64_t most = 0;
    for (size_t at = 0; at + 9 <= size; ++at) {
        if (data[at] == 0xFF && IsStartOfFrame(data[at + 1]))
            most = std::max(most, uint64_t{ReadBigEndian16(data + at + 5)} * ReadBigEndian16(data + at + 7));
    }
    return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (MostDeclaredPixels(data, size) > uint64_t{MAX_FUZZED_PIXELS})
        return 0;
    const std::optional<FrameSize> declared = DeclaredSize(data, size);
    const Result<RgbPicture> picture = DecodeJpeg(data, size);
    if (!picture) {
        FUZZ_CHECK(!picture.Error().reason.empty());
        return 0;
    }
    FUZZ_CHECK(picture->width > 0 && picture->height > 0 &&
               int64_t{picture->width} * picture->height <= MAX_PICTURE_PIXELS);
    FUZZ_CHECK(picture->rgb.size() == picture->RowBytes() * static_cast<size_t>(picture->height));
    if (declared && declared->clean) {
        const bool sameSides = uint32_t(picture->width) == declared->width && uint32_t(picture->height) == declared->height;
        const bool turnedSides =
            uint32_t(picture->width) == declared->height && uint32_t(picture->height) == declared->width;
        FUZZ_CHECK(sameSides || turnedSides);
    }
    return 0;
}
