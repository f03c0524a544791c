// Builds the geometry of a small EncoderState by hand, for tests of single
// encoder stages: derived sizes, strides, frame stores and per-macroblock
// records, as initialisation would set them for a progressive (or, with
// field_pictures, interlaced) sequence of the given size. Also reproducible
// noise to fill sample planes with.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/config/parameters.h"

struct EncoderGeometry {
    int32_t width = 48;
    int32_t height = 48;
    int32_t chroma_format = 1;
    int32_t field_pictures = 0;
};

inline void set_up_encoder_geometry(EncoderState& s, const EncoderGeometry& g)
{
    s.horizontal_size = g.width;
    s.vertical_size = g.height;
    s.chroma_format = g.chroma_format;
    s.field_pictures = g.field_pictures;
    s.progressive_sequence = g.field_pictures ? 0 : 1;
    compute_geometry(s);
    allocate_buffers(s);
    s.picture_structure = g.field_pictures ? TOP_FIELD : FRAME_PICTURE;
}

// Fills a sample plane with reproducible noise (the same on every platform).
inline void fill_with_noise(std::span<uint8_t> plane, uint32_t seed)
{
    std::mt19937 generator(seed);
    for (uint8_t& sample : plane)
        sample = static_cast<uint8_t>(generator() & 0xFF);
}
