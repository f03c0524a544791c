// TIFF pictures through libtiff: the first picture of a file, in any
// photometric kind libtiff's RGBA reading takes (RGB, grey, palette, CMYK,
// YCbCr and the rest, in strips or tiles, every compression libtiff is built
// with). Nothing else in the program sees libtiff.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/picture.h"
#include "platform/result.h"

// True when DATA begins with a TIFF byte-order mark and the number 42 (or
// 43, a BigTIFF) in that order.
bool IsTiffData(const uint8_t* data, std::size_t size);

// Decodes the first picture of a whole TIFF file held in memory, upright as
// its orientation tag says. Transparency is laid over black. A damaged or
// truncated file, a kind libtiff cannot turn into RGB, or a picture beyond
// MAX_PICTURE_PIXELS gives a Failure with the reason (no path); libtiff's
// errors and warnings are kept from the console.
Result<RgbPicture> DecodeTiff(const uint8_t* data, std::size_t size);
