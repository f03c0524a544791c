// Logos as a receiver will show them, before anything is written: a picture
// encoded exactly as the update encodes it for a chunk, or a ready stream,
// decoded into the picture it shows, with the bytes it uses of the room, the
// encoder's attempts and the luma PSNR against the source picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "logo/logo_job.h"
#include "platform/result.h"
#include "platform/ycbcr_picture.h"

struct LogoPreview {
    YCbCrPicture picture;
    uint64_t nStreamBytes = 0;
    uint64_t nStreamRoom = 0;
    // Encoder runs the fitting took; 0 for a ready stream.
    int nAttempts = 0;
    // Against the source picture; none for a ready stream.
    std::optional<double> lumaPsnr;
};

// True for a name the update takes as a ready stream (ending in .m2v).
bool IsReadyStreamName(const std::string& path);

// The logo the picture at PATH becomes in a chunk whose stream may have
// NSTREAMROOM bytes: encoded in memory at the update's falling bit rates (by
// ENCODER when given, else by an encoder session), then decoded. Safe to call on any thread: nothing is
// shown, a wrong size or unreadable picture is the Failure's reason.
Result<LogoPreview> PreviewNewLogo(const std::string& path, uint32_t nStreamRoom, const LogoAttemptEntry& encoder = {});

// The ready stream at PATH as it would go into a chunk of NSTREAMROOM bytes.
Result<LogoPreview> PreviewReadyStream(const std::string& path, uint32_t nStreamRoom);

// "30,566 of 30,592 bytes, 3 attempts, luma PSNR 38.2 dB" (the parts that
// are known).
std::string PreviewSummary(const LogoPreview& preview);
