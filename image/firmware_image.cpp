#include "image/firmware_image.h"

#include <algorithm>

#include "image/crc32.h"
#include "platform/file_io.h"

namespace {

// Offsets are 32-bit in the chain and in the locations, so a longer file
// cannot be a valid image. With the length bounded like this, no chunk
// position of a chain that passes the end-of-file test can pass 2^32.
constexpr uint64_t MAX_IMAGE_LENGTH = uint64_t{1} << 32;
constexpr size_t CRC_PIECE_SIZE = 1024;

// In every chunk but the first, byte 1 of chunk_id is the complement of byte 0.
bool KindBytesComplement(uint32_t chunkId)
{
    return ((chunkId >> 24) & 0xFF) + ((chunkId >> 16) & 0xFF) == 255;
}

bool DataLengthFitsRoom(const ChunkHeader& header)
{
    // Unsigned on purpose: a room below 16 wraps and passes; the last chunk
    // (room 0) is bounded only by the file's end.
    return header.next_offset == 0 || header.data_length <= header.next_offset - CHUNK_CRC_START;
}

bool CrcMatches(const CFileReader& file, uint64_t length, uint64_t pos, const ChunkHeader& header)
{
    uint64_t at = pos + CHUNK_CRC_START;
    uint64_t remaining = header.data_length;
    if (at + remaining > length)
        return false;
    uint8_t piece[CRC_PIECE_SIZE];
    uint32_t crc = CRC_INITIAL;
    while (remaining > 0) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(remaining, CRC_PIECE_SIZE));
        if (file.ReadAt(at, piece, count) != count)
            return false;
        crc = CrcUpdate(crc, piece, count);
        at += count;
        remaining -= count;
    }
    return crc == header.crc;
}

}  // namespace

int CFirmwareImage::ScanChunks()
{
    m_nMaxRoom = CHUNK_MAX_ROOM;
    ClearLocations();

    CFileReader file;
    if (!file.Open(m_strPath))
        return 0;
    const uint64_t length = file.Length();
    if (length > MAX_IMAGE_LENGTH)
        return 0;

    uint64_t pos = 0;
    int count = 0;
    for (;;) {
        if (pos + CHUNK_HEADER_SIZE > length)
            return 0;
        uint8_t words[CHUNK_CRC_START];
        if (file.ReadAt(pos, words, sizeof words) != sizeof words)
            return 0;
        const ChunkHeader header = DecodeChunkHeader(words);
        if (count > 0 && !KindBytesComplement(header.chunk_id))
            return 0;
        if (header.next_offset > m_nMaxRoom || !DataLengthFitsRoom(header))
            return 0;
        if (header.crc != CHUNK_CRC_NONE && !CrcMatches(file, length, pos, header))
            return 0;
        ++count;
        NoteLocation(header.chunk_id, static_cast<uint32_t>(pos), header.next_offset);
        if (header.next_offset == 0)
            return count;
        pos += header.next_offset;
    }
}

void CFirmwareImage::ClearLocations()
{
    m_locDefaultDb = {};
    m_locBootLogo = {};
    m_locMenuLogo = {};
    m_locRadioLogo = {};
    m_locBlockData = {};
    m_locDefaultLang = {};
}

void CFirmwareImage::NoteLocation(uint32_t chunkId, uint32_t offset, uint32_t room)
{
    const ChunkLocation location{offset, room};
    switch (chunkId) {
    case CHUNK_ID_DEFAULT_DB: m_locDefaultDb = location; break;
    case CHUNK_ID_BOOT_LOGO: m_locBootLogo = location; break;
    case CHUNK_ID_MENU_LOGO: m_locMenuLogo = location; break;
    case CHUNK_ID_RADIO_LOGO: m_locRadioLogo = location; break;
    case CHUNK_ID_BLOCK_DATA: m_locBlockData = location; break;
    case CHUNK_ID_DEFAULT_LANG: m_locDefaultLang = location; break;
    default: break;
    }
}

std::optional<std::string> ReadVersionText(const std::string& path)
{
    CFileReader file;
    if (!file.Open(path))
        return std::nullopt;
    char field[VERSION_TEXT_SIZE];
    const size_t count = file.ReadAt(VERSION_TEXT_OFFSET, field, sizeof field);
    return std::string(field, std::find(field, field + count, '\0'));
}
