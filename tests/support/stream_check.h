// Checking encoded streams: decode a .m2v with ffmpeg (the independent
// decoder), read the encoder's .Y/.U/.V reconstruction files, compare planes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <span>
#include <vector>

#include "encoder/core/picture_records.h"

// Picture size and chroma format (1 4:2:0, 2 4:2:2, 3 4:4:4) of a stream.
struct PictureLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t chroma_format = 1;

    int32_t chroma_width() const { return chroma_format == 3 ? width : width / 2; }
    int32_t chroma_height() const { return chroma_format == 1 ? height / 2 : height; }
    size_t plane_size(int component) const;
    std::string pix_fmt() const;  // yuv420p, yuv422p or yuv444p
};

// Y, Cb and Cr planes of one picture, each without padding.
struct PlanarFrame {
    std::array<std::vector<uint8_t>, 3> planes;
};

struct DecodeResult {
    int exit_code = -1;
    std::string errors;                // ffmpeg's standard error
    std::vector<PlanarFrame> frames;   // in display order
};

// Runs ffmpeg -xerror on STREAM and returns every decoded frame in LAYOUT's
// pixel format. A stream that does not decode gives a non-zero exit code or
// error text.
DecodeResult decode_with_ffmpeg(const std::filesystem::path& stream, const PictureLayout& layout);

// BASE.Y, BASE.U and BASE.V as written by the encoder; throws when one is
// missing or does not have the plane's size.
PlanarFrame read_reconstruction(const std::filesystem::path& base, const PictureLayout& layout);

// Peak signal-to-noise ratio in dB of two planes of equal size; infinity
// for identical planes.
double plane_psnr(std::span<const uint8_t> a, std::span<const uint8_t> b);

// The planes of an encoder frame store, whose frame is the picture's size.
PlanarFrame planar_frame(const FrameStore& store);

// The lowest plane_psnr of the three planes.
double frame_psnr(const PlanarFrame& a, const PlanarFrame& b);

// How close a 4:2:0 picture looks to the RGB picture it was made of, as a
// viewer's player shows it: ffmpeg up-samples its chroma bicubically and
// converts it to RGB, and the result is compared with RGB (WIDTH x HEIGHT
// samples, three bytes each) by ffmpeg's psnr filter. The mean PSNR of the
// three colours in dB; NaN when ffmpeg fails. The picture is FRAME, a Y, Cb,
// Cr frame of the picture's size.
double shown_rgb_psnr(const PlanarFrame& frame, std::span<const uint8_t> rgb, int32_t width, int32_t height);
