// Windows bitmaps read as their headers say: the data offset of the file
// header, the info header versions in use (40, 52, 56, 108 and 124 bytes),
// signed sizes with top-down rows for a negative height, 1-, 4- and 8-bit
// pictures with their palettes, RLE8 and RLE4 runs of 8- and 4-bit ones,
// 16-, 24- and 32-bit pictures, and bit-field masks for 16- and 32-bit ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "media/picture.h"
#include "platform/result.h"

// True when DATA begins with the bitmap signature "BM".
bool IsBmpData(const uint8_t* data, std::size_t size);

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Width and height (rows, whichever way they are stored) as the info header
// gives them, without checking the rest; nothing when the file is too short
// to hold them or its info header is of an unknown size.
std::optional<PictureSize> ReadBmpSize(const uint8_t* data, std::size_t size);

// Decodes a whole bitmap file held in memory. 32-bit pixels with an alpha
// mask are laid over black (unless every alpha value is 0, which writers use
// for "no alpha"); pixels that run-length codes skip are black. Anything it
// cannot take (JPEG or PNG inside, an unknown header, a size or offset that
// points outside the file, a run or delta that goes past its row or the
// picture, runs cut short, a picture larger than MAX_PICTURE_PIXELS) gives a
// Failure whose reason says what (no path).
Result<RgbPicture> DecodeBmp(const uint8_t* data, std::size_t size);
