// The logo encoding driver: a picture becomes the largest stream of a falling
// sequence of bit rates that fits its chunk, all in memory.

#include <optional>
#include <string_view>

#include "encoder/api/encoder.h"
#include "firmware/chunk_format.h"
#include "logo/falling_bit_rates.h"
#include "logo/logo_job.h"
#include "platform/message_box.h"

namespace {

// The falling bit rates' stream and attempts into LOGO.
Status EncodeToFit(int64_t frameRate, int64_t budget, EncodedLogo& logo, const BitRateAttempt& attempt)
{
    Result<FallingRateStream> fitted = EncodeAtFallingBitRates(frameRate, budget, attempt);
    if (!fitted)
        return fitted.Error();
    logo.stream = std::move(fitted->stream);
    logo.nAttempts = fitted->nAttempts;
    return Success();
}

// The stream of the best-quality search when one fits, otherwise of the
// falling bit rates, with the chosen stream's reconstruction when asked for.
Status EncodeOnSession(PictureEncoder& encoder, bool best, int64_t frameRate, int64_t budget,
                       LogoReconstruction reconstruction, EncodedLogo& logo)
{
    if (best) {
        Result<std::optional<BestFitPicture>> found = encoder.best_fit(budget);
        if (!found)
            return found.Error();
        if (std::optional<BestFitPicture>& chosen = *found) {
            logo.stream = std::move(chosen->bytes);
            if (reconstruction == LogoReconstruction::Make)
                logo.reconstruction = std::move(chosen->reconstruction);
            return Success();
        }
    }
    if (Status fitted = EncodeToFit(frameRate, budget, logo, [&encoder](double bitRate) { return encoder.encode(bitRate); });
        !fitted)
        return fitted;
    if (reconstruction == LogoReconstruction::Make) {
        Result<YCbCrPicture> made = encoder.reconstruction();
        if (!made)
            return made.Error();
        logo.reconstruction = std::move(made).Value();
    }
    return Success();
}

}  // namespace

// The best-quality search runs first when asked for; when no stream of its
// own fits, the falling bit rates run as without it, on the same session.
// Every failure here is the encoder's, its text already shown.
LogoEncoding CLogoJob::EncodePicture(const std::string& parameterFile, int64_t frameRate, RgbPicture picture,
                                     int64_t budget, LogoReconstruction reconstruction)
{
    EncodedLogo logo;
    Status encoded = Success();
    if (m_encodeAttempt) {
        encoded = EncodeToFit(frameRate, budget, logo, [&](double bitRate) {
            return m_encodeAttempt(LogoAttempt{parameterFile, picture, bitRate});
        });
    } else if (budget > 0) {
        const EncoderDiagnostics showText = [this](std::string_view text) { m_ui.ShowEncoderText(text); };
        const Result<EncoderSettings> settings = EncoderSettings::from_parameter_file(parameterFile, showText);
        if (!settings)
            return LogoEncoding::OfEncoderFailure(settings.Error());
        Result<PictureEncoder> encoder = PictureEncoder::on_picture(*settings, picture, showText);
        if (!encoder)
            return LogoEncoding::OfEncoderFailure(encoder.Error());
        encoded = EncodeOnSession(*encoder, m_bBest, frameRate, budget, reconstruction, logo);
    }
    if (!encoded)
        return LogoEncoding::OfEncoderFailure(encoded.Error());
    logo.source = std::move(picture);
    return logo;
}
