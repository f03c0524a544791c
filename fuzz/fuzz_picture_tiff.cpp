// The TIFF reader: any bytes give either a picture of the size the first
// directory declares (its sides swapped for an orientation that turns it),
// its samples all there, or a failure with a reason. Reading the same bytes
// again gives the same picture.
#include <algorithm>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "media/tiff_file.h"

namespace {

using fuzz::MAX_FUZZED_PIXELS;
constexpr uint16_t IMAGE_WIDTH_TAG = 256;
constexpr uint16_t IMAGE_LENGTH_TAG = 257;
constexpr uint16_t SHORT_TYPE = 3;
constexpr uint16_t LONG_TYPE = 4;
// Classic files: a 4-byte directory offset at 4, a 2-byte entry count and
// 12-byte entries (tag, type, count, value); BigTIFF: an 8-byte offset at
// 8, an 8-byte count and 20-byte entries.
constexpr uint8_t BIG_MAGIC = 43;

struct Declared {
    uint64_t width = 0;
    uint64_t height = 0;
};

uint64_t ReadNumber(const uint8_t* p, size_t bytes, bool little)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = value << 8 | p[little ? bytes - 1 - i : i];
    return value;
}

// The width and height of the first directory, when its entries are all
// inside the input.
std::optional<Declared> DeclaredSize(const uint8_t* data, size_t size)
{
    if (!IsTiffData(data, size) || size < 16)
        return std::nullopt;
    const bool little = data[0] == 'I';
    const bool big = (little ? data[2] : data[3]) == BIG_MAGIC;
    const size_t offsetBytes = big ? 8 : 4;
    const size_t countBytes = big ? 8 : 2;
    const size_t entryBytes = big ? 20 : 12;
    const uint64_t directory = ReadNumber(data + (big ? 8 : 4), offsetBytes, little);
    if (directory > size || size - directory < countBytes)
        return std::nullopt;
    const uint64_t count = ReadNumber(data + directory, countBytes, little);
    if (count > (size - directory - countBytes) / entryBytes)
        return std::nullopt;
    Declared declared;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + directory + countBytes + i * entryBytes;
        const uint16_t tag = static_cast<uint16_t>(ReadNumber(entry, 2, little));
        const uint16_t type = static_cast<uint16_t>(ReadNumber(entry + 2, 2, little));
        const uint8_t* value = entry + 4 + (big ? 8 : 4);
        if (tag != IMAGE_WIDTH_TAG && tag != IMAGE_LENGTH_TAG)
            continue;
        // libtiff converts a size of another type (a byte, say) as its type
        // says; such inputs are passed over rather than read here.
        if (type != SHORT_TYPE && type != LONG_TYPE)
            return std::nullopt;
        const uint64_t number = type == SHORT_TYPE ? ReadNumber(value, 2, little) : ReadNumber(value, 4, little);
        // The first of repeated tags counts, as for the reader.
        if (tag == IMAGE_WIDTH_TAG && declared.width == 0)
            declared.width = number;
        else if (tag == IMAGE_LENGTH_TAG && declared.height == 0)
            declared.height = number;
    }
    return declared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Declared> declared = DeclaredSize(data, size);
    // A size that cannot be told beforehand may be any size: passed over.
    constexpr uint64_t most = MAX_FUZZED_PIXELS;
    if (!declared || declared->width > most || declared->height > most || declared->width * declared->height > most)
        return 0;
    const Result<RgbPicture> picture = DecodeTiff(data, size);
    if (!picture) {
        FUZZ_CHECK(!picture.Error().reason.empty());
        return 0;
    }
    const uint64_t width = static_cast<uint64_t>(picture->width);
    const uint64_t height = static_cast<uint64_t>(picture->height);
    FUZZ_CHECK(width > 0 && height > 0);
    FUZZ_CHECK((width == declared->width && height == declared->height) ||
               (width == declared->height && height == declared->width));
    FUZZ_CHECK(picture->rgb.size() == picture->RowBytes() * static_cast<size_t>(picture->height));
    const Result<RgbPicture> again = DecodeTiff(data, size);
    FUZZ_CHECK(again.Ok() && again->width == picture->width && again->rgb == picture->rgb);
    return 0;
}
