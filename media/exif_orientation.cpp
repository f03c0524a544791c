/*
 * Finds the orientation entry in an EXIF payload and rearranges a picture's pixels to match it.
 * The lookup passes from the signature to the TIFF header, then to the first directory and its
 * entries, and falls back to upright as soon as something does not fit. The turning walks the
 * output and fetches the stored pixel for each place.
 */
#include "media/exif_orientation.h"

#include <cstring>

namespace {

constexpr char EXIF_SIGNATURE[] = "Exif\0";  // with the terminating zero: six bytes
constexpr std::size_t EXIF_SIGNATURE_SIZE = 6;
constexpr std::size_t TIFF_HEADER_SIZE = 8;
constexpr std::size_t IFD_ENTRY_SIZE = 12;
constexpr uint16_t ORIENTATION_TAG = 0x0112;
constexpr uint16_t TYPE_SHORT = 3;
constexpr int UPRIGHT = 1;

// The TIFF structure inside the payload, in its byte order.
class TiffReader {
public:
    TiffReader(const uint8_t* data, std::size_t size, bool bigEndian) : m_data(data), m_size(size), m_bigEndian(bigEndian) {}

    // The count is compared with what remains after the offset, since offset + count could wrap
    // round for a large offset. The getters do not check, so callers must do it first.
    bool Fits(std::size_t offset, std::size_t count) const { return offset <= m_size && count <= m_size - offset; }
    uint16_t Get16(std::size_t offset) const
    {
        const uint8_t* p = m_data + offset;
        return static_cast<uint16_t>(m_bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
    }
    uint32_t Get32(std::size_t offset) const
    {
        // The more significant half comes first in a big-endian file and second in a little-endian
        // one; Get16 orders the bytes inside each half.
        const uint32_t high = Get16(offset + (m_bigEndian ? 0 : 2));
        const uint32_t low = Get16(offset + (m_bigEndian ? 2 : 0));
        return (high << 16) | low;
    }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    bool m_bigEndian;
};

}  // namespace

int ExifOrientation(const uint8_t* payload, std::size_t size)
{
    // These 14 bytes also cover the reads of the TIFF header below, which are made without Fits.
    if (size < EXIF_SIGNATURE_SIZE + TIFF_HEADER_SIZE || std::memcmp(payload, EXIF_SIGNATURE, EXIF_SIGNATURE_SIZE) != 0)
        return UPRIGHT;
    const uint8_t* tiff = payload + EXIF_SIGNATURE_SIZE;
    const std::size_t tiffSize = size - EXIF_SIGNATURE_SIZE;
    const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I'))
        return UPRIGHT;
    const TiffReader reader(tiff, tiffSize, bigEndian);
    if (reader.Get16(2) != 42)
        return UPRIGHT;
    // TIFF offsets count from the byte order mark, not from the start of the payload.
    const std::size_t ifd = reader.Get32(4);
    if (!reader.Fits(ifd, 2))
        return UPRIGHT;
    const std::size_t entries = reader.Get16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * IFD_ENTRY_SIZE;
        // The entry count comes from the file and may promise more than the payload holds, so each
        // entry is checked before it is read.
        if (!reader.Fits(entry, IFD_ENTRY_SIZE))
            return UPRIGHT;
        if (reader.Get16(entry) != ORIENTATION_TAG)
            continue;
        if (reader.Get16(entry + 2) != TYPE_SHORT || reader.Get32(entry + 4) != 1)
            return UPRIGHT;
        // A single SHORT lies in the first two bytes of the four-byte value field in either byte
        // order, so it is read as 16 bits.
        const int orientation = reader.Get16(entry + 8);
        return orientation >= 1 && orientation <= 8 ? orientation : UPRIGHT;
    }
    return UPRIGHT;
}

RgbPicture OrientPicture(const RgbPicture& picture, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return picture;
    const int w = picture.width;
    const int h = picture.height;
    // Orientations 5 to 8 exchange rows and columns, so w and h below stay the stored sizes while
    // the output has them swapped.
    const bool swapsSides = orientation >= 5;
    RgbPicture out;
    out.Resize(swapsSides ? h : w, swapsSides ? w : h);
    for (int y = 0; y < out.height; ++y) {
        uint8_t* row = out.Row(y);
        for (int x = 0; x < out.width; ++x) {
            // The stored pixel that shows at (x, y).
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            // With a stored 3 x 2 picture the output is 2 x 3, and its top left pixel comes from
            // (0, 1), the stored bottom left: a quarter turn clockwise.
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            }
            std::memcpy(row + 3 * x, picture.Row(sy) + 3 * sx, 3);
        }
    }
    return out;
}
