#include "media/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/file_io.h"

namespace {

constexpr std::size_t PNG_SIGNATURE_SIZE = 8;
constexpr int RGBA_CHANNELS = 4;
// libpng's count for png_set_keep_unknown_chunks meaning every chunk except
// the header, palette, transparency, data and end chunks. The picture needs
// nothing else, and what libpng keeps it first reads whole into memory it
// takes and clears for the length the chunk declares, up to 2 GB for a few
// bytes of file; a chunk it does not keep is passed over in small pieces.
constexpr int ALL_BUT_THE_PICTURES_CHUNKS = -1;
// The most bytes deflate can give for one compressed byte: a match of 258
// bytes coded in two bits.
constexpr uint64_t MAX_DEFLATE_EXPANSION = 1032;
// Adam7 has seven passes.
constexpr int INTERLACE_PASSES = 7;

// libpng reports errors through a callback that must not return: it keeps
// the message here and jumps back to the setjmp of the routine that runs it.
struct PngSession {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    char message[160] = "";
    // Set with the declared size when the picture is beyond MAX_PICTURE_PIXELS.
    bool tooLarge = false;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    std::snprintf(session->message, sizeof session->message, "%s", message);
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, std::size_t count)
{
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    if (count > session->size - session->position)
        png_error(png, "file is truncated");
    std::memcpy(out, session->data + session->position, count);
    session->position += count;
}

// One row of 8- or 16-bit RGBA samples (16-bit ones big-endian) laid over
// black: each colour is multiplied by its opacity and rounded to 8 bits.
void BlendRowOverBlack(const uint8_t* rgba, int width, bool sixteenBit, uint8_t* rgb)
{
    if (!sixteenBit) {
        for (int x = 0; x < width; ++x, rgba += RGBA_CHANNELS, rgb += 3) {
            const unsigned alpha = rgba[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<uint8_t>((rgba[c] * alpha + 127) / 255);
        }
        return;
    }
    constexpr uint64_t FULL = 65535ull * 65535ull;
    for (int x = 0; x < width; ++x, rgba += 2 * RGBA_CHANNELS, rgb += 3) {
        const uint64_t alpha = (static_cast<uint64_t>(rgba[6]) << 8) | rgba[7];
        for (int c = 0; c < 3; ++c) {
            const uint64_t value = (static_cast<uint64_t>(rgba[2 * c]) << 8) | rgba[2 * c + 1];
            rgb[c] = static_cast<uint8_t>((value * alpha * 255 + FULL / 2) / FULL);
        }
    }
}

// The bytes of filtered rows the picture's data holds when inflated: each
// row of each pass, with its filter byte.
uint64_t FilteredDataBytes(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height)
{
    const uint64_t bitsPerPixel = uint64_t{png_get_channels(png, info)} * png_get_bit_depth(png, info);
    const auto rowsOf = [bitsPerPixel](uint64_t rows, uint64_t columns) {
        return columns == 0 ? 0 : rows * (1 + (columns * bitsPerPixel + 7) / 8);
    };
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE)
        return rowsOf(height, width);
    uint64_t bytes = 0;
    for (int pass = 0; pass < INTERLACE_PASSES; ++pass)
        bytes += rowsOf(PNG_PASS_ROWS(height, pass), PNG_PASS_COLS(width, pass));
    return bytes;
}

// Runs the whole decoding. Only plain data lives in this frame, so a jump
// back from libpng's error callback skips no destructor; the buffers it fills
// belong to the caller.
bool DecodeWithLibpng(png_structp png, png_infop info, RgbPicture* picture, std::vector<uint8_t>* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, png_get_error_ptr(png), ReadFromMemory);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, ALL_BUT_THE_PICTURES_CHUNKS);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (width == 0 || height == 0)
        png_error(png, "picture size out of range");
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    if (static_cast<uint64_t>(width) * height > MAX_PICTURE_PIXELS) {
        session->tooLarge = true;
        session->width = width;
        session->height = height;
        return false;
    }
    // The rest of the file cannot inflate to more than this: a size it cannot
    // hold is refused before any memory is taken for its rows.
    if (FilteredDataBytes(png, info, width, height) > (session->size - session->position) * MAX_DEFLATE_EXPANSION)
        png_error(png, "file is too short for its picture size");

    // Everything becomes RGBA with 8 or 16 bits per sample.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const bool sixteenBit = png_get_bit_depth(png, info) == 16;
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (png_get_channels(png, info) != RGBA_CHANNELS || rowBytes != width * RGBA_CHANNELS * (sixteenBit ? 2u : 1u))
        png_error(png, "unexpected sample layout");

    picture->Resize(static_cast<int>(width), static_cast<int>(height));
    // An interlaced picture is complete only after its last pass: all rows
    // stay in memory until then. Otherwise one row at a time is enough.
    rows->resize(passes > 1 ? rowBytes * height : rowBytes);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            uint8_t* row = rows->data() + (passes > 1 ? rowBytes * y : 0);
            png_read_row(png, row, nullptr);
            if (pass == passes - 1)
                BlendRowOverBlack(row, picture->width, sixteenBit, picture->Row(static_cast<int>(y)));
        }
    return true;
}

}  // namespace

bool IsPngData(const uint8_t* data, std::size_t size)
{
    return size >= PNG_SIGNATURE_SIZE && png_sig_cmp(data, 0, PNG_SIGNATURE_SIZE) == 0;
}

Result<RgbPicture> DecodePng(const uint8_t* data, std::size_t size)
{
    if (!IsPngData(data, size))
        return Failure{"", "not a PNG file"};
    PngSession session{data, size};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnPngError, IgnorePngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Failure{"", "out of memory"};
    }
    RgbPicture picture;
    std::vector<uint8_t> rows;
    bool decoded = false;
    try {
        decoded = DecodeWithLibpng(png, info, &picture, &rows);
    } catch (...) {
        // Memory for the picture ran out: libpng's state goes too.
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (session.tooLarge)
        return Failure{"", PictureTooLargeReason("picture", session.width, session.height)};
    if (!decoded)
        return Failure{"", std::string("damaged PNG file (") + session.message + ")"};
    return picture;
}

Result<std::vector<uint8_t>> EncodePng(const RgbPicture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    const auto stride = static_cast<png_int_32>(picture.RowBytes());
    png_alloc_size_t size = 0;
    if (picture.width <= 0 || picture.height <= 0 ||
        !png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), stride, nullptr))
        return Failure{"", std::string("cannot encode PNG picture (") + image.message + ")"};
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.rgb.data(), stride, nullptr))
        return Failure{"", std::string("cannot encode PNG picture (") + image.message + ")"};
    bytes.resize(size);
    return bytes;
}

Status WritePng(const std::string& path, const RgbPicture& picture)
{
    Result<std::vector<uint8_t>> bytes = EncodePng(picture);
    if (!bytes)
        return Failure{path, bytes.Error().reason};
    if (Status written = WriteFileReplacing(path, *bytes); !written)
        return Failure{path, written.Error().reason};
    return Success();
}
