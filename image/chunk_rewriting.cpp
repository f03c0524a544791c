/*
 * Patches an image file in place, either swapping one chunk's payload or stamping a version text.
 * Both paths load the whole image, change the copy in memory and write it back in a single last
 * step, so an earlier failure leaves the file untouched. They return 1 for success and 0 for
 * failure.
 */
#include "image/chunk_rewriting.h"

#include <algorithm>
#include <cstring>

#include "image/chunk_format.h"
#include "image/crc32.h"
#include "platform/file_io.h"
#include "platform/message_box.h"

int ReplaceChunkData(CUserInterface& ui, const std::string& imagePath, const std::string& dataPath,
                     uint32_t nOffset, uint32_t nRoom)
{
    // A zero offset or room means there is nothing to replace, which counts as success.
    if (nOffset == 0 || nRoom == 0)
        return 1;
    auto image = ReadFileContents(imagePath);
    if (!image)
        return 0;
    CFileReader data;
    if (!data.Open(dataPath))
        return 0;
    const uint64_t dataLength = data.Length();
    // The room includes the header. Signed arithmetic makes a room smaller than the header a
    // negative limit, so even empty data is refused.
    if (static_cast<int64_t>(dataLength) > int64_t{nRoom} - int64_t{CHUNK_HEADER_SIZE}) {
        ui.MessageBox("size is too big");
        return 0;
    }
    // The room must lie inside the image read now: the file may have changed
    // since the scan that gave the location.
    if (uint64_t{nOffset} + nRoom > image->size())
        return 0;

    uint8_t* chunk = image->data() + nOffset;
    uint8_t* payload = chunk + CHUNK_HEADER_SIZE;
    // Clears the whole room, so no tail of a longer earlier payload survives behind shorter data.
    std::fill(payload, chunk + nRoom, uint8_t{0});
    const size_t payloadSize = static_cast<size_t>(dataLength);
    if (data.ReadAt(0, payload, payloadSize) != payloadSize)
        return 0;
    data.Close();

    const uint32_t dataLengthField = static_cast<uint32_t>(payloadSize) + CHUNK_HEADER_BODY_SIZE;
    // A chunk marked as having no CRC stays so; otherwise the sum must follow the payload read.
    if (ReadBigEndian32(chunk + CHUNK_CRC_OFFSET) != CHUNK_CRC_NONE) {
        const uint32_t crc = CrcUpdate(CRC_INITIAL, chunk + CHUNK_CRC_START, dataLengthField);
        WriteBigEndian32(chunk + CHUNK_CRC_OFFSET, crc);
    }
    WriteBigEndian32(chunk + CHUNK_DATA_LENGTH_OFFSET, dataLengthField);
    return OverwriteFileContents(imagePath, *image) ? 1 : 0;
}

int StampVersion(const std::string& imagePath, const std::string& version, std::string& imageVersion)
{
    if (version.size() > VERSION_TEXT_SIZE)
        return 0;
    // Compares with the caller's string, not the file.
    if (version == imageVersion)
        return 1;
    imageVersion = version;
    auto image = ReadFileContents(imagePath);
    if (!image || image->size() < VERSION_TEXT_OFFSET + VERSION_TEXT_SIZE)
        return 0;
    uint8_t* field = image->data() + VERSION_TEXT_OFFSET;
    std::fill(field, field + VERSION_TEXT_SIZE, uint8_t{0});
    std::memcpy(field, version.data(), version.size());
    // The first chunk's protected range has changed: its CRC is no longer checked.
    WriteBigEndian32(image->data() + CHUNK_CRC_OFFSET, CHUNK_CRC_NONE);
    return OverwriteFileContents(imagePath, *image) ? 1 : 0;
}
