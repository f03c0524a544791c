#include "media/tiff_file.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "media/exif_orientation.h"
#include "platform/large_buffer.h"

namespace {

constexpr std::size_t TIFF_SIGNATURE_SIZE = 4;
constexpr uint8_t CLASSIC_MAGIC = 42;
constexpr uint8_t BIG_MAGIC = 43;
// The most memory libtiff may take in one piece for its own buffers (a
// strip or tile, a tag's values): an uncompressed 16-bit RGBA strip as
// large as the largest picture taken. Without a limit a few bytes of file
// can ask for gigabytes.
constexpr tmsize_t MAX_LIBTIFF_ALLOCATION = MAX_PICTURE_PIXELS * 8;
// TIFFRGBAImageOK's message buffer, of the size its declaration asks for.
constexpr std::size_t LIBTIFF_MESSAGE_SIZE = 1024;

// The file in memory, as libtiff's client procedures see it. It is not
// offered as a mapped file: libtiff may then work on mapped bytes in place,
// and these are the caller's, read-only.
struct MemoryFile {
    const uint8_t* data;
    toff_t size;
    toff_t position = 0;
    // libtiff's first error, for the reason.
    std::string error;
};

tmsize_t ReadFromMemory(thandle_t handle, void* out, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0 || file->position >= file->size)
        return 0;
    const toff_t given = std::min<toff_t>(static_cast<toff_t>(count), file->size - file->position);
    std::memcpy(out, file->data + file->position, given);
    file->position += given;
    return static_cast<tmsize_t>(given);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t SeekInMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->size;
    // libtiff passes a negative relative offset as its two's complement.
    file->position = base + offset;
    return file->position;
}

int CloseMemory(thandle_t)
{
    return 0;
}

toff_t MemorySize(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->size;
}

int RefuseMapping(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapMemory(thandle_t, void*, toff_t) {}

// Keeps libtiff's first error message; returning 1 tells libtiff the message
// was handled, so its own handler does not print it.
int KeepError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    auto* file = static_cast<MemoryFile*>(user);
    if (file->error.empty()) {
        char message[256];
        std::vsnprintf(message, sizeof message, format, arguments);
        file->error = message;
    }
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The process-wide handlers print to standard error; the few messages libtiff
// gives before a handle's own handlers are in place must not reach it either.
void SilenceLibtiff()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

Failure Damaged(const MemoryFile& file, const char* otherwise)
{
    return Failure{"", std::string("damaged TIFF file (") + (file.error.empty() ? otherwise : file.error.c_str()) + ")"};
}

// One RGBA raster pixel as libtiff gives it (its colours already multiplied
// by its opacity) laid over black: the colours as they are.
void PutRasterPixel(uint32_t abgr, uint8_t* out)
{
    out[0] = static_cast<uint8_t>(TIFFGetR(abgr));
    out[1] = static_cast<uint8_t>(TIFFGetG(abgr));
    out[2] = static_cast<uint8_t>(TIFFGetB(abgr));
}

Result<RgbPicture> DecodeFirstPicture(TIFF* tiff, MemoryFile& file)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0)
        return Damaged(file, "no picture size");
    if (uint64_t{width} * height > MAX_PICTURE_PIXELS)
        return Failure{"", PictureTooLargeReason("picture", width, height)};
    char message[LIBTIFF_MESSAGE_SIZE] = "";
    if (!TIFFRGBAImageOK(tiff, message))
        return Failure{"", std::string("TIFF picture cannot be read as colours (") + message + ")"};

    // libtiff's RGBA reading flips a picture but does not turn it: it is
    // read as stored and turned as its orientation says (the same numbers
    // as EXIF's, which took them from TIFF).
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    LargeVector<uint32_t> raster(static_cast<std::size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
        return Damaged(file, "its pixels cannot be read");
    RgbPicture picture;
    picture.Resize(static_cast<int>(width), static_cast<int>(height));
    uint8_t* out = picture.rgb.data();
    for (uint32_t pixel : raster) {
        PutRasterPixel(pixel, out);
        out += RgbPicture::CHANNELS;
    }
    if (orientation == ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        return picture;
    return OrientPicture(picture, orientation);
}

}  // namespace

bool IsTiffData(const uint8_t* data, std::size_t size)
{
    if (size < TIFF_SIGNATURE_SIZE)
        return false;
    const bool little = data[0] == 'I' && data[1] == 'I' && data[3] == 0;
    const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0;
    const uint8_t magic = little ? data[2] : data[3];
    return (little || big) && (magic == CLASSIC_MAGIC || magic == BIG_MAGIC);
}

Result<RgbPicture> DecodeTiff(const uint8_t* data, std::size_t size)
{
    if (!IsTiffData(data, size))
        return Failure{"", "not a TIFF file"};
    SilenceLibtiff();
    MemoryFile file{data, size, 0, {}};
    const std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return Failure{"", "out of memory"};
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MAX_LIBTIFF_ALLOCATION);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, &file);
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &file, ReadFromMemory, RefuseWrite,
                                                                   SeekInMemory, CloseMemory, MemorySize, RefuseMapping,
                                                                   UnmapMemory, options.get()));
    if (!tiff)
        return Damaged(file, "its header cannot be read");
    return DecodeFirstPicture(tiff.get(), file);
}
