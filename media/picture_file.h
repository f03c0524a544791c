// Pictures of every format the program reads, told apart by their content:
// the entry the logo path and the previews use for a picture file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/picture.h"
#include "platform/result.h"

#include <span>

enum class PictureFormat { Unknown, Bmp, Png, Jpeg, Gif, Tiff, Webp };

// One format the program reads: how its files are named and told apart, and
// its reader. To add a format: its reader in a file of its own beside the
// others and a row in the list (picture_file.cpp); the command line, the
// dialog's file filter and the desktop entry take it from there, and a test
// holds the shell completion and the desktop entry to the list.
struct PictureFormatInfo {
    PictureFormat format;
    // For people: "BMP".
    const char* name;
    // The extensions its files go by, without the dot, in lower case.
    std::span<const char* const> extensions;
    const char* mimeType;
    // Whether the first bytes of a file announce the format.
    bool (*matches)(const uint8_t* data, std::size_t size);
    Result<RgbPicture> (*decode)(const uint8_t* data, std::size_t size, LargePicture large);
};

// Every format the program reads, in the order they are tried.
std::span<const PictureFormatInfo> PictureFormats();

// The format DATA's first bytes announce; Unknown when none of them.
PictureFormat SniffPictureFormat(const uint8_t* data, std::size_t size);

// The format the first bytes of the regular file at PATH announce; Unknown
// when it cannot be read or is of no format the program reads.
PictureFormat SniffPictureFile(const std::string& path);

// The reason DecodePicture gives when the memory for a picture cannot be had.
inline constexpr const char* REASON_PICTURE_OUT_OF_MEMORY = "not enough memory to decode the picture";

// Decodes a whole picture file held in memory with the reader of its
// format; LARGE says what becomes of a picture beyond MAX_PICTURE_PIXELS. A
// file of no format the program reads, one its reader refuses, or one whose
// pixels do not fit in the memory the program can have, gives a Failure with
// the reason (no path).
Result<RgbPicture> DecodePicture(const uint8_t* data, std::size_t size, LargePicture large = LargePicture::Refuse);

// True when NAME ends in the extension of a format the program reads (any
// letter case): .bmp, .dib, .png, .jpg, .jpeg, .jpe, .gif, .tif, .tiff, .webp.
bool HasPictureExtension(const std::string& name);

// The formats for people, "BMP, PNG, JPEG, GIF, TIFF, WebP".
std::string PictureFormatsText();
