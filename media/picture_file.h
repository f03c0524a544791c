// Pictures of every format the program reads, told apart by their content:
// the entry the logo path and the previews use for a picture file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/picture.h"
#include "platform/result.h"

enum class PictureFormat { Unknown, Bmp, Png, Jpeg };

// The format DATA's first bytes announce; Unknown when none of them.
PictureFormat SniffPictureFormat(const uint8_t* data, std::size_t size);

// The format the first bytes of the regular file at PATH announce; Unknown
// when it cannot be read or is of no format the program reads.
PictureFormat SniffPictureFile(const std::string& path);

// Decodes a whole picture file held in memory with the reader of its
// format; LARGE says what becomes of a picture beyond MAX_PICTURE_PIXELS. A
// file of no format the program reads, or one its reader refuses, gives a
// Failure with the reason (no path).
Result<RgbPicture> DecodePicture(const uint8_t* data, std::size_t size, LargePicture large = LargePicture::Refuse);

// True when NAME ends in the extension of a format the program reads (any
// letter case): .bmp, .dib, .png, .jpg, .jpeg, .jpe.
bool HasPictureExtension(const std::string& name);

// The formats for people, "BMP, PNG, JPEG".
extern const char* const PICTURE_FORMATS_TEXT;
