// The logo encoding driver: a picture becomes the largest stream of a falling
// sequence of bit rates that fits its chunk, all in memory.

#include <cstdio>
#include <optional>
#include <string_view>

#include "encoder/api/encoder.h"
#include "encoder/core/encoder_state.h"
#include "firmware/chunk_format.h"
#include "logo/logo_picture.h"
#include "logo/logo_job.h"
#include "platform/install_layout.h"
#include "platform/message_box.h"

namespace {

// Each attempt aims 2 KiB lower than the one before.
constexpr int64_t ATTEMPT_STEP_BYTES = 0x800;

struct LogoFormat {
    const char* parameterFile;
    // Turns the size of one picture into the encoder's bit rate.
    int64_t frameRate;
};

std::optional<LogoFormat> LogoFormatOfSize(int width, int height)
{
    if (width == 720 && height == 576)
        return LogoFormat{"pal.par", 25};
    if (width == 720 && height == 480)
        return LogoFormat{"ntsc.par", 30};
    return std::nullopt;
}

std::string SizeErrorText(int width, int height)
{
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "Width: %d, Height: %d\n", width, height);
    return std::string(sizes) + "Error: bitmap size error!";
}

std::string WrongSizeReason(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height) +
           " is not a logo's size (720 x 576 or 720 x 480; --fit takes other sizes)";
}

// The encoder's progress and warnings, shown as they come. (Until the job
// takes a sink of its own, as the encoder's text went before.)
void WriteEncoderText(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// The value of an encoder call; a failure ends the job's encoding as the
// encoder's fatal error, its text already shown.
template <typename T>
T EncoderValue(Result<T> result)
{
    if (!result)
        throw EncoderFatal(result.Error().reason);
    return std::move(result).Value();
}

// The falling bit rates: attempt k aims at a picture of budget - 2048 k
// bytes, at bit rate 8 x target x frame rate, until a stream fits the budget;
// there are at most ceil(budget / 2048) attempts, and the last stream stays
// even when it is still too large. Sizes are 64-bit so that no room
// overflows them.
template <typename Attempt>
void EncodeToFit(int64_t frameRate, int64_t budget, EncodedLogo& logo, Attempt&& attempt)
{
    for (int64_t target = budget; target > 0; target -= ATTEMPT_STEP_BYTES) {
        const double bitRate = static_cast<double>(target * 8 * frameRate);
        logo.stream = attempt(bitRate);
        ++logo.nAttempts;
        if (static_cast<int64_t>(logo.stream.size()) <= budget)
            return;
    }
}

}  // namespace

// A picture that cannot be read, or has no logo size, gets the size box once
// the cursor is restored; one the reader refused after telling its size has
// said why on standard output.
Result<EncodedLogo> CLogoJob::EncodeLogo(const std::string& bmpPath, int32_t nRoom, LogoReconstruction reconstruction)
{
    return EncodeLogoFile(bmpPath, nullptr, nRoom, reconstruction);
}

Result<EncodedLogo> CLogoJob::EncodeLogo(const LogoFileContent& file, int32_t nRoom, LogoReconstruction reconstruction)
{
    return EncodeLogoFile(file.path, &file, nRoom, reconstruction);
}

// The wait cursor also covers reading the file, which for a large photograph
// takes a while.
Result<EncodedLogo> CLogoJob::EncodeLogoFile(const std::string& bmpPath, const LogoFileContent* alreadyRead,
                                             int32_t nRoom, LogoReconstruction reconstruction)
{
    m_strBitmapPath = bmpPath;
    // A picture that cannot be read at all has no size: the box shows 0 x 0.
    int width = 0;
    int height = 0;
    std::optional<Result<EncodedLogo>> encoded;
    {
        const CWaitCursor wait(m_ui);
        const SharedLogoFile readNow = alreadyRead ? nullptr : ReadLogoFile(bmpPath);
        const LogoFileContent& file = alreadyRead ? *alreadyRead : *readNow;
        const LogoFit fit{ParseFitMode(m_strFit).value_or(FitMode::None), m_bNtsc != 0};
        Result<RgbPicture> picture = ReadLogoPicture(file, &width, &height, fit);
        const std::optional<LogoFormat> format = LogoFormatOfSize(width, height);
        if (!format)
            encoded.emplace(picture ? Failure{bmpPath, WrongSizeReason(width, height)} : picture.Error());
        else if (!picture)
            return picture.Error();
        else
            encoded.emplace(EncodePicture(FindParameterFile(format->parameterFile), format->frameRate,
                                          std::move(picture).Value(), int64_t{nRoom} - CHUNK_HEADER_SIZE,
                                          reconstruction));
    }
    if (!*encoded)
        m_ui.MessageBox(SizeErrorText(width, height));
    return std::move(*encoded);
}

// The best-quality search runs first when asked for; when no stream of its
// own fits, the falling bit rates run as without it, on the same session.
EncodedLogo CLogoJob::EncodePicture(const std::string& parameterFile, int64_t frameRate, RgbPicture picture,
                                    int64_t budget, LogoReconstruction reconstruction)
{
    EncodedLogo logo;
    if (m_encodeAttempt) {
        EncodeToFit(frameRate, budget, logo, [&](double bitRate) {
            return m_encodeAttempt(LogoAttempt{parameterFile, picture, bitRate});
        });
    } else if (budget > 0) {
        const EncoderSettings settings =
            EncoderValue(EncoderSettings::from_parameter_file(parameterFile, WriteEncoderText));
        PictureEncoder encoder = EncoderValue(PictureEncoder::on_picture(settings, picture, WriteEncoderText));
        std::optional<BestFitPicture> best;
        if (m_bBest)
            best = EncoderValue(encoder.best_fit(budget));
        if (best) {
            logo.stream = std::move(best->bytes);
            if (reconstruction == LogoReconstruction::Make)
                logo.reconstruction = std::move(best->reconstruction);
        } else {
            EncodeToFit(frameRate, budget, logo,
                        [&encoder](double bitRate) { return EncoderValue(encoder.encode(bitRate)); });
            if (reconstruction == LogoReconstruction::Make)
                logo.reconstruction = EncoderValue(encoder.reconstruction());
        }
    }
    logo.source = std::move(picture);
    return logo;
}
