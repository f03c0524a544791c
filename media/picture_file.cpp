#include "media/picture_file.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "media/bmp_file.h"
#include "platform/file_io.h"
#include "media/jpeg_file.h"
#include "media/png_file.h"

namespace {

struct FormatEntry {
    PictureFormat format;
    bool (*matches)(const uint8_t*, std::size_t);
    Result<RgbPicture> (*decode)(const uint8_t*, std::size_t, LargePicture);
};

// Only JPEG can be decoded at a smaller scale: the others refuse a picture
// beyond the limit whatever LARGE says.
constexpr std::array<FormatEntry, 3> FORMATS = {{
    {PictureFormat::Bmp, IsBmpData, [](const uint8_t* d, std::size_t s, LargePicture) { return DecodeBmp(d, s); }},
    {PictureFormat::Png, IsPngData, [](const uint8_t* d, std::size_t s, LargePicture) { return DecodePng(d, s); }},
    {PictureFormat::Jpeg, IsJpegData, DecodeJpeg},
}};

constexpr std::array<const char*, 6> EXTENSIONS = {".bmp", ".dib", ".png", ".jpg", ".jpeg", ".jpe"};

}  // namespace

const char* const PICTURE_FORMATS_TEXT = "BMP, PNG, JPEG";

PictureFormat SniffPictureFormat(const uint8_t* data, std::size_t size)
{
    for (const FormatEntry& entry : FORMATS)
        if (entry.matches(data, size))
            return entry.format;
    return PictureFormat::Unknown;
}

PictureFormat SniffPictureFile(const std::string& path)
{
    // Long enough for every signature above.
    constexpr std::size_t SIGNATURE_BYTES = 16;
    CFileReader file;
    if (!file.Open(path))
        return PictureFormat::Unknown;
    uint8_t start[SIGNATURE_BYTES];
    const std::size_t read = file.ReadAt(0, start, sizeof start);
    return SniffPictureFormat(start, read);
}

Result<RgbPicture> DecodePicture(const uint8_t* data, std::size_t size, LargePicture large)
{
    for (const FormatEntry& entry : FORMATS)
        if (entry.matches(data, size))
            return entry.decode(data, size, large);
    return Failure{"", std::string("not a picture in a format the program reads (") + PICTURE_FORMATS_TEXT + ")"};
}

bool HasPictureExtension(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(EXTENSIONS.begin(), EXTENSIONS.end(),
                       [&lower](const char* extension) { return lower.ends_with(extension); });
}
