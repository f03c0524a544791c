#include "media/tiff_file.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
// Palette pictures whose colours this reader looks up itself: 8-bit
// indices, so a colour map of 256 entries.
constexpr uint16_t PALETTE_INDEX_BITS = 8;
constexpr std::size_t PALETTE_ENTRIES = std::size_t{1} << PALETTE_INDEX_BITS;
// The one depth of CMYK samples libtiff's RGBA reading converts.
constexpr uint16_t CMYK_SAMPLE_BITS = 8;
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

// The sample that holds the opacity of a grey or palette picture whose
// colours are not multiplied by it (unassociated alpha), when libtiff's RGBA
// reading leaves that to its caller: it multiplies RGB colours by such an
// alpha, but gives grey and palette colours as they are and drops the alpha
// of 16-bit grey and of palettes altogether. Nothing for other pictures.
std::optional<uint16_t> UnappliedAlphaSample(TIFF* tiff)
{
    uint16_t photometric = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds))
        return std::nullopt;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    const bool greyOrPalette = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ||
                               photometric == PHOTOMETRIC_PALETTE;
    if (!greyOrPalette || (bits != 8 && bits != 16) || extraCount >= samples || samples - extraCount != 1)
        return std::nullopt;
    for (uint16_t i = 0; i < extraCount; ++i)
        if (extraKinds[i] == EXTRASAMPLE_UNASSALPHA)
            return static_cast<uint16_t>(1 + i);
    return std::nullopt;
}

// Sample SAMPLE of every pixel at 8 bits, in stored order, from 8- or 16-bit
// samples (16-bit ones rounded), read strip by strip or tile by tile, whether
// the samples of a pixel lie together or in planes of their own.
Result<LargeVector<uint8_t>> ReadSample(TIFF* tiff, MemoryFile& file, uint32_t width, uint32_t height, uint16_t sample)
{
    uint16_t samples = 1;
    uint16_t bits = 8;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    const std::size_t sampleBytes = bits / 8;
    const std::size_t pixelBytes = separate ? sampleBytes : sampleBytes * samples;
    const std::size_t offset = separate ? 0 : sampleBytes * sample;
    const uint16_t plane = separate ? sample : 0;
    const auto valueAt = [&](const uint8_t* pixel) {
        if (sampleBytes == 1)
            return pixel[offset];
        uint16_t value = 0;  // libtiff gives samples in the machine's byte order
        std::memcpy(&value, pixel + offset, sizeof value);
        return static_cast<uint8_t>((value + 128u) / 257u);
    };
    LargeVector<uint8_t> values(static_cast<std::size_t>(width) * height);
    if (TIFFIsTiled(tiff)) {
        uint32_t tileWidth = 0;
        uint32_t tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileSize = TIFFTileSize(tiff);
        // Held to libtiff's own limit for one piece of memory.
        if (tileWidth == 0 || tileHeight == 0 || tileSize > MAX_LIBTIFF_ALLOCATION ||
            tileSize < static_cast<tmsize_t>(std::size_t{tileWidth} * tileHeight * pixelBytes))
            return Damaged(file, "its tiles cannot be read");
        std::vector<uint8_t> tile(static_cast<std::size_t>(tileSize));
        for (uint32_t top = 0; top < height; top += tileHeight)
            for (uint32_t left = 0; left < width; left += tileWidth) {
                if (TIFFReadTile(tiff, tile.data(), left, top, 0, plane) < 0)
                    return Damaged(file, "its tiles cannot be read");
                for (uint32_t y = top; y < std::min(height, top + tileHeight); ++y)
                    for (uint32_t x = left; x < std::min(width, left + tileWidth); ++x)
                        values[std::size_t{y} * width + x] =
                            valueAt(tile.data() + (std::size_t{y - top} * tileWidth + (x - left)) * pixelBytes);
            }
        return values;
    }
    const tmsize_t rowSize = TIFFScanlineSize(tiff);
    if (rowSize > MAX_LIBTIFF_ALLOCATION || rowSize < static_cast<tmsize_t>(width * pixelBytes))
        return Damaged(file, "its rows cannot be read");
    std::vector<uint8_t> row(static_cast<std::size_t>(rowSize));
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, plane) < 0)
            return Damaged(file, "its rows cannot be read");
        for (uint32_t x = 0; x < width; ++x)
            values[std::size_t{y} * width + x] = valueAt(row.data() + x * pixelBytes);
    }
    return values;
}

// An 8-bit palette's colours at 8 bits, as libtiff's RGBA reading takes
// them: the high byte of each 16-bit entry, or the entries as they are where
// none is above 255 (a map written with 8-bit values).
using PaletteColours = std::array<std::array<uint8_t, RgbPicture::CHANNELS>, PALETTE_ENTRIES>;

std::optional<PaletteColours> EightBitPalette(TIFF* tiff)
{
    uint16_t bits = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    uint16_t* maps[RgbPicture::CHANNELS] = {};
    if (bits != PALETTE_INDEX_BITS || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2]))
        return std::nullopt;
    bool eightBitValues = true;
    for (const uint16_t* map : maps)
        eightBitValues = eightBitValues && std::all_of(map, map + PALETTE_ENTRIES, [](uint16_t v) { return v <= UINT8_MAX; });
    PaletteColours colours{};
    for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i)
        for (int c = 0; c < RgbPicture::CHANNELS; ++c)
            colours[i][c] = static_cast<uint8_t>(eightBitValues ? maps[c][i] : maps[c][i] >> 8);
    return colours;
}

// libtiff's RGBA reading takes CMYK at 8 bits a sample only; other depths it
// refuses with words that do not say why.
std::optional<Failure> UnreadableCmyk(TIFF* tiff)
{
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t bits = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    if (photometric != PHOTOMETRIC_SEPARATED || bits == CMYK_SAMPLE_BITS)
        return std::nullopt;
    return Failure{"", std::to_string(bits) + "-bit CMYK TIFF pictures are not supported"};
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
    if (std::optional<Failure> refused = UnreadableCmyk(tiff))
        return *refused;

    // The opacity is read first, while libtiff's reading of strips and
    // tiles starts afresh. So is the grey or palette index beside it:
    // libtiff misplaces such samples and the opacity in tiles cut by the
    // picture's right edge.
    std::optional<LargeVector<uint8_t>> alpha;
    // The grey level, or with a palette the index of each pixel's colour.
    std::optional<LargeVector<uint8_t>> colourSample;
    std::optional<PaletteColours> palette;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (const std::optional<uint16_t> alphaSample = UnappliedAlphaSample(tiff)) {
        Result<LargeVector<uint8_t>> read = ReadSample(tiff, file, width, height, *alphaSample);
        if (!read)
            return read.Error();
        alpha = std::move(*read);
        if (photometric == PHOTOMETRIC_PALETTE)
            palette = EightBitPalette(tiff);
        if (photometric != PHOTOMETRIC_PALETTE || palette) {
            Result<LargeVector<uint8_t>> readColour = ReadSample(tiff, file, width, height, 0);
            if (!readColour)
                return readColour.Error();
            colourSample = std::move(*readColour);
        }
    }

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
    if (alpha) {
        // Laid over black as the other readers do: each colour times its
        // opacity, rounded.
        for (std::size_t i = 0; i < alpha->size(); ++i)
            for (int c = 0; c < RgbPicture::CHANNELS; ++c) {
                uint8_t& sample = picture.rgb[i * RgbPicture::CHANNELS + c];
                if (colourSample) {
                    const uint8_t value = (*colourSample)[i];
                    if (palette)
                        sample = (*palette)[value][c];
                    else
                        sample = photometric == PHOTOMETRIC_MINISWHITE ? static_cast<uint8_t>(255 - value) : value;
                }
                sample = static_cast<uint8_t>((sample * unsigned{(*alpha)[i]} + 127) / 255);
            }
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
