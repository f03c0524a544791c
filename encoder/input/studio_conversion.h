// The best-quality mode's colour conversion: RGB samples to studio-range
// Y'CbCr (luma 16..235 over 219/255 of the input range, colour differences
// 16..240 around 128 over 224/255) with one rounding per sample; the colour
// differences stay unrounded until they are decimated to 4:2:0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/large_buffer.h"

#include "encoder/core/picture_records.h"

struct EncoderState;

// How the decimated colour differences become 8-bit samples: each to its
// nearest level, or the levels chosen together so that a decoder's usual
// up-sampling rebuilds the full-resolution colour more closely (a stream
// coded finely enough keeps that; a coarser one loses it and pays bits for
// it).
enum class ChromaRounding { nearest, for_upsampling };

// A picture converted once, to fill frame stores with either rounding. S and
// RGB must outlive it.
class StudioConversion {
public:
    StudioConversion(const EncoderState& s, std::span<const uint8_t> rgb);

    // Fills the store's three planes at their frame sizes, the picture's last
    // column and line repeated beyond it.
    void fill(FrameStore& store, ChromaRounding rounding) const;

    // A frame store of the configuration's sizes, filled.
    FrameStore frame(ChromaRounding rounding) const;

private:
    const EncoderState& s_;
    std::span<const uint8_t> rgb_;
    std::vector<uint8_t> luma_;       // the whole frame
    LargeVector<double> full_cb_;     // the picture, centred on 0
    LargeVector<double> full_cr_;
    LargeVector<double> decimated_cb_;  // the chroma frame, centred on 0
    LargeVector<double> decimated_cr_;
};

// Like convert_rgb_frame, for 4:2:0 configurations, each colour difference
// rounded to its nearest level.
void convert_rgb_frame_studio(const EncoderState& s, std::span<const uint8_t> rgb, FrameStore& store);
