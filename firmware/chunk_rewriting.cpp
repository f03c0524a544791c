#include "firmware/chunk_rewriting.h"

#include <algorithm>
#include <cstring>

#include "firmware/crc32.h"
#include "platform/text.h"

int64_t PayloadCapacity(uint32_t nRoom)
{
    return int64_t{nRoom} - int64_t{CHUNK_HEADER_SIZE};
}

std::string PayloadTooLargeReason(uint64_t size, uint32_t nRoom)
{
    return Thousands(size) + " bytes do not fit the chunk's room of " +
           Thousands(static_cast<uint64_t>(std::max<int64_t>(PayloadCapacity(nRoom), 0))) + " bytes";
}

Result<std::span<const uint8_t>> ChunkPayload(std::span<const uint8_t> chunk)
{
    if (chunk.size() < CHUNK_HEADER_SIZE)
        return Failure{"", "room of " + Thousands(chunk.size()) + " bytes cannot hold its " +
                               std::to_string(CHUNK_HEADER_SIZE) + "-byte header"};
    const ChunkHeader header = DecodeChunkHeader(chunk.data());
    if (header.data_length < CHUNK_HEADER_BODY_SIZE)
        return Failure{"", "data_length of " + Thousands(header.data_length) + " bytes ends inside its header"};
    if (uint64_t{header.data_length} + CHUNK_CRC_START > chunk.size())
        return Failure{"", "data_length does not fit its room"};
    return chunk.subspan(CHUNK_HEADER_SIZE, header.data_length - CHUNK_HEADER_BODY_SIZE);
}

Status ReplaceChunkData(std::vector<uint8_t>& image, ChunkLocation location, std::span<const uint8_t> payload)
{
    if (!location.IsPresent())
        return Success();
    const auto [nOffset, nRoom] = location;
    if (static_cast<int64_t>(payload.size()) > PayloadCapacity(nRoom))
        return Failure{"", PayloadTooLargeReason(payload.size(), nRoom)};
    if (uint64_t{nOffset} + nRoom > image.size())
        return Failure{"", "the chunk's room runs past the end of the image"};

    uint8_t* chunk = image.data() + nOffset;
    uint8_t* filler = std::copy(payload.begin(), payload.end(), chunk + CHUNK_HEADER_SIZE);
    std::fill(filler, chunk + nRoom, uint8_t{0});
    const uint32_t dataLength = static_cast<uint32_t>(payload.size()) + CHUNK_HEADER_BODY_SIZE;
    WriteBigEndian32(chunk + CHUNK_DATA_LENGTH_OFFSET, dataLength);
    if (ReadBigEndian32(chunk + CHUNK_CRC_OFFSET) != CHUNK_CRC_NONE)
        WriteBigEndian32(chunk + CHUNK_CRC_OFFSET, CrcUpdate(CRC_INITIAL, chunk + CHUNK_CRC_START, dataLength));
    return Success();
}

Status StampVersion(std::vector<uint8_t>& image, const std::string& version)
{
    if (version.size() > VERSION_TEXT_SIZE)
        return Failure{"", "the version text is longer than " + std::to_string(VERSION_TEXT_SIZE) + " bytes"};
    constexpr size_t fieldEnd = VERSION_TEXT_OFFSET + VERSION_TEXT_SIZE;
    if (image.size() < CHUNK_HEADER_SIZE)
        return Failure{"", "the image is shorter than a chunk header"};
    // Room 0 marks the last chunk, which reaches to the end of the file.
    const uint32_t firstRoom = ReadBigEndian32(image.data() + 8);
    if (firstRoom != 0 && firstRoom < fieldEnd)
        return Failure{"", "the first chunk's room of " + std::to_string(firstRoom) +
                               " bytes cannot hold the version text at bytes 32 to 47"};
    uint8_t* field = image.data() + VERSION_TEXT_OFFSET;
    std::fill(field, field + VERSION_TEXT_SIZE, uint8_t{0});
    std::memcpy(field, version.data(), version.size());
    WriteBigEndian32(image.data() + CHUNK_CRC_OFFSET, CHUNK_CRC_NONE);
    return Success();
}

std::string VersionText(std::span<const uint8_t> image)
{
    if (image.size() <= VERSION_TEXT_OFFSET)
        return {};
    const auto field = image.subspan(VERSION_TEXT_OFFSET, std::min(VERSION_TEXT_SIZE, image.size() - VERSION_TEXT_OFFSET));
    return std::string(field.begin(), std::find(field.begin(), field.end(), uint8_t{0}));
}
