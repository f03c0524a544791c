// Builds firmware image files in memory for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TestChunk {
    uint32_t chunk_id = 0;
    // next_offset; 0 makes the chunk the last one, whose room is then just
    // its header and payload.
    uint32_t room = 0;
    std::vector<uint8_t> payload;
    bool ncrc = false;
};

// The chunks in order, each with data_length = 112 + payload size, the payload
// after its 128-byte header, zero filler up to its room and a correct CRC-32
// (computed bit by bit) or "NCRC". VERSION (at most 16 bytes) goes to file
// offset 32, inside the first chunk's header, before its CRC is computed.
std::vector<uint8_t> make_image(const std::vector<TestChunk>& chunks, const std::string& version = "");

// A chain with every known kind: an unknown first chunk (room 0x100) holding
// VERSION, boot, menu and radio logos (room 0x400 each), an unknown chunk,
// block data, default language and default database (room 0x200 each) and
// an unknown last chunk; each payload a distinct pattern of 40 bytes.
std::vector<TestChunk> standard_chunks();
inline constexpr uint32_t STANDARD_LOGO_ROOM = 0x400;
inline constexpr uint32_t STANDARD_DATA_ROOM = 0x200;

// standard_chunks() with logo rooms that hold a stream_bytes() stream of up
// to READY_LOGO_ROOM - 128 bytes.
std::vector<TestChunk> ready_logo_chunks();
inline constexpr uint32_t READY_LOGO_ROOM = 0x1800;

// File offset of the chunk at INDEX of CHUNKS as make_image lays it out.
uint32_t chunk_offset(const std::vector<TestChunk>& chunks, size_t index);

// COUNT bytes that differ from one SEED to another.
std::vector<uint8_t> pattern_bytes(size_t count, uint8_t seed);

// A whole MPEG-2 video stream of COUNT bytes (at least STREAM_BYTES_MINIMUM)
// that decodes to a 720 x 480 mid-grey picture, as a ready logo stream a
// receiver shows: our encoder's stream of that picture (made once per test
// process) with a user data block before its group of pictures carrying
// COUNT - STREAM_BYTES_MINIMUM bytes that differ from one SEED to another.
// It needs a logo room of READY_LOGO_ROOM, not STANDARD_LOGO_ROOM.
inline constexpr size_t STREAM_BYTES_MINIMUM = 5311;
std::vector<uint8_t> stream_bytes(size_t count, uint8_t seed);

uint32_t get_be32(const std::vector<uint8_t>& bytes, size_t pos);
void put_be32(std::vector<uint8_t>& bytes, size_t pos, uint32_t value);
