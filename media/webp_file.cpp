/*
 * Recognises WebP data by its RIFF header and decodes a still picture from memory into RGB. The
 * features in the header settle first whether the data is refused, before memory for pixels is
 * taken. An opaque picture is then decoded straight into the result, while one with alpha goes
 * through an RGBA buffer and is blended over black. A libwebp status other than OK ends the
 * decoding with a Failure that puts it in words.
 */
#include "media/webp_file.h"

#include <webp/decode.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// "RIFF", the 32-bit length of the rest, "WEBP".
constexpr std::size_t RIFF_HEADER_SIZE = 12;
// The form type follows the 4-byte tag and the 4-byte length: 4 + 4 = 8.
constexpr std::size_t FORM_TYPE_OFFSET = 8;
constexpr int RGBA_CHANNELS = 4;

// libwebp's status codes in words.
std::string StatusReason(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
        return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
        return "decoding suspended";
    case VP8_STATUS_USER_ABORT:
        return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "file is truncated";
    // A code without words of its own is still reported, by its number.
    default:
        return "status " + std::to_string(static_cast<int>(status));
    }
}

Failure Damaged(VP8StatusCode status)
{
    return Failure{"", "damaged WebP file (" + StatusReason(status) + ")"};
}

// Decodes into the caller's buffer, rows of STRIDE bytes in MODE.
VP8StatusCode DecodeInto(const uint8_t* data, std::size_t size, WEBP_CSP_MODE mode, uint8_t* out,
                         std::size_t outSize, int stride)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return VP8_STATUS_INVALID_PARAM;
    config.output.colorspace = mode;
    // libwebp writes into the caller's memory instead of allocating its own, so the release below
    // leaves that memory alone.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out;
    config.output.u.RGBA.stride = stride;
    config.output.u.RGBA.size = outSize;
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    return status;
}

}  // namespace

bool IsWebpData(const uint8_t* data, std::size_t size)
{
    // The size is tested first, so that short data is never read past its end. The length in bytes
    // 4 to 7 is not compared with SIZE.
    return size >= RIFF_HEADER_SIZE && std::memcmp(data, "RIFF", 4) == 0 &&
           std::memcmp(data + FORM_TYPE_OFFSET, "WEBP", 4) == 0;
}

Result<RgbPicture> DecodeWebp(const uint8_t* data, std::size_t size)
{
    if (!IsWebpData(data, size))
        return Failure{"", "not a WebP file"};
    WebPBitstreamFeatures features;
    if (const VP8StatusCode status = WebPGetFeatures(data, size, &features); status != VP8_STATUS_OK)
        return Damaged(status);
    if (features.has_animation)
        return Failure{"", "animated WebP pictures are not supported"};
    if (features.width <= 0 || features.height <= 0)
        return Damaged(VP8_STATUS_BITSTREAM_ERROR);
    // Multiplied in 64 bits, and checked before Resize takes memory for the pixels.
    if (int64_t{features.width} * features.height > MAX_PICTURE_PIXELS)
        return Failure{"", PictureTooLargeReason("picture", features.width, features.height)};

    RgbPicture picture;
    picture.Resize(features.width, features.height);
    if (!features.has_alpha) {
        const VP8StatusCode status = DecodeInto(data, size, MODE_RGB, picture.rgb.data(), picture.rgb.size(),
                                                static_cast<int>(picture.RowBytes()));
        if (status != VP8_STATUS_OK)
            return Damaged(status);
        return picture;
    }
    // Laid over black as the PNG reader does: each colour times its opacity,
    // rounded.
    const std::size_t rgbaStride = static_cast<std::size_t>(picture.width) * RGBA_CHANNELS;
    LargeVector<uint8_t> rgba(rgbaStride * static_cast<std::size_t>(picture.height));
    const VP8StatusCode status =
        DecodeInto(data, size, MODE_RGBA, rgba.data(), rgba.size(), static_cast<int>(rgbaStride));
    if (status != VP8_STATUS_OK)
        return Damaged(status);
    const uint8_t* in = rgba.data();
    uint8_t* out = picture.rgb.data();
    // Adding 127 before dividing by 255 rounds to nearest: a colour of 201 at opacity 128 gives
    // (25728 + 127) / 255 = 101, where plain division gives 100. Opacity 255 leaves a colour
    // unchanged and 0 makes it black.
    for (int64_t i = 0; i < int64_t{picture.width} * picture.height; ++i, in += RGBA_CHANNELS, out += 3)
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<uint8_t>((in[c] * unsigned{in[3]} + 127) / 255);
    return picture;
}
