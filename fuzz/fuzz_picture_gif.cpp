// The GIF reader: any bytes give either a picture at least as large as the
// logical screen the file declares, its samples all there, or a failure with
// a reason. Reading the same bytes again gives the same picture.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "media/gif_file.h"

namespace {

// The reader takes the picture's memory before it decodes the first frame,
// so a few bytes declaring a large screen or frame cost the allocation of
// all its samples; inputs declaring more than this are passed over to keep
// the runs fast (the reader's own limit is the unit tests' business).
using fuzz::MAX_FUZZED_PIXELS;
// The logical screen's width and height, 16-bit little-endian, behind the
// six-byte signature; then its flags (a global colour table of 3 << (1 +
// the low three bits) bytes follows when the top bit is set) and two bytes.
constexpr size_t SCREEN_WIDTH_OFFSET = 6;
constexpr size_t SCREEN_HEIGHT_OFFSET = 8;
constexpr size_t SCREEN_FLAGS_OFFSET = 10;
constexpr size_t SCREEN_DESCRIPTOR_END = 13;
constexpr uint8_t COLOUR_TABLE_FLAG = 0x80;
constexpr uint8_t COLOUR_TABLE_SIZE_BITS = 0x07;
// Blocks: an extension (introducer, label, sub-blocks ending in an empty
// one) or an image descriptor (separator, left, top, width, height).
constexpr uint8_t EXTENSION_INTRODUCER = 0x21;
constexpr uint8_t IMAGE_SEPARATOR = 0x2C;
constexpr size_t FRAME_LEFT_OFFSET = 1;
constexpr size_t FRAME_TOP_OFFSET = 3;
constexpr size_t FRAME_WIDTH_OFFSET = 5;
constexpr size_t FRAME_HEIGHT_OFFSET = 7;

int Read16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

bool Costly(int width, int height)
{
    return int64_t{width} * height > MAX_FUZZED_PIXELS;
}

// Whether the screen, or the canvas the first frame (found past the
// extensions before it) makes at its place, is larger than the runs take.
bool DeclaresCostlyPicture(const uint8_t* data, size_t size)
{
    if (size < SCREEN_DESCRIPTOR_END)
        return false;
    if (Costly(Read16(data + SCREEN_WIDTH_OFFSET), Read16(data + SCREEN_HEIGHT_OFFSET)))
        return true;
    const uint8_t flags = data[SCREEN_FLAGS_OFFSET];
    size_t at = SCREEN_DESCRIPTOR_END +
                (flags & COLOUR_TABLE_FLAG ? size_t{3} << (1 + (flags & COLOUR_TABLE_SIZE_BITS)) : 0);
    while (at + 2 <= size && data[at] == EXTENSION_INTRODUCER) {
        at += 2;
        while (at < size && data[at] != 0)
            at += size_t{1} + data[at];
        ++at;
    }
    if (at + FRAME_HEIGHT_OFFSET + 2 > size || data[at] != IMAGE_SEPARATOR)
        return false;
    const int right = Read16(data + at + FRAME_LEFT_OFFSET) + Read16(data + at + FRAME_WIDTH_OFFSET);
    const int bottom = Read16(data + at + FRAME_TOP_OFFSET) + Read16(data + at + FRAME_HEIGHT_OFFSET);
    return Costly(std::max(Read16(data + SCREEN_WIDTH_OFFSET), right),
                  std::max(Read16(data + SCREEN_HEIGHT_OFFSET), bottom));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (DeclaresCostlyPicture(data, size))
        return 0;
    const Result<RgbPicture> picture = DecodeGif(data, size);
    if (!picture) {
        FUZZ_CHECK(!picture.Error().reason.empty());
        return 0;
    }
    FUZZ_CHECK(size >= SCREEN_HEIGHT_OFFSET + 2);
    FUZZ_CHECK(picture->width >= Read16(data + SCREEN_WIDTH_OFFSET) &&
               picture->height >= Read16(data + SCREEN_HEIGHT_OFFSET));
    FUZZ_CHECK(picture->width > 0 && picture->height > 0 &&
               int64_t{picture->width} * picture->height <= MAX_PICTURE_PIXELS);
    FUZZ_CHECK(picture->rgb.size() == picture->RowBytes() * static_cast<size_t>(picture->height));
    const Result<RgbPicture> again = DecodeGif(data, size);
    FUZZ_CHECK(again.Ok() && again->width == picture->width && again->rgb == picture->rgb);
    return 0;
}
