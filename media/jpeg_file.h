// JPEG pictures through libjpeg-turbo. Nothing else in the program sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/picture.h"
#include "platform/result.h"

// True when DATA begins with a JPEG start-of-image marker.
bool IsJpegData(const uint8_t* data, std::size_t size);

// Decodes a whole JPEG file held in memory (colour, grey, CMYK or YCCK,
// baseline or progressive) and turns it upright as its EXIF orientation says.
// A picture beyond MAX_PICTURE_PIXELS is refused, or with
// LargePicture::ReadSmaller read at 1/2, 1/4 or 1/8 of its size, the largest
// of them within the limit. A damaged or cut-short file, one whose data
// libjpeg finds missing or corrupt, or one too large gives a Failure with the
// reason (no path).
Result<RgbPicture> DecodeJpeg(const uint8_t* data, std::size_t size, LargePicture large = LargePicture::Refuse);
