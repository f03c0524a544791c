#include "firmware/firmware_image.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "firmware/crc32.h"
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

// Whether the chunk's CRC range may reach past its room into later chunks:
// the room-wrapping rule above lets such a range cover the rest of the file.
bool CrcRangeMayLeaveRoom(const ChunkHeader& header)
{
    return header.next_offset != 0 && header.next_offset < CHUNK_CRC_START;
}

// An image held in memory, read like a file.
class ByteSource {
public:
    explicit ByteSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Length() const { return m_bytes.size(); }
    size_t ReadAt(uint64_t pos, void* buffer, size_t count) const
    {
        if (pos >= m_bytes.size())
            return 0;
        const size_t available = static_cast<size_t>(std::min<uint64_t>(count, m_bytes.size() - pos));
        std::memcpy(buffer, m_bytes.data() + pos, available);
        return available;
    }

private:
    std::span<const uint8_t> m_bytes;
};

template <typename Source>
bool CrcMatches(const Source& file, uint64_t length, uint64_t pos, const ChunkHeader& header)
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

// The CRCs of ranges that reach past their chunk's room. A chain of chunks
// whose rooms wrap can make each range cover most of the file, and reading
// each one would take time growing with the square of the file's length. So
// these come from the registers of the file's prefixes instead: the register
// after every CRC_PIECE_SIZE bytes of the file is noted in one read of the
// whole file (made when the first such range is met), and a range's CRC then
// needs less than one piece read at each of its ends.
template <typename Source>
class PrefixRegisters {
public:
    PrefixRegisters(const Source& file, uint64_t length) : m_file(file), m_length(length) {}

    bool Matches(uint64_t pos, const ChunkHeader& header)
    {
        const uint64_t at = pos + CHUNK_CRC_START;
        const uint64_t end = at + header.data_length;
        if (end > m_length || (m_marks.empty() && !NoteMarks()))
            return false;
        uint32_t before = 0;
        uint32_t after = 0;
        if (!RegisterBefore(at, before) || !RegisterBefore(end, after))
            return false;
        return (CrcAfterZeros(CRC_INITIAL ^ before, header.data_length) ^ after) == header.crc;
    }

private:
    // The register, started at 0, after the file's bytes before END.
    bool RegisterBefore(uint64_t end, uint32_t& crc) const
    {
        const uint64_t mark = end / CRC_PIECE_SIZE;
        const size_t count = static_cast<size_t>(end - mark * CRC_PIECE_SIZE);
        uint8_t piece[CRC_PIECE_SIZE];
        if (m_file.ReadAt(mark * CRC_PIECE_SIZE, piece, count) != count)
            return false;
        crc = CrcUpdate(m_marks[mark], piece, count);
        return true;
    }

    bool NoteMarks()
    {
        constexpr size_t READ_SIZE = 64 * CRC_PIECE_SIZE;
        const std::unique_ptr<uint8_t[]> buffer(new uint8_t[READ_SIZE]);
        m_marks.reserve(static_cast<size_t>(m_length / CRC_PIECE_SIZE) + 1);
        uint32_t crc = 0;
        m_marks.push_back(crc);
        for (uint64_t at = 0; at + CRC_PIECE_SIZE <= m_length; at += READ_SIZE) {
            const uint64_t whole_pieces = std::min<uint64_t>(READ_SIZE, m_length - at) / CRC_PIECE_SIZE;
            const size_t count = static_cast<size_t>(whole_pieces * CRC_PIECE_SIZE);
            if (m_file.ReadAt(at, buffer.get(), count) != count) {
                m_marks.clear();
                return false;
            }
            for (size_t done = 0; done < count; done += CRC_PIECE_SIZE) {
                crc = CrcUpdate(crc, buffer.get() + done, CRC_PIECE_SIZE);
                m_marks.push_back(crc);
            }
        }
        return true;
    }

    const Source& m_file;
    uint64_t m_length;
    // m_marks[i]: the register, started at 0, after the first i pieces.
    std::vector<uint32_t> m_marks;
};

std::string OffsetText(uint64_t pos)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIX64, pos);
    return text;
}

// What the user is told about a file that is not a valid image. A first
// chunk that does not hold means the file is no image at all; a later one,
// that the image is damaged there.
Failure NotAnImage(const std::string& path, int count, uint64_t pos, const std::string& what)
{
    const std::string detail =
        count == 0 ? "no chunk chain at offset 0" : "chunk " + std::to_string(count + 1) + " at offset " + OffsetText(pos) + ": " + what;
    return Failure{path, "not a firmware image (" + detail + ")"};
}

}  // namespace

Result<int> CFirmwareImage::ScanFile(const std::string& path)
{
    ForgetLastScan();
    CFileReader file;
    if (Status opened = file.Open(path); !opened)
        return opened.Error();
    return Scan(file, path);
}

Result<int> CFirmwareImage::ScanFile(const CFileReader& reader, const std::string& pathForMessages)
{
    return Scan(reader, pathForMessages);
}

Result<int> CFirmwareImage::ScanBytes(std::span<const uint8_t> bytes, const std::string& pathForMessages)
{
    return Scan(ByteSource(bytes), pathForMessages);
}

void CFirmwareImage::ForgetLastScan()
{
    m_nChainEnd = 0;
    m_locations = {};
}

template <typename Source>
Result<int> CFirmwareImage::Scan(const Source& file, const std::string& path)
{
    ForgetLastScan();
    const uint64_t length = file.Length();
    if (length > MAX_IMAGE_LENGTH)
        return Failure{path, "not a firmware image (longer than 4 GiB)"};

    PrefixRegisters prefixes(file, length);
    uint64_t pos = 0;
    int count = 0;
    for (;;) {
        if (pos + CHUNK_HEADER_SIZE > length)
            return NotAnImage(path, count, pos, "the chain runs past the end of the file");
        uint8_t words[CHUNK_CRC_START];
        if (file.ReadAt(pos, words, sizeof words) != sizeof words)
            return NotAnImage(path, count, pos, "its header cannot be read");
        const ChunkHeader header = DecodeChunkHeader(words);
        if (count > 0 && !KindBytesComplement(header.chunk_id))
            return NotAnImage(path, count, pos, "not a chunk kind");
        if (header.next_offset > CHUNK_MAX_ROOM)
            return NotAnImage(path, count, pos, "its room is larger than 2 MiB");
        if (!DataLengthFitsRoom(header))
            return NotAnImage(path, count, pos, "its data length does not fit its room");
        if (header.crc != CHUNK_CRC_NONE &&
            !(CrcRangeMayLeaveRoom(header) ? prefixes.Matches(pos, header) : CrcMatches(file, length, pos, header)))
            return NotAnImage(path, count, pos, "wrong CRC");
        ++count;
        if (const ChunkKindInfo* kind = ChunkKindWithId(header.chunk_id))
            m_locations[static_cast<size_t>(kind->kind)] = {static_cast<uint32_t>(pos), header.next_offset};
        if (header.next_offset == 0) {
            const uint64_t extent = std::max<uint64_t>(CHUNK_HEADER_SIZE, uint64_t{CHUNK_CRC_START} + header.data_length);
            m_nChainEnd = std::min(length, pos + extent);
            return count;
        }
        pos += header.next_offset;
    }
}

Result<std::string> ReadVersionText(const std::string& path)
{
    CFileReader file;
    if (Status opened = file.Open(path); !opened)
        return opened.Error();
    char field[VERSION_TEXT_SIZE];
    const size_t count = file.ReadAt(VERSION_TEXT_OFFSET, field, sizeof field);
    return std::string(field, std::find(field, field + count, '\0'));
}
