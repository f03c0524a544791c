// The best-quality mode for one intra picture (4:2:0, frame picture,
// progressive): searches the coding settings for the stream with the smallest
// squared error that fits a byte budget.
//
// Searched: a constant quantiser scale, then each macroblock's scale among
// it and its neighbours, chosen by rate-distortion under one Lagrangian
// bisected to fill the room; a flat intra matrix sent in the sequence header
// (16; for pictures that fit even at the finest scale 8, 4, 2 and 1 while the
// error falls; 32 and 64 for rooms too small for the coarsest); the zig-zag
// or the alternate scan, whichever codes the plainly quantised levels
// shorter; intra VLC table 1 where those levels code shorter in it and the
// error falls; intra DC precision of 9 or 10 bits where they give a smaller
// error. Each block's AC levels are chosen by rate-distortion optimised
// quantisation with a Lagrangian tied to the quantiser step, its DC levels
// by a trellis along the slice under the same Lagrangian. The predicted size
// is exact: it is built from the same code lengths the picture coder writes.
//
// The scale is first estimated by bisection on plainly quantised sizes, which
// cost a fraction of an optimised pass; the optimised passes then start from
// it, and each is computed once per matrix, scan, table and scale.
//
// On an RGB picture the mode codes its exact studio-level conversion. Where
// the estimate is one of the finest scales, the chroma levels are rounded
// together for a player's up-sampling (ChromaRounding) and the search runs
// on them; elsewhere on the nearest levels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "encoder/search/best_fit_choice.h"
#include "encoder/core/encoder_state.h"

class EncoderSession;


// A stream of the mode and the picture a decoder makes of it.
struct BestFitStream {
    std::vector<uint8_t> bytes;   // the whole stream, sequence end code included
    FrameStore reconstruction;    // Y, Cb, Cr at the configuration's frame and chroma sizes
    BestFitChoice choice;
    double luma_psnr = 0.0;       // of the reconstruction against the source, in dB (infinite when equal)
};

// The mode on SOURCE, the source frame of the configuration S (a one-picture
// 4:2:0 progressive frame-picture parameter file, checked and with its
// geometry computed). TRANSFORMED holds SOURCE's forward-transformed blocks
// (minus 128, frame DCT, macroblocks in raster order, 6 blocks each) when the
// caller has them, else it is empty and they are computed here. The header's
// bit rate is 8 x BUDGET x frame rate. Empty when no stream of the mode fits
// BUDGET bytes, or the decoder's buffer (vbv_buffer_size) when that is
// smaller. S is not changed.
std::optional<BestFitStream> encode_best_fit(const EncoderState& s, const FrameStore& source,
                                             std::span<const CoefficientBlock> transformed, int64_t budget);

// The same on the still picture of SESSION, using the source planes and
// transformed blocks it keeps (prepared now when no run has prepared them).
std::optional<BestFitStream> encode_best_fit(EncoderSession& session, int64_t budget);
