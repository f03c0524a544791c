// Real logo streams for sample images: a sample picture at the PAL logo size,
// encoded by the program's own encoder at falling bit rates until the stream
// fits, as the logo update does, so that a sample image lists and decodes as
// a receiver's image would.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "encoder/api/encoder.h"
#include "media/picture.h"
#include "platform/install_layout.h"
#include "platform/result.h"
#include "tools/sample_logos.h"

namespace sample_stream_detail {

// The PAL logo: 720 x 576 at 25 frames a second, coded with pal.par.
constexpr int PAL_WIDTH = 720;
constexpr int PAL_HEIGHT = 576;
constexpr int64_t PAL_FRAME_RATE = 25;
// Each attempt aims 2 KiB lower than the one before, as the logo update does.
constexpr int64_t ATTEMPT_STEP_BYTES = 0x800;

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
    for (int64_t target = budget; target > 0; target -= ATTEMPT_STEP_BYTES) {
        Result<std::vector<uint8_t>> stream = encoder->encode(static_cast<double>(target * 8 * PAL_FRAME_RATE));
        if (!stream)
            return stream.Error();
        if (static_cast<int64_t>(stream->size()) <= budget)
            return std::optional<std::vector<uint8_t>>(std::move(stream).Value());
    }
    return std::optional<std::vector<uint8_t>>();
}
