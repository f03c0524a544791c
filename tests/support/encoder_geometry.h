// Builds the geometry of a small EncoderState by hand, for tests of single
// encoder stages: derived sizes, strides, frame stores and per-macroblock
// records, as initialisation would set them for a progressive (or, with
// field_pictures, interlaced) sequence of the given size. Also reproducible
// noise to fill sample planes with.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "encoder/encoder_state.h"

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
    s.mb_width = (g.width + 15) / 16;
    s.mb_height = s.progressive_sequence ? (g.height + 15) / 16 : 2 * ((g.height + 31) / 32);
    s.picture_mb_height = g.field_pictures ? s.mb_height / 2 : s.mb_height;
    s.frame_width = 16 * s.mb_width;
    s.frame_height = 16 * s.mb_height;
    s.chroma_frame_width = g.chroma_format == 3 ? s.frame_width : s.frame_width / 2;
    s.chroma_frame_height = g.chroma_format == 1 ? s.frame_height / 2 : s.frame_height;
    s.picture_height = g.field_pictures ? s.frame_height / 2 : s.frame_height;
    s.luma_picture_stride = g.field_pictures ? 2 * s.frame_width : s.frame_width;
    s.chroma_picture_stride = g.field_pictures ? 2 * s.chroma_frame_width : s.chroma_frame_width;
    s.block_count = g.chroma_format == 1 ? 6 : g.chroma_format == 2 ? 8 : 12;
    s.picture_structure = g.field_pictures ? TOP_FIELD : FRAME_PICTURE;

    const size_t luma = static_cast<size_t>(s.frame_width) * static_cast<size_t>(s.frame_height);
    const size_t chroma = static_cast<size_t>(s.chroma_frame_width) * static_cast<size_t>(s.chroma_frame_height);
    for (FrameStore* store : {&s.new_ref_orig, &s.old_ref_orig, &s.b_orig, &s.new_ref_recon, &s.old_ref_recon,
                              &s.b_recon, &s.prediction}) {
        store->planes[0].assign(luma, 0);
        store->planes[1].assign(chroma, 0);
        store->planes[2].assign(chroma, 0);
    }
    const size_t macroblocks = static_cast<size_t>(s.mb_width) * static_cast<size_t>(s.picture_mb_height);
    s.mb_info.assign(macroblocks, MacroblockInfo{});
    s.block_data.assign(macroblocks * static_cast<size_t>(s.block_count), CoefficientBlock{});
}

// Fills a sample plane with reproducible noise (the same on every platform).
inline void fill_with_noise(std::vector<uint8_t>& plane, uint32_t seed)
{
    std::mt19937 generator(seed);
    for (uint8_t& sample : plane)
        sample = static_cast<uint8_t>(generator() & 0xFF);
}
