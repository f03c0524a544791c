// The logos an image holds now: for each logo chunk its stream, how much of
// the chunk's room the stream uses, and the picture it decodes to. Used to
// show and extract logos, and to check a logo after it was written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "platform/result.h"
#include "media/ycbcr_picture.h"

enum class LogoKind { Boot, Menu, Radio };
inline constexpr std::array<LogoKind, 3> ALL_LOGO_KINDS = {LogoKind::Boot, LogoKind::Menu, LogoKind::Radio};

// The word of its chunk kind's row in CHUNK_KINDS: "boot", "menu" or "radio".
const char* LogoKindName(LogoKind kind);

struct LogoInImage {
    LogoKind kind = LogoKind::Boot;
    // False when the image has no chunk of this kind; the rest is then empty.
    bool bPresent = false;
    // The chunk's payload, the stream as stored.
    std::vector<uint8_t> stream;
    // The most a stream may have in this chunk: its room less the header.
    uint32_t nStreamRoom = 0;
};

// The three logo chunks of the image at PATH, in the order boot, menu, radio.
// A Failure names the file when it cannot be read or is not a valid image.
Result<std::array<LogoInImage, 3>> ReadLogosInImage(const std::string& path);

// The picture of one logo; a Failure (without a path) says why its stream
// does not decode.
Result<YCbCrPicture> DecodeLogo(const LogoInImage& logo);

// The picture size a logo stream's first sequence header declares (its
// 12-bit width and height); nothing when the stream has none.
std::optional<std::pair<int, int>> StreamPictureSize(std::span<const uint8_t> stream);

// "30,566 of 30,592 bytes": a stream's size against its room, with thousands
// separated by commas.
std::string BytesOfRoomText(uint64_t used, uint64_t room);
