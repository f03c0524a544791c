// The EXIF orientation of a JPEG's APP1 payload, read with every offset
// checked, and the turn it asks for: any payload gives an orientation from 1
// to 8, and turning a picture by it keeps every sample, with the sides
// swapped for the quarter turns (5 to 8).
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "media/exif_orientation.h"

namespace {

constexpr int MIN_ORIENTATION = 1;
constexpr int MAX_ORIENTATION = 8;
constexpr int FIRST_QUARTER_TURN = 5;

RgbPicture NumberedPicture(int width, int height)
{
    RgbPicture picture;
    picture.Resize(width, height);
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = static_cast<uint8_t>(i);
    return picture;
}

// The pixels as RGB triples, sorted: a turn only moves them.
std::vector<uint32_t> SortedPixels(const RgbPicture& picture)
{
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        pixels.push_back((uint32_t{picture.rgb[i]} << 16) | (uint32_t{picture.rgb[i + 1]} << 8) | picture.rgb[i + 2]);
    std::sort(pixels.begin(), pixels.end());
    return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int orientation = ExifOrientation(data, size);
    FUZZ_CHECK(orientation >= MIN_ORIENTATION && orientation <= MAX_ORIENTATION);

    const RgbPicture picture = NumberedPicture(5, 3);
    const RgbPicture turned = OrientPicture(picture, orientation);
    const bool quarterTurn = orientation >= FIRST_QUARTER_TURN;
    FUZZ_CHECK(turned.width == (quarterTurn ? picture.height : picture.width));
    FUZZ_CHECK(turned.height == (quarterTurn ? picture.width : picture.height));
    FUZZ_CHECK(SortedPixels(turned) == SortedPixels(picture));
    return 0;
}
