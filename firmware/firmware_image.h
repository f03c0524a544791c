// The scanner of a firmware image: walks the chunk chain once, verifies every
// chunk and notes where the chunks of each kind the program replaces lie.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "firmware/chunk_format.h"
#include "firmware/chunk_kinds.h"
#include "platform/result.h"

class CFileReader;

class CFirmwareImage {
public:
    CFirmwareImage() = default;

    // Walks the chain of the image at PATH, of one already open (READER) or
    // of one held in memory (BYTES): the number of chunks walked, the last one
    // included, or a Failure about PATH (PATH_FOR_MESSAGES) that says what is
    // wrong, such as "not a firmware image (no chunk chain at offset 0)".
    // Fills the locations; holds no file open afterwards.
    Result<int> ScanFile(const std::string& path);
    Result<int> ScanFile(const CFileReader& reader, const std::string& pathForMessages);
    Result<int> ScanBytes(std::span<const uint8_t> bytes, const std::string& pathForMessages);

    // Where the chunk of KIND lies, as the last scan found it.
    const ChunkLocation& Location(ChunkKind kind) const { return m_locations[static_cast<size_t>(kind)]; }
    // Every kind's location, in the order of CHUNK_KINDS.
    const std::array<ChunkLocation, CHUNK_KIND_COUNT>& Locations() const { return m_locations; }

    // Where the last chunk's header and data end (at most the file's end):
    // the bytes from here on belong to no chunk and are never rewritten.
    uint64_t m_nChainEnd = 0;

private:
    template <typename Source>
    Result<int> Scan(const Source& source, const std::string& pathForMessages);
    void ForgetLastScan();

    std::array<ChunkLocation, CHUNK_KIND_COUNT> m_locations{};
};

// The version text of the image at PATH: the bytes at offset 32 up to the
// first zero byte among those that could be read, at most 16; a Failure when
// the file cannot be opened.
Result<std::string> ReadVersionText(const std::string& path);
