// A decoded picture in memory: 8-bit R, G, B samples, rows from the top,
// no padding between rows. Picture readers produce it; the logo encoding
// and the previews consume it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/large_buffer.h"
#include "platform/text.h"

struct RgbPicture {
    int width = 0;
    int height = 0;
    LargeVector<uint8_t> rgb;  // width * height * 3 bytes

    static constexpr int CHANNELS = 3;

    std::size_t RowBytes() const { return static_cast<std::size_t>(width) * CHANNELS; }
    const uint8_t* Row(int y) const { return rgb.data() + static_cast<std::size_t>(y) * RowBytes(); }
    uint8_t* Row(int y) { return rgb.data() + static_cast<std::size_t>(y) * RowBytes(); }

    // Gives the picture NEW_WIDTH x NEW_HEIGHT pixels (black where new; no
    // samples at all for a size of zero or less).
    void Resize(int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
        rgb.resize(width > 0 && height > 0 ? RowBytes() * static_cast<std::size_t>(height) : 0);
    }
};

// The largest picture the readers take: a 108-megapixel camera's
// 12000 x 9000 with room to spare. Its RGB picture is 360 MB; a PNG's rows
// need up to 8 bytes a pixel more while an interlaced one is read, about
// 1.3 GB at the worst. Larger ones are refused before their pixels are
// decoded (a JPEG is read at a smaller scale instead when it is to be shrunk
// anyway), so that no file can make the program allocate more.
inline constexpr int64_t MAX_PICTURE_PIXELS = 120'000'000;

// What a reader does with a picture beyond MAX_PICTURE_PIXELS.
enum class LargePicture {
    Refuse,
    // The picture is to be shrunk anyway (fitted into a logo): a reader that
    // can decode at a smaller scale reads it at the largest one within the
    // limit; the others still refuse it.
    ReadSmaller,
};

// "WHAT of W x H pixels is too large (at most 120,000,000 pixels)": the
// reason every reader gives for a picture beyond MAX_PICTURE_PIXELS.
inline std::string PictureTooLargeReason(const std::string& what, int64_t width, int64_t height)
{
    return what + " of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large (at most " +
           Thousands(MAX_PICTURE_PIXELS) + " pixels)";
}
