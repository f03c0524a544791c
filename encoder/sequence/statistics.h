// How close each reconstructed picture is to its source, what the picture
// coder decided for its macroblocks, and the reconstructed frames as raw
// plane files.
#pragma once

#include <cstdint>
#include <string>

struct EncoderState;
struct FrameStore;

struct PlaneSnr {
    double variance = 0.0;
    double mse = 0.0;  // 0.00001 in place of an exact 0
};

PlaneSnr plane_snr(const uint8_t* source_plane, const uint8_t* recon_plane, int32_t stride, int32_t width,
                   int32_t height);

// The Y, U and V lines of the current picture (one field in field pictures).
// Like every statistics report, nothing without a statistics sink.
void report_snr(const EncoderState& s, const FrameStore& source, const FrameStore& reconstruction);

// Macroblock counts, the macroblock_type map and the mquant map of the current picture.
void report_picture_statistics(const EncoderState& s);

// BASE_NAME.Y, .U and .V with the visible area of each plane; nothing when
// BASE_NAME begins with '-'.
void write_reconstructed_frame(const EncoderState& s, const std::string& base_name, const FrameStore& frame);
