// The logo encoding driver: a picture becomes the largest stream of a falling
// sequence of bit rates that fits its chunk, all in memory.

#include <cstdio>
#include <optional>
#include <string_view>

#include "encoder/api/encoder.h"
#include "encoder/core/encoder_state.h"
#include "firmware/chunk_format.h"
#include "logo/logo_job.h"

namespace {

// Each attempt aims 2 KiB lower than the one before.
constexpr int64_t ATTEMPT_STEP_BYTES = 0x800;

// The encoder's progress and warnings, shown as they come. (Until the job
// takes a sink of its own, as the encoder's text went before.) Standard
// output goes first, so that a log of both keeps the order a terminal shows.
void WriteEncoderText(std::string_view text)
{
    std::fflush(stdout);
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
