#include "media/bmp_file.h"

#include <array>
#include <bit>
#include <string>

namespace {

// The 14-byte file header: "BM", file size, two reserved words, data offset.
constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::size_t DATA_OFFSET_FIELD = 10;
// The info header follows it; these offsets are from the start of the file.
constexpr std::size_t INFO_SIZE_FIELD = 14;
constexpr std::size_t WIDTH_FIELD = 18;
constexpr std::size_t HEIGHT_FIELD = 22;
constexpr std::size_t BIT_COUNT_FIELD = 28;
constexpr std::size_t COMPRESSION_FIELD = 30;
constexpr std::size_t COLOURS_USED_FIELD = 46;
// Red, green, blue and alpha masks, inside the header from version 52 on,
// just behind a 40-byte header otherwise.
constexpr std::size_t MASKS_FIELD = 54;

// BITMAPINFOHEADER (40), its versions with masks (52, 56), BITMAPV4HEADER
// (108) and BITMAPV5HEADER (124); they agree on every field read here.
constexpr std::array<uint32_t, 5> INFO_HEADER_SIZES = {40, 52, 56, 108, 124};
constexpr uint32_t INFO_HEADER_SIZE_WITH_ALPHA_MASK = 56;

// The older BITMAPCOREHEADER of OS/2 1.x and Windows 2 (still written as
// "BMP2" by some tools): 16-bit width and height, bottom-up always, no
// compression, a full palette of 3-byte entries.
constexpr uint32_t CORE_HEADER_SIZE = 12;
constexpr std::size_t CORE_WIDTH_FIELD = 18;
constexpr std::size_t CORE_HEIGHT_FIELD = 20;
constexpr std::size_t CORE_BIT_COUNT_FIELD = 24;
constexpr std::size_t CORE_PALETTE_ENTRY_SIZE = 3;  // blue, green, red

// Compression field values.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_JPEG = 4;
constexpr uint32_t BI_PNG = 5;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

constexpr std::size_t PALETTE_ENTRY_SIZE = 4;  // blue, green, red, reserved

// Run-length codes: a count byte and a value byte. A count of 0 escapes to
// the code in the second byte: end of line, end of bitmap, a delta (two more
// bytes: columns right, rows on) or a count of 3 and more absolute pixels,
// their bytes padded to a whole 16-bit word.
constexpr uint8_t RLE_ESCAPE = 0;
constexpr uint8_t RLE_END_OF_LINE = 0;
constexpr uint8_t RLE_END_OF_BITMAP = 1;
constexpr uint8_t RLE_DELTA = 2;
constexpr std::size_t RLE_WORD = 2;

uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

Failure Refused(std::string reason)
{
    return Failure{"", std::move(reason)};
}

// One channel of a bit-field pixel: the bits under a contiguous mask, scaled
// to 0..255 with rounding. An empty mask gives nothing.
class Channel {
public:
    Channel() = default;
    explicit Channel(uint32_t mask)
        : m_mask(mask), m_shift(mask ? std::countr_zero(mask) : 0), m_max(mask ? mask >> m_shift : 0)
    {
    }

    bool Empty() const { return m_mask == 0; }
    bool Contiguous() const { return (m_max & (m_max + 1)) == 0; }
    uint8_t Of(uint32_t pixel) const
    {
        if (m_max == 0)
            return 0;
        const uint64_t value = (pixel & m_mask) >> m_shift;
        return static_cast<uint8_t>((value * 255 + m_max / 2) / m_max);
    }

private:
    uint32_t m_mask = 0;
    int m_shift = 0;
    uint64_t m_max = 0;
};

struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    unsigned bitCount = 0;
    std::size_t dataOffset = 0;
    std::size_t stride = 0;
    // RLE8 or RLE4 pixels, run to the end of the file; 0 when uncompressed.
    uint32_t runLength = 0;
    // Palette entries (1-, 4- and 8-bit pictures).
    const uint8_t* palette = nullptr;
    std::size_t paletteEntries = 0;
    std::size_t paletteEntrySize = PALETTE_ENTRY_SIZE;
    // Bit-field masks (16- and 32-bit pictures).
    std::array<Channel, 4> channels;  // red, green, blue, alpha
};

std::string CompressionName(uint32_t compression)
{
    switch (compression) {
    case BI_RLE8:
        return "RLE8-compressed";
    case BI_RLE4:
        return "RLE4-compressed";
    case BI_JPEG:
        return "JPEG-compressed";
    case BI_PNG:
        return "PNG-compressed";
    default:
        return "compression type " + std::to_string(compression);
    }
}

// Masks of an uncompressed 16- or 32-bit picture: 5-5-5 and 8-8-8 with the
// top byte unused.
std::array<Channel, 4> DefaultChannels(unsigned bitCount)
{
    if (bitCount == 16)
        return {Channel(0x7C00), Channel(0x03E0), Channel(0x001F), Channel()};
    return {Channel(0x00FF0000), Channel(0x0000FF00), Channel(0x000000FF), Channel()};
}

// The fields of either kind of info header that the layout is made from.
struct InfoHeader {
    int32_t width = 0;
    int32_t height = 0;
    unsigned bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t coloursUsed = 0;
};

bool IsKnownInfoHeader(uint32_t infoSize)
{
    bool known = infoSize == CORE_HEADER_SIZE;
    for (uint32_t windows : INFO_HEADER_SIZES)
        known = known || infoSize == windows;
    return known;
}

// The bytes of the file the size and bit count of a header of INFO_SIZE take.
std::size_t SizeFieldsEnd(uint32_t infoSize)
{
    return infoSize == CORE_HEADER_SIZE ? CORE_BIT_COUNT_FIELD + 2 : BIT_COUNT_FIELD + 2;
}

// The width, height (negative: rows stored top-down) and bit count of a
// header of INFO_SIZE; DATA holds at least SizeFieldsEnd(INFO_SIZE) bytes.
InfoHeader ReadSizeFields(const uint8_t* data, uint32_t infoSize)
{
    if (infoSize == CORE_HEADER_SIZE)
        return {Read16(data + CORE_WIDTH_FIELD), Read16(data + CORE_HEIGHT_FIELD), Read16(data + CORE_BIT_COUNT_FIELD)};
    return {static_cast<int32_t>(Read32(data + WIDTH_FIELD)), static_cast<int32_t>(Read32(data + HEIGHT_FIELD)),
            Read16(data + BIT_COUNT_FIELD)};
}

// DATA holds the whole header of INFO_SIZE.
InfoHeader ReadInfoHeader(const uint8_t* data, uint32_t infoSize)
{
    InfoHeader info = ReadSizeFields(data, infoSize);
    if (infoSize != CORE_HEADER_SIZE) {
        info.compression = Read32(data + COMPRESSION_FIELD);
        info.coloursUsed = Read32(data + COLOURS_USED_FIELD);
    }
    return info;
}

Result<Layout> ReadLayout(const uint8_t* data, std::size_t size)
{
    if (size < FILE_HEADER_SIZE + 4 || !IsBmpData(data, size))
        return Refused(size >= 2 && IsBmpData(data, size) ? "bitmap file is truncated" : "not a bitmap file");
    const uint32_t infoSize = Read32(data + INFO_SIZE_FIELD);
    if (!IsKnownInfoHeader(infoSize))
        return Refused("bitmap info header of " + std::to_string(infoSize) + " bytes is not supported");
    if (size < FILE_HEADER_SIZE + infoSize)
        return Refused("bitmap file is truncated");

    Layout layout;
    const InfoHeader info = ReadInfoHeader(data, infoSize);
    const int32_t width = info.width;
    const int32_t height = info.height;
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return Refused("bitmap size " + std::to_string(width) + " x " + std::to_string(height) + " is not valid");
    layout.width = width;
    layout.height = height < 0 ? -height : height;
    layout.topDown = height < 0;
    if (static_cast<int64_t>(layout.width) * layout.height > MAX_PICTURE_PIXELS)
        return Refused(PictureTooLargeReason("bitmap", layout.width, layout.height));

    layout.bitCount = info.bitCount;
    const uint32_t compression = info.compression;
    const bool bitFields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
    const bool runs = compression == BI_RLE8 || compression == BI_RLE4;
    if (compression != BI_RGB && !bitFields && !runs)
        return Refused(CompressionName(compression) + " bitmaps are not supported");
    if (runs) {
        const unsigned runBits = compression == BI_RLE8 ? 8 : 4;
        if (layout.bitCount != runBits)
            return Refused(CompressionName(compression) + " bitmaps of " + std::to_string(layout.bitCount) +
                           " bits per pixel are not valid");
        // Runs go from the bottom row up; a top-down height has no meaning.
        if (layout.topDown)
            return Refused(CompressionName(compression) + " bitmaps stored top-down are not valid");
        layout.runLength = compression;
    }
    switch (layout.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (bitFields)
            return Refused(std::to_string(layout.bitCount) + "-bit bitmaps with bit-field masks are not valid");
        break;
    case 16:
    case 32:
        break;
    default:
        return Refused(std::to_string(layout.bitCount) + "-bit bitmaps are not supported");
    }

    // What lies between the info header and the pixels: masks behind a
    // 40-byte header, then the palette.
    std::size_t tablesStart = FILE_HEADER_SIZE + infoSize;
    if (layout.bitCount == 16 || layout.bitCount == 32) {
        layout.channels = DefaultChannels(layout.bitCount);
        if (bitFields) {
            const bool alphaMask = compression == BI_ALPHABITFIELDS || infoSize >= INFO_HEADER_SIZE_WITH_ALPHA_MASK;
            const std::size_t maskCount = alphaMask ? 4 : 3;
            if (size < MASKS_FIELD + 4 * maskCount)
                return Refused("bitmap file is truncated");
            for (std::size_t c = 0; c < maskCount; ++c)
                layout.channels[c] = Channel(Read32(data + MASKS_FIELD + 4 * c));
            if (infoSize == INFO_HEADER_SIZES[0])
                tablesStart += 4 * maskCount;
        } else if (infoSize >= INFO_HEADER_SIZE_WITH_ALPHA_MASK && layout.bitCount == 32 &&
                   size >= MASKS_FIELD + 16) {
            // Uncompressed 32-bit pixels may still say where their alpha is.
            layout.channels[3] = Channel(Read32(data + MASKS_FIELD + 12));
        }
        for (const Channel& channel : layout.channels)
            if (!channel.Contiguous())
                return Refused("bitmap bit-field masks are not contiguous");
    } else if (layout.bitCount <= 8) {
        const std::size_t maximum = std::size_t{1} << layout.bitCount;
        const uint32_t used = info.coloursUsed;
        layout.paletteEntries = used == 0 || used > maximum ? maximum : used;
        if (infoSize == CORE_HEADER_SIZE)
            layout.paletteEntrySize = CORE_PALETTE_ENTRY_SIZE;
        if (tablesStart + layout.paletteEntries * layout.paletteEntrySize > size)
            return Refused("bitmap palette lies outside the file");
        layout.palette = data + tablesStart;
        tablesStart += layout.paletteEntries * layout.paletteEntrySize;
    }

    layout.dataOffset = Read32(data + DATA_OFFSET_FIELD);
    if (layout.dataOffset < tablesStart)
        return Refused("bitmap pixel data offset " + std::to_string(layout.dataOffset) +
                       " points into its header or palette");
    if (layout.dataOffset >= size)
        return Refused("bitmap pixel data offset " + std::to_string(layout.dataOffset) + " lies outside the file (" +
                       std::to_string(size) + " bytes)");
    layout.stride = (static_cast<std::size_t>(layout.width) * layout.bitCount + 31) / 32 * 4;
    if (layout.runLength == 0 && layout.stride * static_cast<std::size_t>(layout.height) > size - layout.dataOffset)
        return Refused("bitmap file is truncated");
    return layout;
}

uint8_t* PutPaletteColour(const Layout& layout, unsigned index, uint8_t* out)
{
    // An index past the palette has no colour: it is shown black.
    if (index >= layout.paletteEntries) {
        out[0] = out[1] = out[2] = 0;
        return out + 3;
    }
    const uint8_t* entry = layout.palette + layout.paletteEntrySize * index;
    out[0] = entry[2];
    out[1] = entry[1];
    out[2] = entry[0];
    return out + 3;
}

void DecodeRow(const Layout& layout, const uint8_t* row, uint8_t* out, bool useAlpha)
{
    const unsigned bits = layout.bitCount;
    for (int x = 0; x < layout.width; ++x) {
        if (bits <= 8) {
            const std::size_t bit = static_cast<std::size_t>(x) * bits;
            const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
            const unsigned index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
            out = PutPaletteColour(layout, index, out);
        } else if (bits == 24) {
            const uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out += 3;
        } else {
            const uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
            const uint32_t pixel = bits == 16 ? Read16(p) : Read32(p);
            const unsigned alpha = useAlpha ? layout.channels[3].Of(pixel) : 255;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>((layout.channels[c].Of(pixel) * alpha + 127) / 255);
            out += 3;
        }
    }
}

// Decodes RLE8 or RLE4 runs into PICTURE (black where the runs leave
// pixels out, as transparent ones laid over black). Every run is checked
// against the row and the picture before a pixel is written; anything that
// does not fit, or data that ends before the end-of-bitmap code, refuses the
// whole bitmap.
class RunDecoder {
public:
    RunDecoder(const Layout& layout, const uint8_t* data, std::size_t size, RgbPicture& picture)
        : m_layout(layout), m_at(data + layout.dataOffset), m_end(data + size), m_picture(picture),
          m_fourBit(layout.runLength == BI_RLE4), m_rowPixels(static_cast<int>(layout.stride * 8 / layout.bitCount))
    {
    }

    Status Run()
    {
        while (m_end - m_at >= 2) {
            const uint8_t count = m_at[0];
            const uint8_t value = m_at[1];
            m_at += 2;
            if (count != RLE_ESCAPE) {
                if (Status put = PutRun(count, value); !put)
                    return put;
                continue;
            }
            if (value == RLE_END_OF_BITMAP)
                return Success();
            Status step = value == RLE_END_OF_LINE ? EndLine() : value == RLE_DELTA ? Delta() : PutAbsolute(value);
            if (!step)
                return step;
        }
        return Refused("bitmap runs end before their end-of-bitmap code (data cut short)");
    }

private:
    // Room for COUNT pixels at the current place, or the reason there is none.
    // A row's runs may go on into its padding to a whole 32-bit word (which
    // ImageMagick writes as a run of its own); the pixels there are dropped.
    Status Room(unsigned count, const char* what) const
    {
        if (m_y >= m_layout.height)
            return Refused(std::string("bitmap ") + what + " goes past the last row");
        if (count > static_cast<unsigned>(m_rowPixels - m_x))
            return Refused(std::string("bitmap ") + what + " of " + std::to_string(count) + " pixels at " + Place() +
                           " goes past the row (" + std::to_string(m_layout.width) + " pixels wide, " +
                           std::to_string(m_rowPixels) + " with its padding)");
        return Success();
    }

    // The current place for people: column and row counted from the top
    // left, as the picture is shown.
    std::string Place() const
    {
        return "column " + std::to_string(m_x) + " of row " + std::to_string(m_layout.height - 1 - m_y);
    }

    void Put(unsigned index)
    {
        // Rows are stored from the bottom of the picture up.
        if (m_x < m_layout.width)
            PutPaletteColour(m_layout, index,
                             m_picture.Row(m_layout.height - 1 - m_y) + static_cast<std::size_t>(m_x) * RgbPicture::CHANNELS);
        ++m_x;
    }

    // COUNT pixels of VALUE; a 4-bit run alternates the value's two halves.
    Status PutRun(unsigned count, uint8_t value)
    {
        if (Status room = Room(count, "run"); !room)
            return room;
        for (unsigned i = 0; i < count; ++i)
            Put(m_fourBit ? (i % 2 ? value & 0x0F : value >> 4) : value);
        return Success();
    }

    Status PutAbsolute(unsigned count)
    {
        if (Status room = Room(count, "absolute run"); !room)
            return room;
        const std::size_t bytes = m_fourBit ? (count + 1) / 2 : count;
        const std::size_t padded = (bytes + RLE_WORD - 1) / RLE_WORD * RLE_WORD;
        if (static_cast<std::size_t>(m_end - m_at) < padded)
            return Refused("bitmap runs end inside an absolute run (data cut short)");
        for (unsigned i = 0; i < count; ++i)
            Put(m_fourBit ? (i % 2 ? m_at[i / 2] & 0x0F : m_at[i / 2] >> 4) : m_at[i]);
        m_at += padded;
        return Success();
    }

    Status EndLine()
    {
        if (m_y >= m_layout.height)
            return Refused("bitmap end-of-line code goes past the last row");
        m_x = 0;
        ++m_y;
        return Success();
    }

    Status Delta()
    {
        if (m_end - m_at < 2)
            return Refused("bitmap runs end inside a delta code (data cut short)");
        const int right = m_at[0];
        const int up = m_at[1];
        m_at += 2;
        if (right > m_rowPixels - m_x || up >= m_layout.height - m_y)
            return Refused("bitmap delta of " + std::to_string(right) + " columns and " + std::to_string(up) +
                           " rows from " + (m_y < m_layout.height ? Place() : "the end of the last row") +
                           " goes past the picture (" + std::to_string(m_layout.width) + " x " +
                           std::to_string(m_layout.height) + ")");
        m_x += right;
        m_y += up;
        return Success();
    }

    const Layout& m_layout;
    const uint8_t* m_at;
    const uint8_t* const m_end;
    RgbPicture& m_picture;
    const bool m_fourBit;
    // The pixels a stored row holds with its padding.
    const int m_rowPixels;
    // The next pixel's column, and its row counted from the bottom.
    int m_x = 0;
    int m_y = 0;
};

// Writers that do not use alpha often leave it 0 everywhere: such a picture
// is opaque, not invisible.
bool AnyAlpha(const Layout& layout, const uint8_t* data)
{
    if (layout.channels[3].Empty())
        return false;
    for (int y = 0; y < layout.height; ++y) {
        const uint8_t* row = data + layout.dataOffset + static_cast<std::size_t>(y) * layout.stride;
        for (int x = 0; x < layout.width; ++x) {
            const uint8_t* p = row + static_cast<std::size_t>(x) * (layout.bitCount / 8);
            if (layout.channels[3].Of(layout.bitCount == 16 ? Read16(p) : Read32(p)) != 0)
                return true;
        }
    }
    return false;
}

}  // namespace

bool IsBmpData(const uint8_t* data, std::size_t size)
{
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

std::optional<PictureSize> ReadBmpSize(const uint8_t* data, std::size_t size)
{
    if (size < FILE_HEADER_SIZE + 4 || !IsBmpData(data, size))
        return std::nullopt;
    const uint32_t infoSize = Read32(data + INFO_SIZE_FIELD);
    if (!IsKnownInfoHeader(infoSize) || size < SizeFieldsEnd(infoSize))
        return std::nullopt;
    const InfoHeader info = ReadSizeFields(data, infoSize);
    return PictureSize{info.width, info.height < 0 && info.height != INT32_MIN ? -info.height : info.height};
}

Result<RgbPicture> DecodeBmp(const uint8_t* data, std::size_t size)
{
    Result<Layout> layout = ReadLayout(data, size);
    if (!layout)
        return layout.Error();
    RgbPicture picture;
    picture.Resize(layout->width, layout->height);
    if (layout->runLength != 0) {
        if (Status decoded = RunDecoder(*layout, data, size, picture).Run(); !decoded)
            return decoded.Error();
        return picture;
    }
    const bool useAlpha = layout->bitCount >= 16 && AnyAlpha(*layout, data);
    for (int y = 0; y < picture.height; ++y) {
        const int stored = layout->topDown ? y : picture.height - 1 - y;
        const uint8_t* row = data + layout->dataOffset + static_cast<std::size_t>(stored) * layout->stride;
        DecodeRow(*layout, row, picture.Row(y), useAlpha);
    }
    return picture;
}
