/*
 * Lays out firmware images in memory and makes payloads for them, either short byte patterns or
 * whole decodable video streams. The chunk lists hold ids, rooms and payloads; make_image turns
 * them into bytes with headers and checksums, and chunk_offset repeats its room arithmetic so that
 * a test can find a chunk again. The encoded grey picture is kept after its first use, and
 * stream_bytes pads copies of it to the wanted size.
 */
#include "tests/support/firmware_files.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "encoder/api/encoder.h"
#include "firmware/crc32.h"

namespace {

constexpr size_t HEADER_SIZE = 128;
constexpr size_t BODY_SIZE = 112;
constexpr uint32_t NCRC = 0x4E435243;

}  // namespace

uint32_t get_be32(const std::vector<uint8_t>& bytes, size_t pos)
{
    // Widening before the shift keeps a top byte of 0x80 or more out of an int's sign bit. at()
    // throws when fewer than four bytes remain.
    return (uint32_t{bytes.at(pos)} << 24) | (uint32_t{bytes.at(pos + 1)} << 16) |
           (uint32_t{bytes.at(pos + 2)} << 8) | bytes.at(pos + 3);
}

void put_be32(std::vector<uint8_t>& bytes, size_t pos, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes.at(pos + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
}

std::vector<uint8_t> pattern_bytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    // Values wrap modulo 256, and i >> 3 adds an extra step every eight bytes: with seed 1, byte 7
    // is 92 and byte 8 is 106.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 3));
    return bytes;
}

// The NTSC parameter file codes a 720 x 480 4:2:0 MPEG-2 intra picture, the
// smaller of the two logo sizes. A flat picture codes to its DC terms alone
// at any bit rate, about 5.3 KB.
constexpr int GREY_WIDTH = 720;
constexpr int GREY_HEIGHT = 480;
constexpr uint8_t MID_GREY = 128;
constexpr double GREY_BIT_RATE = 1e6;
constexpr uint8_t USER_DATA_START_CODE[] = {0x00, 0x00, 0x01, 0xB2};
constexpr uint8_t GROUP_START_CODE[] = {0x00, 0x00, 0x01, 0xB8};

const std::vector<uint8_t>& grey_logo_stream()
{
    static const std::vector<uint8_t> stream = [] {
        const Result<EncoderSettings> settings =
            EncoderSettings::from_parameter_file(std::string(INSIGNIO_SOURCE_DIR) + "/params/ntsc.par");
        if (!settings)
            throw std::runtime_error("the grey test stream: " + settings.Error().reason);
        RgbPicture grey{GREY_WIDTH, GREY_HEIGHT, {}};
        grey.rgb.assign(static_cast<size_t>(GREY_WIDTH) * GREY_HEIGHT * RgbPicture::CHANNELS, MID_GREY);
        Result<PictureEncoder> encoder = PictureEncoder::on_picture(*settings, grey);
        Result<std::vector<uint8_t>> bytes = encoder ? encoder->encode(GREY_BIT_RATE) : encoder.Error();
        if (!bytes)
            throw std::runtime_error("the grey test stream: " + bytes.Error().reason);
        // The encoder must give 5307 bytes, which with the 4 of the start code make 5311. A change
        // in its output stops here instead of giving streams of the wrong length.
        if (bytes->size() + sizeof USER_DATA_START_CODE != STREAM_BYTES_MINIMUM)
            throw std::logic_error("the grey test stream has " + std::to_string(bytes->size()) +
                                   " bytes; STREAM_BYTES_MINIMUM follows from it");
        return std::move(*bytes);
    }();
    return stream;
}

std::vector<uint8_t> stream_bytes(size_t count, uint8_t seed)
{
    if (count < STREAM_BYTES_MINIMUM)
        throw std::invalid_argument("a test stream has at least " + std::to_string(STREAM_BYTES_MINIMUM) + " bytes");
    const std::vector<uint8_t>& grey = grey_logo_stream();
    const auto group = std::search(grey.begin(), grey.end(), std::begin(GROUP_START_CODE), std::end(GROUP_START_CODE));
    // For a COUNT of 5400, the 5307 encoded bytes, 4 start code bytes and 89 pattern bytes add up
    // to exactly 5400.
    std::vector<uint8_t> bytes(grey.begin(), group);
    bytes.insert(bytes.end(), std::begin(USER_DATA_START_CODE), std::end(USER_DATA_START_CODE));
    // User data must not contain a start code prefix: no zero bytes.
    for (uint8_t byte : pattern_bytes(count - STREAM_BYTES_MINIMUM, seed))
        bytes.push_back(byte == 0 ? uint8_t{1} : byte);
    bytes.insert(bytes.end(), group, grey.end());
    return bytes;
}

std::vector<uint8_t> make_image(const std::vector<TestChunk>& chunks, const std::string& version)
{
    if (version.size() > 16)
        throw std::invalid_argument("version text longer than 16 bytes");
    std::vector<uint8_t> image;
    for (const TestChunk& chunk : chunks) {
        const size_t pos = image.size();
        const size_t used = HEADER_SIZE + chunk.payload.size();
        if (chunk.room != 0 && chunk.room < used)
            throw std::invalid_argument("payload larger than its room");
        // A 40-byte payload uses 168 bytes: a room of 0x100 leaves 88 zero bytes after it, room 0
        // leaves none.
        image.resize(pos + (chunk.room == 0 ? used : chunk.room), 0);
        put_be32(image, pos, chunk.chunk_id);
        put_be32(image, pos + 4, static_cast<uint32_t>(BODY_SIZE + chunk.payload.size()));
        put_be32(image, pos + 8, chunk.room);
        std::copy(chunk.payload.begin(), chunk.payload.end(), image.begin() + static_cast<ptrdiff_t>(pos + HEADER_SIZE));
        if (pos == 0)
            std::copy(version.begin(), version.end(), image.begin() + 32);
        // The checksum covers data_length bytes from offset 16, here 168 - 16 = 112 + 40 = 152.
        // Payload and version must be in place by now; the filler is left out.
        const uint32_t crc = chunk.ncrc ? NCRC : CrcBitwise(0xFFFFFFFF, image.data() + pos + 16, used - 16);
        put_be32(image, pos + 12, crc);
    }
    return image;
}

std::vector<TestChunk> standard_chunks()
{
    // The logos must stay at indexes 1 to 3, which ready_logo_chunks changes, and the chunk with
    // room 0 must stay last.
    return {
        {0x00000001, 0x100, pattern_bytes(40, 1)},
        {0x02FD0100, STANDARD_LOGO_ROOM, pattern_bytes(40, 2)},
        {0x02FD0200, STANDARD_LOGO_ROOM, pattern_bytes(40, 3)},
        {0x02FD0300, STANDARD_LOGO_ROOM, pattern_bytes(40, 4)},
        {0x06F90000, 0x180, pattern_bytes(40, 5)},
        {0x08F79990, STANDARD_DATA_ROOM, pattern_bytes(40, 6)},
        {0x08F78080, STANDARD_DATA_ROOM, pattern_bytes(40, 7)},
        {0x03FC0100, STANDARD_DATA_ROOM, pattern_bytes(40, 8)},
        {0x07F80000, 0, pattern_bytes(40, 9)},
    };
}

std::vector<TestChunk> ready_logo_chunks()
{
    std::vector<TestChunk> chunks = standard_chunks();
    for (size_t logo = 1; logo <= 3; ++logo)
        chunks[logo].room = READY_LOGO_ROOM;
    return chunks;
}

uint32_t chunk_offset(const std::vector<TestChunk>& chunks, size_t index)
{
    // Index 4 of the standard chunks gives 0x100 + 3 * 0x400 = 0xD00. An index equal to the chunk
    // count is accepted; a larger one throws.
    uint32_t offset = 0;
    for (size_t i = 0; i < index; ++i)
        offset += chunks.at(i).room;
    return offset;
}
