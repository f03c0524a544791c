// The scanner of a firmware image: walks the chunk chain once, verifies every
// chunk and notes where the six replaceable chunks lie.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "firmware/chunk_format.h"
#include "platform/result.h"

class CFileReader;

class CFirmwareImage {
public:
    CFirmwareImage() = default;

    // Walks the chain of the file named by m_strPath. Returns the number of
    // chunks walked, the last one included, or 0 when the file is not a valid
    // image. Fills the six locations; holds no file open afterwards.
    int ScanChunks();

    // The same walk over an image already open (READER) or held in memory
    // (BYTES): the number of chunks, or a Failure about PATH_FOR_MESSAGES
    // that says what is wrong, such as "not a firmware image (no chunk chain
    // at offset 0)". Fills the six locations.
    Result<int> ScanFile(const CFileReader& reader, const std::string& pathForMessages);
    Result<int> ScanBytes(std::span<const uint8_t> bytes, const std::string& pathForMessages);

    std::string m_strPath;
    uint32_t m_nMaxRoom = CHUNK_MAX_ROOM;
    // Where the last chunk's header and data end (at most the file's end):
    // the bytes from here on belong to no chunk and are never rewritten.
    uint64_t m_nChainEnd = 0;
    ChunkLocation m_locDefaultDb;
    ChunkLocation m_locBootLogo;
    ChunkLocation m_locMenuLogo;
    ChunkLocation m_locRadioLogo;
    ChunkLocation m_locBlockData;
    ChunkLocation m_locDefaultLang;

private:
    template <typename Source>
    Result<int> Scan(const Source& source, const std::string& pathForMessages);
    void ClearLocations();
    void NoteLocation(uint32_t chunkId, uint32_t offset, uint32_t room);
};

// The version text of the image at PATH: the bytes at offset 32 up to the
// first zero byte among those that could be read, at most 16. Nothing when the
// file cannot be opened.
std::optional<std::string> ReadVersionText(const std::string& path);
