// JPEG pictures through libjpeg-turbo. Nothing else in the program sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/picture.h"
#include "platform/result.h"

// True when DATA begins with a JPEG start-of-image marker.
bool IsJpegData(const uint8_t* data, std::size_t size);

// Decodes a whole JPEG file held in memory (colour or grey, baseline or
// progressive) and turns it upright as its EXIF orientation says. A damaged
// or cut-short file, a CMYK one, or one larger than MAX_PICTURE_PIXELS gives
// a Failure with the reason (no path).
Result<RgbPicture> DecodeJpeg(const uint8_t* data, std::size_t size);
