#include "logo/logo_preview.h"

#include <cmath>
#include <cstdio>

#include "encoder/encoder_state.h"
#include "image/chunk_format.h"
#include "logo/bmp_to_ppm.h"
#include "logo/logos_in_image.h"
#include "logo/picture_quality.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/mpeg_decoder.h"
#include "platform/temp_folder.h"

namespace {

// Keeps the first message of the job instead of showing it.
class CKeptMessages : public CUserInterface {
public:
    void MessageBox(const std::string& text) override
    {
        if (m_strFirst.empty())
            m_strFirst = text;
    }
    std::string m_strFirst;
};

// The luma the encoder makes of a picture (ITU-R BT.601 weights, studio
// range), for comparing its coded picture with the source.
std::vector<uint8_t> SourceLuma(const RgbPicture& picture)
{
    std::vector<uint8_t> luma(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* rgb = picture.Row(y);
        for (int x = 0; x < picture.width; ++x, rgb += RgbPicture::CHANNELS) {
            const double value = 0.587 * rgb[1] + 0.299 * rgb[0] + 0.114 * rgb[2];
            luma[static_cast<std::size_t>(y) * picture.width + x] =
                static_cast<uint8_t>(static_cast<int32_t>(value * 0.85546875 + 16.5));
        }
    }
    return luma;
}

Result<LogoPreview> DecodeStreamFile(const std::string& path, uint32_t nStreamRoom)
{
    const Result<std::vector<uint8_t>> stream = ReadFileContents(path);
    if (!stream)
        return stream.Error();
    Result<YCbCrPicture> picture = DecodeLogoStream(stream->data(), stream->size());
    if (!picture)
        return Failure{path, picture.Error().reason};
    LogoPreview preview;
    preview.picture = std::move(picture).Value();
    preview.nStreamBytes = stream->size();
    preview.nStreamRoom = nStreamRoom;
    return preview;
}

}  // namespace

bool IsReadyStreamName(const std::string& path)
{
    return path.size() > 4 && path.ends_with(".m2v");
}

Result<LogoPreview> PreviewNewLogo(const std::string& path, uint32_t nStreamRoom, const LogoAttemptEntry& encoder)
{
    CKeptMessages messages;
    CLogoJob job(messages);
    job.m_encodeAttempt = encoder;
    std::optional<Result<EncodedLogo>> encoded;
    try {
        encoded.emplace(job.EncodeLogo(path, static_cast<int32_t>(nStreamRoom + CHUNK_HEADER_SIZE)));
    } catch (const EncoderFatal& fatal) {
        return Failure{path, fatal.what()};
    }
    if (!*encoded)
        return encoded->Error();
    const EncodedLogo& logo = **encoded;
    Result<YCbCrPicture> picture = DecodeLogoStream(logo.stream.data(), logo.stream.size());
    if (!picture)
        return Failure{path, "the encoded stream does not decode: " + picture.Error().reason};
    LogoPreview preview;
    preview.picture = std::move(picture).Value();
    preview.nStreamBytes = logo.stream.size();
    preview.nStreamRoom = nStreamRoom;
    preview.nAttempts = logo.nAttempts;
    const RgbPicture& source = logo.source;
    if (source.width == preview.picture.width && source.height == preview.picture.height) {
        const std::vector<uint8_t> luma = SourceLuma(source);
        const YCbCrPicture& coded = preview.picture;
        preview.lumaPsnr = LumaPsnr({luma.data(), source.width, source.height, source.width},
                                    {coded.y.data(), coded.width, coded.height, coded.width});
    }
    return preview;
}

Result<LogoPreview> PreviewReadyStream(const std::string& path, uint32_t nStreamRoom)
{
    return DecodeStreamFile(path, nStreamRoom);
}

std::string PreviewSummary(const LogoPreview& preview)
{
    std::string text = BytesOfRoomText(preview.nStreamBytes, preview.nStreamRoom);
    if (preview.nAttempts > 0)
        text += ", " + std::to_string(preview.nAttempts) + (preview.nAttempts == 1 ? " attempt" : " attempts");
    if (preview.lumaPsnr) {
        char psnr[48];
        if (std::isinf(*preview.lumaPsnr))
            std::snprintf(psnr, sizeof psnr, ", luma PSNR inf");
        else
            std::snprintf(psnr, sizeof psnr, ", luma PSNR %.1f dB", *preview.lumaPsnr);
        text += psnr;
    }
    return text;
}
