/*
 * Checks the bitmap reader against files assembled byte by byte in memory. A table row describes a
 * bitmap, build() or rle_bitmap() turns it into file bytes, and DecodeBmp must give either the
 * expected RGB bytes or a refusal with a reason. The expected pixels come from the row's own
 * function or strings, not from the file bytes, so an error in reading cannot cancel itself out.
 * The tables of good files are used twice, once whole and once cut short at successive lengths, so
 * a row added there is covered by both tests.
 */
#include "media/bmp_file.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low size bytes of value with the lowest byte first, as bitmap files store numbers.
// Nothing checks the range, so offset + size must lie inside bytes. With size 3 the top byte is
// dropped: 0x102030 becomes 30 20 10, which is the blue, green, red order of a palette entry.
void put(Bytes& bytes, size_t offset, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A bitmap file written field by field, independently of the reader.
struct BmpLayout {
    // A 12-byte header stores only the low 16 bits of this and of the height.
    int width = 0;
    int height = 0;  // negative: rows stored top-down
    int bitCount = 24;
    // 12 selects the short header. Any other value must be at least 40, because build() then
    // writes fields up to byte 50 of the file.
    uint32_t infoSize = 40;
    // The format's own numbers: 0 plain rows, 1 RLE8, 2 RLE4, 3 bit-field masks, 5 PNG.
    uint32_t compression = 0;
    std::vector<uint32_t> masks = {};  // red, green, blue[, alpha]
    std::vector<uint32_t> palette = {};  // 0x00RRGGBB
    // Written to the header as it stands and not taken from palette.size(). In the format 0 means
    // the full palette for the bit count, so a shorter palette needs its count here. A 12-byte
    // header has no such field.
    uint32_t coloursUsed = 0;
    size_t gap = 0;  // unused bytes between the tables and the pixels
    // The stored value of picture pixel (x, y), y counted from the top: a
    // palette index, 0xRRGGBB for 24 bits, the packed word otherwise.
    std::function<uint32_t(int, int)> pixel = {};
};

// Lays out the file header, the info header, the masks, the palette, the gap and then the rows.
// The file ends with the last stored row, so cutting even one byte damages pixel data or its
// padding.
Bytes build(const BmpLayout& layout)
{
    const int rows = layout.height < 0 ? -layout.height : layout.height;
    // Rows are padded to a multiple of 4 bytes. Seven pixels of 24 bits are 168 bits; (168 + 31) /
    // 32 is 6, times 4 gives 24 bytes for 21 bytes of pixels.
    const size_t stride = (static_cast<size_t>(layout.width) * static_cast<size_t>(layout.bitCount) + 31) / 32 * 4;
    // Only behind a 40-byte header do the masks take room of their own and push the palette and
    // pixels back. Longer headers have fields for them inside.
    const bool masksBehindHeader = layout.infoSize == 40 && !layout.masks.empty();
    // The 12-byte header has 16-bit sizes and 3-byte palette entries.
    const bool core = layout.infoSize == 12;
    const size_t entry = core ? 3 : 4;
    const size_t tables = (masksBehindHeader ? 4 * layout.masks.size() : 0) + entry * layout.palette.size();
    // For a 124-byte header without tables this is 14 + 124 = 138; for a 40-byte header with three
    // masks it is 14 + 40 + 12 = 66.
    const size_t offset = 14 + layout.infoSize + tables + layout.gap;
    // The filler is not zero, so a reader that takes gap bytes for pixels or palette entries gives
    // wrong colours instead of a plausible black.
    Bytes bytes(offset + stride * static_cast<size_t>(rows), 0xA5);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    put(bytes, 10, static_cast<uint32_t>(offset), 4);
    // Header fields that are not set below must read as 0, not as the filler.
    std::fill(bytes.begin() + 14, bytes.begin() + 14 + layout.infoSize, 0);
    put(bytes, 14, layout.infoSize, 4);
    if (core) {
        put(bytes, 18, static_cast<uint32_t>(layout.width), 2);
        put(bytes, 20, static_cast<uint32_t>(layout.height), 2);
        put(bytes, 22, 1, 2);
        put(bytes, 24, static_cast<uint32_t>(layout.bitCount), 2);
    } else {
        put(bytes, 18, static_cast<uint32_t>(layout.width), 4);
        // A negative height is stored in two's complement, -4 as 0xFFFFFFFC, and that sign is what
        // marks the rows as top-down. The 16-bit field of the short header is not used for this.
        put(bytes, 22, static_cast<uint32_t>(layout.height), 4);
        put(bytes, 26, 1, 2);
        put(bytes, 28, static_cast<uint32_t>(layout.bitCount), 2);
        put(bytes, 30, layout.compression, 4);
        put(bytes, 46, layout.coloursUsed, 4);
    }
    // Byte 54 is right in both cases: it is the first byte behind a 40-byte header (14 + 40) and
    // also the place of the red mask field within a longer one. A fourth mask, alpha, lands at 66.
    for (size_t i = 0; i < layout.masks.size(); ++i)
        put(bytes, 54 + 4 * i, layout.masks[i], 4);
    const size_t paletteStart = 14 + layout.infoSize + (masksBehindHeader ? 4 * layout.masks.size() : 0);
    for (size_t i = 0; i < layout.palette.size(); ++i)
        put(bytes, paletteStart + entry * i, layout.palette[i], static_cast<int>(entry));
    for (int y = 0; y < rows; ++y) {
        // Without a negative height the bottom row comes first in the file: of 5 rows, picture row
        // 0 is stored as row 4.
        const int stored = layout.height < 0 ? y : rows - 1 - y;
        uint8_t* row = bytes.data() + offset + static_cast<size_t>(stored) * stride;
        // Clears the padding too. The packing of small pixels below ORs into the row, so it would
        // mix with the filler without this.
        std::fill(row, row + stride, 0);
        for (int x = 0; x < layout.width; ++x) {
            const uint32_t value = layout.pixel(x, y);
            if (layout.bitCount <= 8) {
                const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(layout.bitCount);
                // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 3 starts
                // at bit 12, so it goes into byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
                // The value must fit in bitCount bits or it spills into its neighbour.
                row[bit / 8] |= static_cast<uint8_t>(value << (8 - layout.bitCount - static_cast<int>(bit % 8)));
            } else {
                // The word is written whole and only its low bitCount / 8 bytes are copied, so a
                // 24-bit pixel 0xRRGGBB is stored as blue, green, red and does not touch the next
                // pixel.
                Bytes packed(4);
                put(packed, 0, value, 4);
                std::copy(packed.begin(), packed.begin() + layout.bitCount / 8,
                          row + static_cast<size_t>(x) * static_cast<size_t>(layout.bitCount / 8));
            }
        }
    }
    return bytes;
}

// Lists the picture as the decoder must return it: top row first, three bytes a pixel in red,
// green, blue order, with no row padding.
Bytes expected_rgb(int width, int height, const std::function<uint32_t(int, int)>& rgb)
{
    Bytes out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = rgb(x, y);
            out.insert(out.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
        }
    return out;
}

// A test pattern whose channels follow different formulas, so that swapped channels, mirrored rows
// or a wrong stride show up. Pixel (2, 1) gives red 75, green 16 and blue 5, which is 0x4B1005.
// The top byte stays 0, which the variant with every alpha 0 relies on.
uint32_t colour(int x, int y)
{
    return static_cast<uint32_t>(((x * 37 + y) & 0xFF) << 16 | ((y * 11 + 5) & 0xFF) << 8 | ((x * y + 3) & 0xFF));
}

// One good bitmap and the picture it must decode to. Both functions count y from the top,
// whichever way the rows are stored.
struct Variant {
    const char* name;
    BmpLayout layout;
    std::function<uint32_t(int, int)> expected;  // 0xRRGGBB of pixel (x, y)
};

// The functions in the table outlive this call, so the lambdas hold their palette and helper
// lambdas by copy; a capture by reference would dangle.
std::vector<Variant> variants()
{
    // The fourth byte is set to something other than 0 to show that it is ignored when no mask
    // names it.
    const auto packedRgbx = [](int x, int y) { return colour(x, y) | 0xEE000000u; };
    // Swaps red and blue to suit masks with red in the low byte: 0x4B1005 is stored as 0x7705104B.
    // The 0x77 lies outside all three masks and must not reach the picture.
    const auto packedBgra = [](int x, int y) {
        const uint32_t c = colour(x, y);
        return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16 | 0x77000000u;
    };
    const auto rgb565 = [](int x, int y) { return static_cast<uint32_t>((x * 3 % 32) << 11 | (y * 7 % 64) << 5 | (x + y) % 32); };
    const auto from565 = [](int x, int y) {
        // Widens a channel to 0..255, rounding to the nearest: 3 of 31 is (765 + 15) / 31 = 25,
        // where cutting off would give 24. The decoder has to round the same way, since the
        // pictures are compared byte for byte.
        const auto scale = [](uint32_t v, uint32_t max) { return (v * 255 + max / 2) / max; };
        return scale(static_cast<uint32_t>(x * 3 % 32), 31) << 16 | scale(static_cast<uint32_t>(y * 7 % 64), 63) << 8 |
               scale(static_cast<uint32_t>((x + y) % 32), 31);
    };
    // Blue is held at its maximum, which must come out as exactly 255. The top bit is left 0, as
    // it belongs to no channel.
    const auto rgb555 = [](int x, int y) { return static_cast<uint32_t>((x % 32) << 10 | (y % 32) << 5 | 31); };
    const auto from555 = [](int x, int y) {
        const auto scale = [](uint32_t v) { return (v * 255 + 15) / 31; };
        return scale(static_cast<uint32_t>(x % 32)) << 16 | scale(static_cast<uint32_t>(y % 32)) << 8 | 255u;
    };
    const std::vector<uint32_t> palette = {0x102030, 0xFF8000, 0x00FF7F, 0xABCDEF};
    const auto index = [](int x, int y) { return static_cast<uint32_t>((x + 2 * y) % 4); };
    const auto fromPalette = [palette, index](int x, int y) { return palette[index(x, y)]; };
    // Stays within a byte only up to x = 5, so a bitmap that uses it can be at most 6 wide.
    const auto alpha = [](int x, int) { return static_cast<uint32_t>(x * 51); };  // 0, 51, ... 255
    // Alpha is applied as a blend over black, rounded to the nearest. At (1, 1) red is 38 and
    // alpha 51: (38 * 51 + 127) / 255 = 8, for an exact 7.6.
    const auto blend = [alpha](int x, int y) {
        const uint32_t c = colour(x, y);
        uint32_t out = 0;
        for (int shift : {16, 8, 0})
            out |= ((c >> shift & 0xFF) * alpha(x, y) + 127) / 255 << shift;
        return out;
    };

    // Two rows pin down rules that are easy to miss. An alpha mask whose alphas are all 0 leaves
    // the colours unblended, as the picture would otherwise be entirely black. A palette index
    // beyond the colours given, 200 with a palette of one, is black and not an error.
    return {
        {"24-bit, 124-byte header, pixels at 138", {.width = 7, .height = 5, .infoSize = 124, .pixel = colour}, colour},
        {"24-bit, 108-byte header, gap before the pixels",
         {.width = 6, .height = 3, .infoSize = 108, .gap = 9, .pixel = colour},
         colour},
        {"24-bit top-down", {.width = 5, .height = -4, .pixel = colour}, colour},
        {"32-bit without masks, fourth byte unused", {.width = 3, .height = 3, .bitCount = 32, .pixel = packedRgbx}, colour},
        {"32-bit with masks behind a 40-byte header (red in the low byte)",
         {.width = 4, .height = -2, .bitCount = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000},
          .pixel = packedBgra},
         colour},
        {"32-bit with alpha, 124-byte header",
         {.width = 6, .height = 2, .bitCount = 32, .infoSize = 124, .compression = 3,
          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
          .pixel = [colour = colour, alpha](int x, int y) { return colour(x, y) | alpha(x, y) << 24; }},
         blend},
        {"32-bit with an alpha mask but every alpha 0",
         {.width = 3, .height = 2, .bitCount = 32, .infoSize = 124, .compression = 3,
          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixel = colour},
         colour},
        {"16-bit 5-6-5 masks", {.width = 5, .height = 3, .bitCount = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}, .pixel = rgb565}, from565},
        {"16-bit without masks (5-5-5)", {.width = 3, .height = 40, .bitCount = 16, .pixel = rgb555}, from555},
        {"8-bit palette of 4 colours, gap before the pixels",
         {.width = 5, .height = 3, .bitCount = 8, .palette = palette, .coloursUsed = 4, .gap = 3, .pixel = index},
         fromPalette},
        {"4-bit palette, odd width", {.width = 7, .height = -3, .bitCount = 4, .palette = palette, .coloursUsed = 4, .pixel = index}, fromPalette},
        {"1-bit palette, 9 wide",
         {.width = 9, .height = 2, .bitCount = 1, .palette = {0x000000, 0xFFFFFF},
          .pixel = [](int x, int y) { return static_cast<uint32_t>((x + y) % 2); }},
         [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; }},
        {"12-byte header, 24-bit", {.width = 5, .height = 3, .infoSize = 12, .pixel = colour}, colour},
        {"12-byte header, 1-bit with 3-byte palette entries",
         {.width = 9, .height = 2, .bitCount = 1, .infoSize = 12, .palette = {0x102030, 0xF0E0D0},
          .pixel = [](int x, int y) { return static_cast<uint32_t>((x + y) % 2); }},
         [](int x, int y) { return (x + y) % 2 ? 0xF0E0D0u : 0x102030u; }},
        {"8-bit index past the palette is black",
         {.width = 2, .height = 1, .bitCount = 8, .palette = {0x123456}, .coloursUsed = 1,
          .pixel = [](int x, int) { return static_cast<uint32_t>(x * 200); }},
         [](int x, int) { return x ? 0u : 0x123456u; }},
    };
}

// Also holds ReadBmpSize to the same size as the full decode, with the height positive for
// top-down files as well.
TEST(BmpFile, EveryVariantDecodesToItsPixels)
{
    for (const Variant& v : variants()) {
        const Bytes file = build(v.layout);
        const Result<RgbPicture> picture = DecodeBmp(file.data(), file.size());
        ASSERT_TRUE(picture.Ok()) << v.name << ": " << picture.Error().reason;
        const int rows = v.layout.height < 0 ? -v.layout.height : v.layout.height;
        EXPECT_EQ(picture->width, v.layout.width) << v.name;
        EXPECT_EQ(picture->height, rows) << v.name;
        EXPECT_EQ(picture->rgb, expected_rgb(v.layout.width, rows, v.expected)) << v.name;
        const std::optional<PictureSize> size = ReadBmpSize(file.data(), file.size());
        ASSERT_TRUE(size.has_value()) << v.name;
        EXPECT_EQ(size->width, v.layout.width) << v.name;
        EXPECT_EQ(size->height, rows) << v.name;
    }
}

TEST(BmpFile, EveryCutShortFileIsRefused)
{
    for (const Variant& v : variants()) {
        const Bytes file = build(v.layout);
        for (size_t length = 0; length < file.size(); ++length) {
            // The copy has exactly the cut length, so a read past the cut leaves the buffer, where
            // a memory checker can catch it, instead of finding the rest of the file. At length 0
            // the pointer passed may be null.
            const Bytes cut(file.begin(), file.begin() + static_cast<long>(length));
            const Result<RgbPicture> picture = DecodeBmp(cut.data(), cut.size());
            // A few trailing padding bytes of the last row are not needed
            // by every reader; this one asks for whole rows.
            ASSERT_FALSE(picture.Ok()) << v.name << " cut to " << length;
            EXPECT_FALSE(picture.Error().reason.empty());
        }
    }
}

TEST(BmpFile, UnreadableHeadersAreRefusedWithTheReason)
{
    struct Case {
        const char* name;
        BmpLayout layout;
        std::string reason;
    };
    // build() calls the pixel function for each pixel, and an empty std::function would throw
    // there.
    const auto zero = [](int, int) { return 0u; };
    // The RLE and PNG rows hold plain zero pixels rather than compressed data, so their refusal
    // has to come from the header fields alone. In the split mask 0xF0F0 the bits 8 to 11 are
    // missing between its two groups.
    for (const Case& k : {
             Case{"24-bit with masks", {.width = 2, .height = 2, .compression = 3, .masks = {1, 2, 4}, .pixel = zero},
                  "24-bit bitmaps with bit-field masks are not valid"},
             Case{"2-bit", {.width = 2, .height = 2, .bitCount = 2, .palette = {0, 0, 0, 0}, .pixel = zero},
                  "2-bit bitmaps are not supported"},
             Case{"RLE4 of 8 bits", {.width = 2, .height = 2, .bitCount = 8, .compression = 2, .pixel = zero},
                  "RLE4-compressed bitmaps of 8 bits per pixel are not valid"},
             Case{"RLE8 of 4 bits", {.width = 2, .height = 2, .bitCount = 4, .compression = 1, .pixel = zero},
                  "RLE8-compressed bitmaps of 4 bits per pixel are not valid"},
             Case{"RLE8 top-down", {.width = 2, .height = -2, .bitCount = 8, .compression = 1, .pixel = zero},
                  "RLE8-compressed bitmaps stored top-down are not valid"},
             Case{"PNG inside", {.width = 2, .height = 2, .compression = 5, .pixel = zero},
                  "PNG-compressed bitmaps are not supported"},
             Case{"split mask",
                  {.width = 2, .height = 2, .bitCount = 32, .compression = 3, .masks = {0xF0F0, 0xFF0000, 0xFF}, .pixel = zero},
                  "bitmap bit-field masks are not contiguous"},
             Case{"zero height", {.width = 2, .height = 0, .pixel = zero}, "bitmap size 2 x 0 is not valid"},
         }) {
        const Bytes file = build(k.layout);
        const Result<RgbPicture> picture = DecodeBmp(file.data(), file.size());
        ASSERT_FALSE(picture.Ok()) << k.name;
        EXPECT_EQ(picture.Error().reason, k.reason) << k.name;
    }
    // These 12 bytes are also shorter than the 14-byte file header, yet the reason expected is the
    // missing signature and not a file cut short.
    const Bytes text{'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 't', 'm', 'a', 'p'};
    EXPECT_EQ(DecodeBmp(text.data(), text.size()).Error().reason, "not a bitmap file");
}

// Run-length-encoded bitmaps: the codes after a 40-byte header and a
// palette of five colours, index 0 grey so that it differs from the black of
// the pixels the codes leave out.
constexpr uint32_t RLE8 = 1;
constexpr uint32_t RLE4 = 2;
const std::vector<uint32_t> RLE_PALETTE = {0x808080, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// Wraps the codes in a bottom-up bitmap. They start at byte 14 + 40 + 20 = 74 and run to the end
// of the file, which the cut-short test counts on.
Bytes rle_bitmap(int width, int height, uint32_t compression, const Bytes& codes)
{
    const size_t offset = 14 + 40 + 4 * RLE_PALETTE.size();
    Bytes bytes(offset, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(bytes, 2, static_cast<uint32_t>(offset + codes.size()), 4);
    put(bytes, 10, static_cast<uint32_t>(offset), 4);
    put(bytes, 14, 40, 4);
    put(bytes, 18, static_cast<uint32_t>(width), 4);
    put(bytes, 22, static_cast<uint32_t>(height), 4);
    put(bytes, 26, 1, 2);
    // Each compression goes with one bit count; a mismatch would be refused before any code is
    // read.
    put(bytes, 28, compression == RLE8 ? 8 : 4, 2);
    put(bytes, 30, compression, 4);
    put(bytes, 34, static_cast<uint32_t>(codes.size()), 4);
    // The count has to be given: 0 would mean 256 or 16 entries, and the table would then reach
    // into the codes. It also makes index 5 the first one past the palette.
    put(bytes, 46, static_cast<uint32_t>(RLE_PALETTE.size()), 4);
    for (size_t i = 0; i < RLE_PALETTE.size(); ++i)
        put(bytes, 54 + 4 * i, RLE_PALETTE[i], 4);
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

// Rows from the top, one character a pixel: a palette index, or '.' for
// black.
Bytes rle_expected(const std::vector<std::string>& rows)
{
    Bytes out;
    for (const std::string& row : rows)
        for (char c : row) {
            // Only the digits 0 to 4 and '.' are valid here; another character would index outside
            // the palette.
            const uint32_t rgb = c == '.' ? 0 : RLE_PALETTE[static_cast<size_t>(c - '0')];
            out.insert(out.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
        }
    return out;
}

// The rows must agree with width and height, because the pictures are compared as one flat run of
// bytes. They are listed from the top while the codes start with the bottom row.
struct RleCase {
    const char* name;
    uint32_t compression;
    int width;
    int height;
    Bytes codes;
    std::vector<std::string> rows;  // top row first
};

// In the delta case, 1 1 puts index 1 at the left of the bottom row, 0 2 2 1 moves two columns
// right and one row up to column 3, and 1 2 writes index 2 there. Runs may fill a row's padding: 5
// pixels of RLE8 are stored as 8, so 5 + 3 is accepted and the last three are dropped. In RLE4 the
// high half of a byte comes first, so 5 0x12 gives 1 2 1 2 1.
std::vector<RleCase> rle_cases()
{
    // Codes: count and value; 0 0 end of line, 0 1 end of bitmap, 0 2 dx dy
    // a delta, 0 n and n pixels an absolute run padded to an even length.
    return {
        {"RLE8 runs and end of line, the bottom row first", RLE8, 4, 2,
         {2, 1, 2, 2, 0, 0, 4, 3, 0, 0, 0, 1}, {"3333", "1122"}},
        {"RLE8 absolute run of 3 padded to 4 bytes", RLE8, 5, 1, {0, 3, 1, 2, 3, 0xEE, 2, 4, 0, 1}, {"12344"}},
        {"RLE8 absolute run of 4 without padding", RLE8, 4, 1, {0, 4, 4, 3, 2, 1, 0, 1}, {"4321"}},
        {"RLE8 delta leaves its pixels black, end of bitmap the rest", RLE8, 4, 3,
         {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {"....", "...2", "1..."}},
        {"RLE8 end of line early leaves the row's rest black", RLE8, 3, 2, {1, 2, 0, 0, 3, 0, 0, 1}, {"000", "2.."}},
        {"RLE8 index past the palette is black", RLE8, 2, 1, {1, 4, 1, 200, 0, 1}, {"4."}},
        {"RLE8 runs into the row's padding are dropped, as ImageMagick writes them", RLE8, 5, 2,
         {5, 1, 3, 4, 0, 0, 2, 2, 0, 6, 3, 3, 3, 3, 3, 3, 0, 1}, {"22333", "11111"}},
        {"RLE4 run into the row's padding", RLE4, 5, 1, {8, 0x34, 0, 1}, {"34343"}},
        {"RLE4 run alternates its two indexes", RLE4, 5, 1, {5, 0x12, 0, 1}, {"12121"}},
        {"RLE4 absolute run of 3 in 2 bytes", RLE4, 6, 1, {0, 3, 0x34, 0x10, 3, 0x22, 0, 1}, {"341222"}},
        {"RLE4 absolute run of 5 in 3 bytes padded to 4", RLE4, 5, 2,
         {0, 5, 0x12, 0x34, 0x40, 0xEE, 0, 0, 0, 2, 3, 0, 2, 0x44, 0, 1}, {"...44", "12344"}},
    };
}

TEST(BmpRunLength, EveryCodeDecodesToItsPixels)
{
    for (const RleCase& k : rle_cases()) {
        const Bytes file = rle_bitmap(k.width, k.height, k.compression, k.codes);
        const Result<RgbPicture> picture = DecodeBmp(file.data(), file.size());
        ASSERT_TRUE(picture.Ok()) << k.name << ": " << picture.Error().reason;
        EXPECT_EQ(picture->width, k.width) << k.name;
        EXPECT_EQ(picture->height, k.height) << k.name;
        EXPECT_EQ(picture->rgb, rle_expected(k.rows)) << k.name;
    }
}

// The end-of-bitmap code comes last: every file cut inside the codes is cut
// short (one cut before them has its data offset outside the file).
TEST(BmpRunLength, EveryCutShortFileIsRefused)
{
    for (const RleCase& k : rle_cases()) {
        const Bytes file = rle_bitmap(k.width, k.height, k.compression, k.codes);
        const size_t codesStart = file.size() - k.codes.size();
        // Starts with one code byte left and stops one byte short of the whole file, where the
        // end-of-bitmap code has lost its second byte.
        for (size_t length = codesStart + 1; length < file.size(); ++length) {
            // The header still states the full sizes here, so the cut can be noticed only from the
            // length passed in.
            const Result<RgbPicture> picture = DecodeBmp(file.data(), length);
            ASSERT_FALSE(picture.Ok()) << k.name << " cut to " << length;
            EXPECT_NE(picture.Error().reason.find("(data cut short)"), std::string::npos)
                << k.name << " cut to " << length << ": " << picture.Error().reason;
        }
    }
}

// Rows in these messages count from the top, so the first row coded in a bitmap 2 high is row 1.
TEST(BmpRunLength, BrokenRunsAreRefusedWithTheReason)
{
    struct Broken {
        const char* name;
        uint32_t compression;
        int width;
        int height;
        Bytes codes;
        std::string reason;
    };
    // The cases sit right at the limits. An RLE4 row of 8 pixels has no padding, so 3 + 6 = 9 is
    // one too many. One end-of-line code after the last row is accepted and the second is refused,
    // as is a delta there even when it moves by 0. Five RLE4 pixels fill 3 bytes, and without the
    // padding byte the run still counts as cut short.
    for (const Broken& k : {
             Broken{"run past the row's padding", RLE8, 3, 2, {5, 1, 0, 1},
                    "bitmap run of 5 pixels at column 0 of row 1 goes past the row (3 pixels wide, 4 with its padding)"},
             Broken{"RLE4 run past the row's padding", RLE4, 8, 1, {3, 0x12, 6, 0x12, 0, 1},
                    "bitmap run of 6 pixels at column 3 of row 0 goes past the row (8 pixels wide, 8 with its padding)"},
             Broken{"absolute run past the row", RLE8, 4, 1, {1, 1, 0, 4, 1, 2, 3, 4, 0, 1},
                    "bitmap absolute run of 4 pixels at column 1 of row 0 goes past the row (4 pixels wide, 4 with its "
                    "padding)"},
             Broken{"run past the last row", RLE8, 2, 1, {2, 1, 0, 0, 1, 1, 0, 1},
                    "bitmap run goes past the last row"},
             Broken{"absolute run past the last row", RLE4, 2, 1, {2, 0x11, 0, 0, 0, 3, 0x12, 0x30, 0, 1},
                    "bitmap absolute run goes past the last row"},
             Broken{"end of line past the last row", RLE8, 2, 1, {2, 1, 0, 0, 0, 0, 0, 1},
                    "bitmap end-of-line code goes past the last row"},
             Broken{"delta past the row's end", RLE8, 4, 2, {1, 1, 0, 2, 4, 0, 0, 1},
                    "bitmap delta of 4 columns and 0 rows from column 1 of row 1 goes past the picture (4 x 2)"},
             Broken{"delta past the last row", RLE8, 4, 2, {0, 2, 1, 2, 0, 1},
                    "bitmap delta of 1 columns and 2 rows from column 0 of row 1 goes past the picture (4 x 2)"},
             Broken{"delta after the last row", RLE8, 1, 1, {1, 1, 0, 0, 0, 2, 0, 0, 0, 1},
                    "bitmap delta of 0 columns and 0 rows from the end of the last row goes past the picture (1 x 1)"},
             Broken{"no end of bitmap", RLE8, 2, 1, {2, 1}, "bitmap runs end before their end-of-bitmap code (data cut short)"},
             Broken{"absolute run cut short", RLE8, 8, 1, {0, 5, 1, 2, 3},
                    "bitmap runs end inside an absolute run (data cut short)"},
             Broken{"absolute run without its padding", RLE4, 8, 1, {0, 5, 0x12, 0x34, 0x50},
                    "bitmap runs end inside an absolute run (data cut short)"},
             Broken{"delta cut short", RLE4, 8, 1, {0, 2, 1}, "bitmap runs end inside a delta code (data cut short)"},
         }) {
        const Bytes file = rle_bitmap(k.width, k.height, k.compression, k.codes);
        const Result<RgbPicture> picture = DecodeBmp(file.data(), file.size());
        ASSERT_FALSE(picture.Ok()) << k.name;
        // The whole text is compared, so a change to the reader's wording, or to the numbers it
        // names, has to be made here as well.
        EXPECT_EQ(picture.Error().reason, k.reason) << k.name;
    }
}

}  // namespace
