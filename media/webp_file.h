// WebP pictures through libwebp: lossy and lossless still pictures, with or
// without transparency. Nothing else in the program sees libwebp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/picture.h"
#include "platform/result.h"

// True when DATA begins with a RIFF header of the WEBP form.
bool IsWebpData(const uint8_t* data, std::size_t size);

// Decodes a whole WebP file held in memory. Transparency is laid over
// black. A damaged or truncated file, an animation, or a picture beyond
// MAX_PICTURE_PIXELS gives a Failure with the reason (no path).
Result<RgbPicture> DecodeWebp(const uint8_t* data, std::size_t size);
