/*
 * Decodes the first frame of a GIF in memory by pulling records from giflib one at a time. Data
 * flows from the memory source through giflib's read callback into a line buffer and from there,
 * through the colour table, onto the canvas. Extensions met before the frame may set its
 * transparent colour, which is carried along until the image descriptor arrives. Records have to
 * be consumed in file order, because giflib keeps its read position in the shared file handle.
 */
#include "media/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t GIF_SIGNATURE_SIZE = 6;
// The graphics control extension, which holds the transparent colour of the
// frame that follows it.
constexpr int GRAPHICS_CONTROL_EXTENSION = 0xF9;
// An interlaced frame stores every 8th row from row 0, then every 8th from
// row 4, every 4th from row 2 and every 2nd from row 1.
constexpr int INTERLACE_PASSES = 4;
constexpr int INTERLACE_START[INTERLACE_PASSES] = {0, 4, 2, 1};
constexpr int INTERLACE_STEP[INTERLACE_PASSES] = {8, 8, 4, 2};

// A read cursor over bytes owned by the caller. The position does not pass the size, so the
// subtraction in ReadFromMemory cannot wrap.
struct MemorySource {
    const uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<MemorySource*>(gif->UserData);
    // A negative count would turn into a huge size_t, so it is taken as 0.
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    const std::size_t given = std::min(wanted, source->size - source->position);
    std::memcpy(out, source->data + source->position, given);
    source->position += given;
    // At the end of the data this is less than was asked for, which giflib takes as a read error;
    // a truncated file thus surfaces as a Failure.
    return static_cast<int>(given);
}

Failure Damaged(int error)
{
    const char* reason = GifErrorString(error);
    return Failure{"", std::string("damaged GIF file (") + (reason ? reason : "unknown error") + ")"};
}

// Closes the file however the decoding ends.
struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        // The close result is dropped: by then the picture or the Failure has been settled.
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// The transparent colour index a graphics control extension sets, or
// NO_TRANSPARENT_COLOR. Extensions of other kinds are passed over.
Result<int> ReadExtension(GifFileType* gif, int transparent)
{
    // The value passed in comes back unchanged unless this extension is a valid graphics control
    // one, so a comment block between it and the frame does not lose the colour.
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return Damaged(gif->Error);
    // The block is null for an extension without data. Otherwise its first byte is the length and
    // the data follows, hence block[0] and block + 1.
    if (code == GRAPHICS_CONTROL_EXTENSION && block) {
        GraphicsControlBlock control{};
        // A control block whose transparency flag is off yields NO_TRANSPARENT_COLOR, so a later
        // block also cancels the colour of an earlier one.
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparent = control.TransparentColor;
    }
    // The remaining sub-blocks must be read up to the terminator, or the next record type would be
    // taken from the middle of this extension.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return Damaged(gif->Error);
    }
    return transparent;
}

// Reads the frame's rows in their stored order (interlaced or not) and puts
// their colours on the canvas at the frame's place.
Status ReadFrame(GifFileType* gif, int transparent, RgbPicture& picture)
{
    const GifImageDesc& frame = gif->Image;
    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors)
        return Failure{"", "GIF file has no colour table"};
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // Here y counts from the top of the frame. The canvas must already reach frame.Top +
    // frame.Height and frame.Left + frame.Width, as DecodeFirstFrame arranges.
    const auto putRow = [&](int y) {
        uint8_t* out = picture.Row(frame.Top + y) + static_cast<std::size_t>(frame.Left) * RgbPicture::CHANNELS;
        for (int x = 0; x < frame.Width; ++x, out += RgbPicture::CHANNELS) {
            const int index = line[static_cast<std::size_t>(x)];
            if (index == transparent || index >= colours->ColorCount)
                continue;  // stays black
            const GifColorType& colour = colours->Colors[index];
            out[0] = colour.Red;
            out[1] = colour.Green;
            out[2] = colour.Blue;
        }
    };
    const int passes = frame.Interlace ? INTERLACE_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? INTERLACE_START[pass] : 0;
        const int step = frame.Interlace ? INTERLACE_STEP[pass] : 1;
        // An interlaced frame of 10 rows arrives as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        // In a very low frame a pass may have no row at all.
        for (int y = start; y < frame.Height; y += step) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                return Damaged(gif->Error);
            putRow(y);
        }
    }
    return Success();
}

Result<RgbPicture> DecodeFirstFrame(GifFileType* gif)
{
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return Damaged(gif->Error);
        // The trailer came before any image descriptor.
        if (record == TERMINATE_RECORD_TYPE)
            return Failure{"", "GIF file holds no picture"};
        if (record == EXTENSION_RECORD_TYPE) {
            Result<int> set = ReadExtension(gif, transparent);
            if (!set)
                return set.Error();
            transparent = *set;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return Damaged(D_GIF_ERR_WRONG_RECORD);
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return Damaged(gif->Error);
        break;
    }
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
        return Failure{"", "GIF frame of " + std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                               " pixels is not valid"};
    // Sizes are 16-bit numbers in the file: these sums cannot overflow.
    const int width = std::max(gif->SWidth, frame.Left + frame.Width);
    const int height = std::max(gif->SHeight, frame.Top + frame.Height);
    // Multiplied in 64 bits, as two 16-bit sizes can exceed an int, and checked before the canvas
    // is allocated.
    if (int64_t{width} * height > MAX_PICTURE_PIXELS)
        return Failure{"", PictureTooLargeReason("picture", width, height)};
    RgbPicture picture;
    picture.Resize(width, height);
    if (Status read = ReadFrame(gif, transparent, picture); !read)
        return read.Error();
    return picture;
}

}  // namespace

bool IsGifData(const uint8_t* data, std::size_t size)
{
    return size >= GIF_SIGNATURE_SIZE &&
           (std::memcmp(data, "GIF87a", GIF_SIGNATURE_SIZE) == 0 || std::memcmp(data, "GIF89a", GIF_SIGNATURE_SIZE) == 0);
}

Result<RgbPicture> DecodeGif(const uint8_t* data, std::size_t size)
{
    if (!IsGifData(data, size))
        return Failure{"", "not a GIF file"};
    // giflib keeps a pointer to this source, so it is declared before the handle and thereby
    // outlives it.
    MemorySource source{data, size};
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadFromMemory, &error));
    if (!gif)
        return Damaged(error);
    return DecodeFirstFrame(gif.get());
}
