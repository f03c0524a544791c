// The orientation a camera records in a picture's EXIF data, and turning a
// picture as that orientation says so that it shows upright.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/picture.h"

// The EXIF orientation (1 to 8) in an APP1 payload that begins with
// "Exif\0\0", or 1 (as stored) when the payload has none, or a damaged or
// unknown one. Every offset is checked against the payload's size.
int ExifOrientation(const uint8_t* payload, std::size_t size);

// The picture turned and mirrored as EXIF orientation ORIENTATION asks:
// 2 mirrored, 3 turned half round, 4 flipped, 5 transposed, 6 turned a
// quarter clockwise, 7 transversed, 8 turned a quarter anticlockwise; any
// other value leaves it as it is.
RgbPicture OrientPicture(const RgbPicture& picture, int orientation);
