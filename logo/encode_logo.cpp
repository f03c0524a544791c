// The logo encoding driver: a picture becomes the largest stream of a falling
// sequence of bit rates that fits its chunk, all in memory.

#include <optional>

#include "encoder/search/best_fit.h"
#include "encoder/core/encoder_state.h"
#include "encoder/sequence/session.h"
#include "firmware/chunk_format.h"
#include "logo/logo_job.h"

namespace {

// Each attempt aims 2 KiB lower than the one before.
constexpr int64_t ATTEMPT_STEP_BYTES = 0x800;

// The planes of a 4:2:0 frame store (rows of the coded, macroblock-aligned
// width) cut to the picture's own size.
YCbCrPicture PictureOfFrame(const FrameStore& frame, int width, int height, int codedWidth)
{
    YCbCrPicture picture;
    picture.Allocate(width, height);
    const auto copyPlane = [](const uint8_t* from, int stride, int w, int h, std::vector<uint8_t>& to) {
        for (int y = 0; y < h; ++y)
            std::copy_n(from + static_cast<std::size_t>(y) * stride, w, to.begin() + static_cast<std::ptrdiff_t>(y) * w);
    };
    copyPlane(frame[0], codedWidth, width, height, picture.y);
    copyPlane(frame[1], codedWidth / 2, picture.ChromaWidth(), picture.ChromaHeight(), picture.cb);
    copyPlane(frame[2], codedWidth / 2, picture.ChromaWidth(), picture.ChromaHeight(), picture.cr);
    return picture;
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
        EncoderSession session = EncoderSession::on_rgb_picture(parameterFile, picture);
        const int codedWidth = session.state().frame_width;
        std::optional<BestFitStream> best;
        if (m_bBest)
            best = encode_best_fit(session, budget);
        if (best) {
            logo.stream = std::move(best->bytes);
            if (reconstruction == LogoReconstruction::Make)
                logo.reconstruction = PictureOfFrame(best->reconstruction, picture.width, picture.height, codedWidth);
        } else {
            EncodeToFit(frameRate, budget, logo, [&session](double bitRate) { return session.encode(bitRate); });
            if (reconstruction == LogoReconstruction::Make)
                logo.reconstruction =
                    PictureOfFrame(session.reconstruction(), picture.width, picture.height, codedWidth);
        }
    }
    logo.source = std::move(picture);
    return logo;
}
