// Turns a 24-bit Windows bitmap into the binary PPM picture the encoder reads.
// Progress and errors are printed on standard output; a failed conversion
// leaves no PPM file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/picture.h"

// Reads the bitmap at bmpPath into memory, printing the same console lines as
// BmpToPpm. width and height are set as soon as the bitmap has been read (also
// when it then proves unusable) and left untouched when it cannot be read.
// No picture when it cannot be read or used.
std::optional<RgbPicture> BmpToPicture(const std::string& bmpPath, int* width, int* height);

// BmpToPicture, then the picture written as PPM. Converts bmpPath into ppmPath. width and height are set as soon as the
// bitmap has been read (also when it then proves unusable) and left untouched
// when it cannot be read.
void BmpToPpm(const std::string& bmpPath, const std::string& ppmPath, int* width, int* height);

// The whole file, its length in *size; no buffer when the file cannot be
// opened or read completely.
std::unique_ptr<uint8_t[]> ReadWholeFile(const std::string& path, std::size_t* size);

// Creates or truncates path and writes size bytes. Returns 1 on success; on a
// failure returns 0 and leaves no partial file behind.
int WriteWholeFile(const uint8_t* data, std::size_t size, const std::string& path);
