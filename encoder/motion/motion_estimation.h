// Motion estimation: for every macroblock of the picture being coded, the
// choice between intra coding, prediction without motion and forward,
// backward or interpolated prediction, with its prediction structure (frame,
// field, 16 x 8 or dual prime) and motion vectors. Only luminance is searched.
// Whole-sample searches run on the references' source samples; half-sample
// refinement and every decision metric use their reconstructions.
//
// Positions are absolute half-sample coordinates: (x >> 1, y >> 1) is the
// sample, x & 1 and y & 1 the half-sample flags. Planes are addressed from a
// first line with a line stride lx; a field of a frame store starts at line 0
// (top) or at line 1 (bottom, + frame_width) and steps two frame lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/block_distance.h"

// Starting limit of every search, and the distance of a search not allowed.
inline constexpr int32_t search_distance_limit = 65536;
// Starting best of the dual-prime searches.
inline constexpr int32_t dual_prime_initial_best = 1073741824;
// Distance of a dual-prime search that found no candidate inside the picture:
// it loses every comparison.
inline constexpr int32_t no_dual_prime_candidate = INT32_MAX;
// Energy floor of the intra and no-motion tests (9 x 256).
inline constexpr int32_t energy_floor = 2304;

// Half and three halves of a vector component, rounded as dual prime wants:
// the scaled distances between fields of opposite parity.
constexpr int32_t dual_prime_half(int32_t v)
{
    return (v + (v > 0 ? 1 : 0)) >> 1;
}

constexpr int32_t dual_prime_threehalf(int32_t v)
{
    return (3 * v + (v > 0 ? 1 : 0)) >> 1;
}

// A position found by a search and its distance.
struct MotionCandidate {
    int32_t x = 0;
    int32_t y = 0;
    int32_t distance = 0;
};

// A field vector: the position found in the chosen reference field, its
// distance and the parity of that field (0 top, 1 bottom).
struct FieldCandidate {
    int32_t x = 0;
    int32_t y = 0;
    int32_t distance = 0;
    int32_t field_select = 0;
};

// Candidates of a frame-picture macroblock against one reference frame.
struct FrameFieldCandidates {
    MotionCandidate frame;      // distance dF
    FieldCandidate top;         // the macroblock's top field, field coordinates
    FieldCandidate bottom;      // the macroblock's bottom field
    int32_t field_distance = 0; // dField: top.distance + bottom.distance
    // Dual-prime seeds [p][q]: macroblock field q searched in reference field p.
    MotionCandidate seeds[2][2];
};

// Candidates of a field-picture macroblock against two reference fields.
struct FieldPictureCandidates {
    FieldCandidate whole;        // 16 x 16, distance d16x16
    FieldCandidate upper;        // 16 x 8, macroblock lines 0..7
    FieldCandidate lower;        // 16 x 8, macroblock lines 8..15
    int32_t distance_16x8 = 0;   // upper.distance + lower.distance
    MotionCandidate same_parity; // 16 x 16 result in the field of the picture's parity
};

// Result of a dual-prime search: the same-parity position (field lines), the
// differential vector (m, k) and the two measures of the chosen prediction.
struct DualPrimeCandidate {
    int32_t xs = 0;
    int32_t ys = 0;
    int32_t dmvector[2] = {};
    int32_t sse = 0;
    int32_t sad = 0;
};

// Decides every macroblock of the picture in raster order and writes one "."
// to standard error per macroblock row, then a line break. The planes are
// luminance planes with line pitch frame_width.
void estimate_motion(const EncoderState& s, const uint8_t* forward_orig, const uint8_t* backward_orig,
                     const uint8_t* forward_recon, const uint8_t* backward_recon, const uint8_t* current_orig,
                     const uint8_t* current_recon, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb,
                     std::span<MacroblockInfo> mb_info, int32_t second_field, int32_t i_then_p);

void decide_frame_picture_macroblock(const EncoderState& s, const uint8_t* forward_orig,
                                     const uint8_t* backward_orig, const uint8_t* forward_recon,
                                     const uint8_t* backward_recon, const uint8_t* current_orig, int32_t i,
                                     int32_t j, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb,
                                     MacroblockInfo& mbi);

void decide_field_picture_macroblock(const EncoderState& s, const uint8_t* forward_orig,
                                     const uint8_t* backward_orig, const uint8_t* forward_recon,
                                     const uint8_t* backward_recon, const uint8_t* current_orig,
                                     const uint8_t* current_recon, int32_t i, int32_t j, int32_t sxf, int32_t syf,
                                     int32_t sxb, int32_t syb, MacroblockInfo& mbi, int32_t second_field,
                                     int32_t i_then_p);

// Frame vector and the two field vectors of the frame-picture macroblock at
// (i, j) whose top-left sample is mb (line stride frame_width).
FrameFieldCandidates search_frame_and_field_vectors(const EncoderState& s, const uint8_t* source_ref,
                                                    const uint8_t* recon_ref, const uint8_t* mb, int32_t i,
                                                    int32_t j, int32_t sx, int32_t sy);

// 16 x 16 and 16 x 8 field vectors of the field-picture macroblock at (i, j)
// whose top-left sample is mb (line stride 2 x frame_width). The reference
// field pointers address line 0 of each field. With i_then_p the field of the
// picture's own parity is not searched.
FieldPictureCandidates search_field_picture_vectors(const EncoderState& s, const uint8_t* top_source,
                                                    const uint8_t* top_recon, const uint8_t* bottom_source,
                                                    const uint8_t* bottom_recon, const uint8_t* mb, int32_t i,
                                                    int32_t j, int32_t sx, int32_t sy, int32_t i_then_p);

DualPrimeCandidate search_dual_prime_frame(const EncoderState& s, const uint8_t* forward_recon, const uint8_t* mb,
                                           int32_t i, int32_t jf, const MotionCandidate (&seeds)[2][2]);

DualPrimeCandidate search_dual_prime_field(const EncoderState& s, const uint8_t* top_ref, const uint8_t* bottom_ref,
                                           const uint8_t* mb, int32_t i, int32_t j, int32_t xs, int32_t ys);

// Whole-sample ring search on source_ref around (i0, j0), then half-sample
// refinement on recon_ref. Both reference pointers address line 0 of the
// searched frame or field; block is the h-line block being matched.
MotionCandidate spiral_search(const uint8_t* source_ref, const uint8_t* recon_ref,
                              const uint8_t* block, int32_t lx, int32_t i0, int32_t j0, int32_t sx, int32_t sy,
                              int32_t h, int32_t xmax, int32_t ymax);
