// The best-quality mode's colour conversion: RGB samples to studio-range
// Y'CbCr (luma 16..235 over 219/255 of the input range, colour differences
// 16..240 around 128 over 224/255) with one rounding per sample; the colour
// differences stay unrounded until they are decimated to 4:2:0.
#pragma once

#include <cstdint>
#include <span>

struct EncoderState;
struct FrameStore;

// Like convert_rgb_frame, for 4:2:0 configurations: fills the frame store's
// three planes at their frame sizes, the picture's last column and line
// repeated beyond it.
void convert_rgb_frame_studio(const EncoderState& s, std::span<const uint8_t> rgb, FrameStore& store);
