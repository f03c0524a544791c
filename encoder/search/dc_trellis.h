// Intra DC levels chosen by rate-distortion along each slice. A block's DC
// is sent as the difference to the one before it of its component in the
// slice, so a level one step off the nearest can shorten the difference code
// of the block and of the next one; a trellis over the three levels around
// each exact quotient finds the smallest squared error + LAMBDA x bits of
// the whole slice.
#pragma once

#include <cstdint>
#include <span>

// The DC trade-offs of one picture: Lagrangians of luminance, Cb and Cr
// blocks (a weight of a component's error is a division of its Lagrangian).
struct DcTrellisCoding {
    int32_t mb_width = 0;
    int32_t mb_height = 0;
    int32_t intra_dc_precision = 0;
    double luma_lambda = 0.0;
    double cb_lambda = 0.0;
    double cr_lambda = 0.0;
};

// DC_COEFFICIENTS holds every block's DC coefficient of the transform of
// the samples minus 128, six blocks a macroblock (four luminance, Cb, Cr),
// macroblocks in raster order, one slice a macroblock row; LEVELS receives
// the chosen levels in the same order. Lagrangians of 0 give the nearest.
void choose_dc_levels(std::span<const int32_t> dc_coefficients, const DcTrellisCoding& coding,
                      std::span<int16_t> levels);
