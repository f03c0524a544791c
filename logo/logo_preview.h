// Logos as a receiver will show them, before anything is written: a picture
// encoded exactly as the update encodes it for a chunk, or a ready stream,
// decoded into the picture it shows, with the bytes it uses of the room, the
// encoder's attempts and the luma PSNR against the source picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logo/logo_job.h"
#include "media/picture_quality.h"
#include "platform/result.h"
#include "media/ycbcr_picture.h"

struct LogoPreview {
    YCbCrPicture picture;
    uint64_t nStreamBytes = 0;
    uint64_t nStreamRoom = 0;
    // Encoder runs the fitting took; 0 for a ready stream.
    int nAttempts = 0;
    // Against the source picture; none for a ready stream.
    std::optional<double> lumaPsnr;
};

// The three planes of an encoded logo's reconstruction as the encoder holds
// them: luma of the picture's size, colour difference planes of half its
// width and half its height (4:2:0), each with its own stride.
struct ReconstructionPlanes {
    PlaneView y;
    PlaneView cb;
    PlaneView cr;
};

// The preview of an encoding made in memory: STREAM (checked to decode; a
// stream that does not decode is a Failure naming SOURCEPATH), its size
// against NSTREAMROOM, ATTEMPTS, the picture from RECONSTRUCTION (the stream
// decoded instead when its luma plane is empty or has another size than the
// stream's picture), and the luma PSNR against SOURCELUMA (the picture's exact luma,
// StudioLumaOf; none when empty or of another size).
Result<LogoPreview> PreviewOfEncodedLogo(const ReconstructionPlanes& reconstruction, std::span<const uint8_t> stream,
                                         uint64_t nStreamRoom, int attempts, const PlaneView& sourceLuma,
                                         const std::string& sourcePath);

// The preview of a logo EncodeLogo made: its stream and attempts, its
// reconstruction (the stream decoded when it has none) and the luma PSNR
// against the picture's exact luma.
Result<LogoPreview> PreviewOfEncodedLogo(const EncodedLogo& logo, uint64_t nStreamRoom, const std::string& sourcePath);

// A preview file of the command-line modes, made but not written: PREVIEW at
// the 4:3 screen's shape as a PNG picture for FOLDER/NAME.png, and the line
// that tells the user so, "FOLDER/NAME.png: " and its summary.
struct LogoPreviewFile {
    std::string path;
    std::vector<uint8_t> png;
    std::string line;
};

// The preview file of PREVIEW; a preview that could not be made is passed on
// as the Failure.
Result<LogoPreviewFile> MakeLogoPreviewFile(const std::string& folder, const std::string& name,
                                            const Result<LogoPreview>& preview);

// --preview of the command-line modes: the preview file of PREVIEW written
// as FOLDER/NAME.png. Gives the line that tells the user so.
Result<std::string> WriteLogoPreview(const std::string& folder, const std::string& name,
                                     const Result<LogoPreview>& preview);

// True for a name the update takes as a ready stream: one ending in .m2v in
// any letter case, with a name before it.
bool IsReadyStreamName(const std::string& path);

// How the update encodes a picture: the fit mode, --ntsc, --best and a
// stand-in for the encoder's attempts (none: the program's own encoder); a
// copy, so that a worker thread can encode while the job's fields change.
struct LogoEncodingSettings {
    std::string strFit;
    bool bNtsc = false;
    bool bBest = false;
    LogoAttemptEntry encodeAttempt;

    // The same fit, NTSC and best choices (the entries are not compared).
    bool SameChoices(const LogoEncodingSettings& other) const
    {
        return strFit == other.strFit && bNtsc == other.bNtsc && bBest == other.bBest;
    }
};

// The job's fit, NTSC and best choices with the program's own encoder (a
// job's stand-in may not be made for other threads).
LogoEncodingSettings EncodingChoicesOf(const CLogoJobFields& job);

// The logo the picture FILE becomes in a chunk whose stream may have
// NSTREAMROOM bytes: encoded in memory as the update encodes it with
// SETTINGS. Safe to call on any thread: nothing is shown, a wrong size or
// unreadable picture is the Failure's reason.
Result<LogoPreview> PreviewNewLogo(const LogoFileContent& file, uint32_t nStreamRoom,
                                   const LogoEncodingSettings& settings = {});

// The ready stream FILE as it would go into a chunk of NSTREAMROOM bytes: a
// stream that is no logo a receiver shows (see TakeReadyLogoStream; MPEG-1
// only with MPEG1ACCEPTED) is the Failure.
Result<LogoPreview> PreviewReadyStream(const LogoFileContent& file, uint32_t nStreamRoom, bool mpeg1Accepted = false);

// "30,566 of 30,592 bytes, 3 attempts, luma PSNR 38.2 dB" (the parts that
// are known).
std::string PreviewSummary(const LogoPreview& preview);
