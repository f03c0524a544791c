// The layout of a firmware image: a chain of chunks, each starting with a
// 128-byte header of four big-endian words and 112 further bytes. The CRC
// covers data_length bytes from header offset 16 (the rest of the header and
// the payload); next_offset is the chunk's room, the distance to the next
// chunk, 0 in the last one.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t CHUNK_HEADER_SIZE = 128;
// Offset of the first CRC-protected byte; data_length counts from here.
inline constexpr uint32_t CHUNK_CRC_START = 16;
inline constexpr uint32_t CHUNK_HEADER_BODY_SIZE = CHUNK_HEADER_SIZE - CHUNK_CRC_START;
inline constexpr size_t CHUNK_DATA_LENGTH_OFFSET = 4;
inline constexpr size_t CHUNK_CRC_OFFSET = 12;
// "NCRC" in the crc field: the chunk's CRC is not checked.
inline constexpr uint32_t CHUNK_CRC_NONE = 0x4E435243;
inline constexpr uint32_t CHUNK_MAX_ROOM = 0x200000;

// The software version text: file bytes 32 to 47, zero-padded, inside the
// first chunk's CRC-protected range.
inline constexpr size_t VERSION_TEXT_OFFSET = 32;
inline constexpr size_t VERSION_TEXT_SIZE = 16;

struct ChunkHeader {
    uint32_t chunk_id = 0;
    uint32_t data_length = 0;
    uint32_t next_offset = 0;
    uint32_t crc = 0;
};

// Where one known chunk lies, as found by the scan. Offset 0 or room 0 means
// absent, so a known chunk that is first or last in the chain counts as absent.
struct ChunkLocation {
    uint32_t nOffset = 0;
    uint32_t nRoom = 0;

    bool IsPresent() const { return nOffset != 0 && nRoom != 0; }
    bool operator==(const ChunkLocation&) const = default;
};

inline uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

inline void WriteBigEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

// Decodes the four words from the first 16 bytes of a header.
inline ChunkHeader DecodeChunkHeader(const uint8_t* bytes)
{
    return {ReadBigEndian32(bytes), ReadBigEndian32(bytes + 4), ReadBigEndian32(bytes + 8),
            ReadBigEndian32(bytes + 12)};
}
