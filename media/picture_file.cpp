/*
 * Keeps one constant table row per picture format and answers questions about formats by walking
 * it: which format some bytes are, how to decode them, whether a name has a known extension. The
 * first row whose test accepts the bytes wins, so row order is precedence. A file is sniffed by
 * reading its start and running the same test as for bytes in memory. Decoding picks its row by
 * content and takes no account of a file name.
 */
#include "media/picture_file.h"

#include <new>

#include "media/bmp_file.h"
#include "media/gif_file.h"
#include "media/jpeg_file.h"
#include "media/png_file.h"
#include "media/tiff_file.h"
#include "media/webp_file.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace {

// The table rows hold spans over these arrays, not copies, so the arrays must live as long as the
// table.
constexpr const char* BMP_EXTENSIONS[] = {"bmp", "dib"};
constexpr const char* PNG_EXTENSIONS[] = {"png"};
constexpr const char* JPEG_EXTENSIONS[] = {"jpg", "jpeg", "jpe"};
constexpr const char* GIF_EXTENSIONS[] = {"gif"};
constexpr const char* TIFF_EXTENSIONS[] = {"tif", "tiff"};
constexpr const char* WEBP_EXTENSIONS[] = {"webp"};

// Only JPEG can be decoded at a smaller scale: the others refuse a picture
// beyond the limit whatever LARGE says.
constexpr PictureFormatInfo FORMATS[] = {
    {PictureFormat::Bmp, "BMP", BMP_EXTENSIONS, "image/bmp", IsBmpData,
     [](const uint8_t* d, std::size_t s, LargePicture) { return DecodeBmp(d, s); }},
    {PictureFormat::Png, "PNG", PNG_EXTENSIONS, "image/png", IsPngData,
     [](const uint8_t* d, std::size_t s, LargePicture) { return DecodePng(d, s); }},
    {PictureFormat::Jpeg, "JPEG", JPEG_EXTENSIONS, "image/jpeg", IsJpegData, DecodeJpeg},
    {PictureFormat::Gif, "GIF", GIF_EXTENSIONS, "image/gif", IsGifData,
     [](const uint8_t* d, std::size_t s, LargePicture) { return DecodeGif(d, s); }},
    {PictureFormat::Tiff, "TIFF", TIFF_EXTENSIONS, "image/tiff", IsTiffData,
     [](const uint8_t* d, std::size_t s, LargePicture) { return DecodeTiff(d, s); }},
    {PictureFormat::Webp, "WebP", WEBP_EXTENSIONS, "image/webp", IsWebpData,
     [](const uint8_t* d, std::size_t s, LargePicture) { return DecodeWebp(d, s); }},
};

}  // namespace

std::span<const PictureFormatInfo> PictureFormats()
{
    return FORMATS;
}

std::string PictureFormatsText()
{
    std::string text;
    for (const PictureFormatInfo& format : FORMATS)
        text += (text.empty() ? "" : ", ") + std::string(format.name);
    return text;
}

PictureFormat SniffPictureFormat(const uint8_t* data, std::size_t size)
{
    for (const PictureFormatInfo& entry : FORMATS)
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
    // The count read is passed on, not the buffer size, because a short file leaves the rest of
    // the buffer uninitialised. IsPngData, for one, turns down fewer than 8 bytes.
    const std::size_t read = file.ReadAt(0, start, sizeof start);
    return SniffPictureFormat(start, read);
}

Result<RgbPicture> DecodePicture(const uint8_t* data, std::size_t size, LargePicture large)
{
    for (const PictureFormatInfo& entry : FORMATS) {
        if (!entry.matches(data, size))
            continue;
        // The matching reader's answer is final: if it fails, no later row is tried. A reader may
        // let std::bad_alloc escape, as DecodePng does after freeing libpng's state, and it
        // becomes a Failure here; other exceptions go on to the caller.
        try {
            return entry.decode(data, size, large);
        } catch (const std::bad_alloc&) {
            return Failure{"", REASON_PICTURE_OUT_OF_MEMORY};
        }
    }
    return Failure{"", "not a picture in a format the program reads (" + PictureFormatsText() + ")"};
}

bool HasPictureExtension(const std::string& name)
{
    // The dot is part of the compared ending, so "a.png" matches but "apng" does not.
    for (const PictureFormatInfo& format : FORMATS)
        for (const char* extension : format.extensions)
            if (EndsWithNoCase(name, std::string(".") + extension))
                return true;
    return false;
}
