// GIF pictures through giflib: the first picture of a file, still or
// animated. Nothing else in the program sees giflib.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/picture.h"
#include "platform/result.h"

// True when DATA begins with the GIF signature "GIF87a" or "GIF89a".
bool IsGifData(const uint8_t* data, std::size_t size);

// Decodes the first frame of a whole GIF file held in memory onto its
// logical screen (enlarged to hold a frame that reaches beyond it). What
// the frame leaves uncovered and its transparent colour are black, as
// transparency is laid over black for every format; an index past the
// colour table is black too. A damaged or truncated file, one without a
// colour table or a frame, or a picture beyond MAX_PICTURE_PIXELS gives a
// Failure with the reason (no path).
Result<RgbPicture> DecodeGif(const uint8_t* data, std::size_t size);
