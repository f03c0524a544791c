// Rewriting an image in place: one chunk's payload, or the version text. Both
// read the whole image into memory and write it back over itself (opened for
// writing without truncation); the chain never changes shape, so locations
// found by one scan stay valid through all rewrites of an update.
// Results: 1 on success or when there was nothing to do, 0 on failure.
#pragma once

#include <cstdint>
#include <string>

class CUserInterface;

// Puts the content of DATA_PATH into the payload of the chunk at N_OFFSET with
// room N_ROOM, zero-fills the rest of the room and rewrites data_length and the
// CRC (a chunk marked "NCRC" keeps its mark). A payload that does not fit is
// reported with the message "size is too big"; other failures are silent.
int ReplaceChunkData(CUserInterface& ui, const std::string& imagePath, const std::string& dataPath,
                     uint32_t nOffset, uint32_t nRoom);

// Writes VERSION into the image's version field and marks the first chunk
// "NCRC" when VERSION differs from IMAGE_VERSION, the text last read from or
// written to the image. IMAGE_VERSION takes the new text before the file is
// touched. A text longer than the 16-byte field is refused.
int StampVersion(const std::string& imagePath, const std::string& version, std::string& imageVersion);
