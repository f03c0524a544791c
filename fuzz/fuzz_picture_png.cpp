// The PNG reader: any bytes give either a picture of the size the file
// declares, its samples all there, or a failure with a reason. A picture read
// is written as PNG and read back unchanged.
// Every chunk's CRC is made right before reading, so that mutations reach
// the chunk contents instead of stopping at the CRC check; the input as it
// came is read as well, for the CRC failures themselves.
#include <array>

#include "fuzz/fuzz_support.h"
#include "media/png_file.h"

namespace {

// Round trips stay quick on the small pictures most inputs give.
constexpr int64_t MAX_ROUND_TRIP_PIXELS = 256 * 256;
// The reader takes a picture's memory before decoding its rows, so a few
// bytes declaring a large picture cost the allocation of all its samples.
// Inputs declaring more than this (but not more than the reader takes at
// all, which it refuses at once) are passed over to keep the runs fast.
using fuzz::MAX_FUZZED_PIXELS;
constexpr size_t IHDR_WIDTH_OFFSET = 16;
constexpr size_t IHDR_HEIGHT_OFFSET = 20;
constexpr size_t PNG_SIGNATURE_SIZE = 8;
constexpr size_t CHUNK_LENGTH_SIZE = 4;
constexpr size_t CHUNK_TYPE_SIZE = 4;
constexpr size_t CHUNK_CRC_SIZE = 4;

// The CRC-32 of PNG chunks (reflected polynomial 0xEDB88320).
uint32_t PngCrc(const uint8_t* data, size_t size)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

uint32_t ReadBigEndian(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void WriteBigEndian(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Rewrites the CRC of every complete chunk after the signature.
std::vector<uint8_t> WithRightCrcs(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> png(data, data + size);
    size_t at = PNG_SIGNATURE_SIZE;
    while (at + CHUNK_LENGTH_SIZE + CHUNK_TYPE_SIZE + CHUNK_CRC_SIZE <= png.size()) {
        const uint64_t length = ReadBigEndian(png.data() + at);
        const uint64_t crcAt = at + CHUNK_LENGTH_SIZE + CHUNK_TYPE_SIZE + length;
        if (crcAt + CHUNK_CRC_SIZE > png.size())
            break;
        WriteBigEndian(png.data() + crcAt, PngCrc(png.data() + at + CHUNK_LENGTH_SIZE, CHUNK_TYPE_SIZE + length));
        at = crcAt + CHUNK_CRC_SIZE;
    }
    return png;
}

bool DeclaresCostlyPicture(const uint8_t* data, size_t size)
{
    if (size < IHDR_HEIGHT_OFFSET + 4)
        return false;
    const uint64_t pixels =
        uint64_t{ReadBigEndian(data + IHDR_WIDTH_OFFSET)} * uint64_t{ReadBigEndian(data + IHDR_HEIGHT_OFFSET)};
    return pixels > uint64_t{MAX_FUZZED_PIXELS} && pixels <= uint64_t{MAX_PICTURE_PIXELS};
}

void CheckRead(const uint8_t* data, size_t size)
{
    const Result<RgbPicture> picture = DecodePng(data, size);
    if (!picture) {
        FUZZ_CHECK(!picture.Error().reason.empty());
        return;
    }
    const int64_t pixels = int64_t{picture->width} * picture->height;
    FUZZ_CHECK(picture->width > 0 && picture->height > 0 && pixels <= MAX_PICTURE_PIXELS);
    FUZZ_CHECK(picture->rgb.size() == picture->RowBytes() * static_cast<size_t>(picture->height));
    if (pixels > MAX_ROUND_TRIP_PIXELS)
        return;
    const Result<std::vector<uint8_t>> written = EncodePng(*picture);
    FUZZ_CHECK(written.Ok());
    const Result<RgbPicture> again = DecodePng(written->data(), written->size());
    FUZZ_CHECK(again.Ok() && again->width == picture->width && again->height == picture->height &&
               again->rgb == picture->rgb);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (DeclaresCostlyPicture(data, size))
        return 0;
    const std::vector<uint8_t> repaired = WithRightCrcs(data, size);
    CheckRead(repaired.data(), repaired.size());
    if (!std::equal(repaired.begin(), repaired.end(), data))
        CheckRead(data, size);
    return 0;
}
