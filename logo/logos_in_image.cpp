/*
 * Finds the logo chunks of a firmware image and takes out their streams. ReadLogosInImage first
 * scans the file for chunk locations, then reopens it and reads just those ranges, stripping each
 * chunk's header. The entries it returns own their bytes, so DecodeLogo and StreamPictureSize can
 * work on them without the file.
 */
#include "logo/logos_in_image.h"

#include <algorithm>

#include "firmware/chunk_format.h"
#include "firmware/chunk_kinds.h"
#include "firmware/chunk_rewriting.h"
#include "firmware/firmware_image.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "media/mpeg_decoder.h"

namespace {

ChunkKind ChunkKindOfLogo(LogoKind kind)
{
    // Having no default lets a compiler warn when a kind is added but not handled. Radio leaves
    // the switch for the final return, which gives every path a value.
    switch (kind) {
    case LogoKind::Boot:
        return ChunkKind::BootLogo;
    case LogoKind::Menu:
        return ChunkKind::MenuLogo;
    case LogoKind::Radio:
        break;
    }
    return ChunkKind::RadioLogo;
}

}  // namespace

const char* LogoKindName(LogoKind kind)
{
    return ChunkKindOf(ChunkKindOfLogo(kind)).toolName;
}

Result<std::array<LogoInImage, 3>> ReadLogosInImage(const std::string& path)
{
    CFirmwareImage scanner;
    if (Result<int> scanned = scanner.ScanFile(path); !scanned)
        return scanned.Error();
    // Only the logo chunks are read: an image may be far larger than its chunks.
    CFileReader image;
    if (Status opened = image.Open(path); !opened)
        return opened.Error();
    std::array<LogoInImage, 3> logos;
    for (std::size_t i = 0; i < ALL_LOGO_KINDS.size(); ++i) {
        LogoInImage& logo = logos[i];
        logo.kind = ALL_LOGO_KINDS[i];
        const ChunkLocation location = scanner.Location(ChunkKindOfLogo(logo.kind));
        // A missing chunk is no failure: its entry keeps its kind, with bPresent false and an
        // empty stream.
        if (!location.IsPresent())
            continue;
        const Result<std::vector<uint8_t>> chunk = image.ReadRange(location.nOffset, location.nRoom, path);
        // The scan has just located this range in the file, so a failed read is reported as a
        // change since then.
        if (!chunk)
            return Failure{path, "changed while it was read"};
        const Result<std::span<const uint8_t>> payload = ChunkPayload(*chunk);
        if (!payload)
            return Failure{path, std::string("the ") + LogoKindName(logo.kind) + " chunk's " + payload.Error().reason};
        logo.bPresent = true;
        // Copied because the payload is a view into the chunk buffer, which ends with this pass of
        // the loop.
        logo.stream.assign(payload->begin(), payload->end());
        logo.nStreamRoom = location.nRoom - CHUNK_HEADER_SIZE;
    }
    return logos;
}

Result<YCbCrPicture> DecodeLogo(const LogoInImage& logo)
{
    if (!logo.bPresent)
        return Failure{"", std::string("the image has no ") + LogoKindName(logo.kind) + " logo chunk"};
    return DecodeLogoStream(logo.stream.data(), logo.stream.size());
}

std::optional<std::pair<int, int>> StreamPictureSize(std::span<const uint8_t> stream)
{
    // A sequence header's start code, then width (12 bits) and height (12 bits).
    constexpr uint8_t SEQUENCE_HEADER[] = {0x00, 0x00, 0x01, 0xB3};
    constexpr size_t SIZE_BYTES = 3;
    const auto found = std::search(stream.begin(), stream.end(), std::begin(SEQUENCE_HEADER), std::end(SEQUENCE_HEADER));
    // Covers both a missing and a cut-off header: when nothing is found the distance is 0, below
    // the 7 bytes needed. It also makes the dereference below valid.
    if (stream.end() - found < static_cast<std::ptrdiff_t>(sizeof SEQUENCE_HEADER + SIZE_BYTES))
        return std::nullopt;
    const uint8_t* size = &*found + sizeof SEQUENCE_HEADER;
    // The two 12-bit values share the middle byte. Bytes 2D 02 40 give 0x2D0 = 720 across and
    // 0x240 = 576 down.
    return std::pair{(size[0] << 4) | (size[1] >> 4), ((size[1] & 0x0F) << 8) | size[2]};
}

std::string BytesOfRoomText(uint64_t used, uint64_t room)
{
    return Thousands(used) + " of " + Thousands(room) + " bytes";
}
