// Motion-compensated prediction: builds in the prediction store, for every
// macroblock of the picture being coded, the prediction a decoder forms from
// the same decisions — flat grey for intra macroblocks, otherwise the reference
// areas the motion vectors address, with half-sample interpolation, in all
// three colour planes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "encoder/core/encoder_state.h"

// The two derived dual-prime vectors (horizontal, vertical): [0] predicts the
// top field (or the field picture) from the opposite field, [1] the bottom
// field from the top field.
using DualPrimeVectors = std::array<std::array<int32_t, 2>, 2>;

// Every macroblock of the picture, raster order. The forward store is the
// previous reference's reconstruction, the backward store the future
// reference's (for P pictures the current frame's, holding its first field).
void predict_picture(const EncoderState& s, const FrameStore& forward, const FrameStore& backward,
                     FrameStore& prediction, int32_t second_field, std::span<const MacroblockInfo> mb_info);

void form_macroblock_prediction(const EncoderState& s, const FrameStore& forward, const FrameStore& backward,
                                FrameStore& prediction, int32_t frame_width, int32_t bx, int32_t by,
                                int32_t picture_coding_type, int32_t picture_structure, int32_t macroblock_type,
                                int32_t motion_type, int32_t second_field,
                                const int32_t (&motion_vectors)[2][2][2],
                                const int32_t (&motion_vertical_field_select)[2][2], const int32_t (&dmvector)[2]);

// One w x h rectangle in all three planes. lx is the luminance line stride;
// a field of 1 starts lx / 2 further into the plane. (dx, dy) is the
// luminance vector in half samples; chrominance uses it scaled to its grid.
void predict_area(const EncoderState& s, const FrameStore& source, int32_t source_field, FrameStore& destination,
                  int32_t destination_field, int32_t lx, int32_t w, int32_t h, int32_t x, int32_t y, int32_t dx,
                  int32_t dy, int32_t average);

// One w x h rectangle of one plane: destination (x, y) from source
// (x + (dx >> 1), y + (dy >> 1)) with the half-sample flags dx & 1, dy & 1;
// with average 1 the result is rounded into what the destination holds.
void predict_plane_block(const uint8_t* source, uint8_t* destination, int32_t lx, int32_t w,
                         int32_t h, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t average);

// (mvx, mvy) is the same-parity vector in field units.
DualPrimeVectors derive_dual_prime_vectors(const EncoderState& s, const int32_t (&dmvector)[2], int32_t mvx,
                                           int32_t mvy);

// Sets the macroblock's area at (bx, by) of the picture to 128 in all planes.
void fill_macroblock_grey(const EncoderState& s, FrameStore& prediction, int32_t bx, int32_t by);
