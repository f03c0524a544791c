// Real logo streams for sample images: a sample picture at the PAL logo size,
// encoded by the program's own encoder at falling bit rates until the stream
// fits, as the logo update does, so that a sample image lists and decodes as
// a receiver's image would.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "encoder/api/encoder.h"
#include "logo/falling_bit_rates.h"
#include "media/picture.h"
#include "platform/install_layout.h"
#include "platform/result.h"
#include "tools/sample_logos.h"

namespace sample_stream_detail {

// The PAL logo: 720 x 576 at 25 frames a second, coded with pal.par.
constexpr int PAL_WIDTH = 720;
constexpr int PAL_HEIGHT = 576;
constexpr int64_t PAL_FRAME_RATE = 25;

inline RgbPicture sample_picture(SampleLogo kind)
{
    RgbPicture picture;
    picture.width = PAL_WIDTH;
    picture.height = PAL_HEIGHT;
    for (const Rgb& pixel : sample_logo(kind, PAL_WIDTH, PAL_HEIGHT)) {
        picture.rgb.push_back(pixel.r);
        picture.rgb.push_back(pixel.g);
        picture.rgb.push_back(pixel.b);
    }
    return picture;
}

}  // namespace sample_stream_detail

// The stream of the sample picture KIND at 720 x 576 that is the first of
// falling bit rates to fit BUDGET bytes; none when even the lowest does not
// fit (a room too small for any logo). A failure when the encoder cannot run
// (pal.par not found, say).
inline Result<std::optional<std::vector<uint8_t>>> sample_logo_stream(SampleLogo kind, int64_t budget)
{
    using namespace sample_stream_detail;
    Result<EncoderSettings> settings = EncoderSettings::from_parameter_file(FindParameterFile("pal.par"));
    if (!settings)
        return settings.Error();
    const RgbPicture picture = sample_picture(kind);
    Result<PictureEncoder> encoder = PictureEncoder::on_picture(*settings, picture);
    if (!encoder)
        return encoder.Error();
    Result<FallingRateStream> fitted = EncodeAtFallingBitRates(
        PAL_FRAME_RATE, budget, [&encoder](double bitRate) { return encoder->encode(bitRate); });
    if (!fitted)
        return fitted.Error();
    if (!fitted->bFits)
        return std::optional<std::vector<uint8_t>>();
    return std::optional<std::vector<uint8_t>>(std::move(fitted->stream));
}
