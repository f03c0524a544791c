#include "encoder/stream/macroblock_writer.h"

#include <algorithm>
#include <cstdlib>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/quantise.h"
#include "encoder/stream/bit_writer.h"
#include "encoder/stream/vlc_tables.h"

using namespace vlc_tables;

namespace {

void write_field_select(EncoderState& s, const MacroblockInfo& mb, int32_t r, int32_t direction)
{
    write_bits(s, mb.motion_vertical_field_select[r][direction], 1);
}

}  // namespace

void reset_dc_predictors(EncoderState& s)
{
    s.dc_predictors = DcPredictors{};
}

void reset_vector_predictors(EncoderState& s)
{
    s.vector_predictors = VectorPredictors{};
}

int32_t quantiser_scale_code(const EncoderState& s, int32_t mquant)
{
    return s.q_scale_type ? mquant_to_code[mquant] : mquant >> 1;
}

void start_slice(EncoderState& s, int32_t row, int32_t mquant)
{
    pad_to_byte(s);
    constexpr int32_t slice_start_code = 0x00000101;
    if (!s.is_mpeg1 && s.vertical_size > 2800) {
        write_bits(s, slice_start_code + (row & 127), 32);
        write_bits(s, row >> 7, 3);  // slice_vertical_position_extension
    } else {
        write_bits(s, slice_start_code + row, 32);
    }
    write_bits(s, quantiser_scale_code(s, mquant), 5);
    write_bits(s, 0, 1);  // extra_bit_slice
    reset_dc_predictors(s);
    reset_vector_predictors(s);
}

void code_motion_vectors(EncoderState& s, const MacroblockInfo& macroblock, int32_t direction,
                         int32_t hor_f_code, int32_t vert_f_code)
{
    const auto& mv = macroblock.motion_vectors;
    auto& pred = s.vector_predictors.vector_predictor;
    const int32_t d = direction;
    const bool frame_picture = s.picture_structure == FRAME_PICTURE;
    // Field vectors of frame pictures are sent in field units; the predictors
    // keep frame units.
    const auto vertical_in_field_units = [](int32_t v) { return v >> 1; };
    bool two_vectors = false;

    switch (macroblock.motion_type) {
    case MC_FIELD:
        if (frame_picture) {
            for (int32_t r = 0; r < 2; ++r) {
                write_field_select(s, macroblock, r, d);
                write_vector_difference(s, mv[r][d][0] - pred[r][d][0], hor_f_code);
                write_vector_difference(
                    s, vertical_in_field_units(mv[r][d][1]) - vertical_in_field_units(pred[r][d][1]), vert_f_code);
            }
            two_vectors = true;
        } else {
            write_field_select(s, macroblock, 0, d);
            write_vector_difference(s, mv[0][d][0] - pred[0][d][0], hor_f_code);
            write_vector_difference(s, mv[0][d][1] - pred[0][d][1], vert_f_code);
        }
        break;
    case MC_FRAME:  // also MC_16X8 in field pictures
        if (frame_picture) {
            write_vector_difference(s, mv[0][d][0] - pred[0][d][0], hor_f_code);
            write_vector_difference(s, mv[0][d][1] - pred[0][d][1], vert_f_code);
        } else {
            for (int32_t r = 0; r < 2; ++r) {
                write_field_select(s, macroblock, r, d);
                write_vector_difference(s, mv[r][d][0] - pred[r][d][0], hor_f_code);
                write_vector_difference(s, mv[r][d][1] - pred[r][d][1], vert_f_code);
            }
            two_vectors = true;
        }
        break;
    case MC_DMV: {
        write_vector_difference(s, mv[0][d][0] - pred[0][d][0], hor_f_code);
        write_dual_prime_vector(s, macroblock.dmvector[0]);
        const int32_t vertical_difference =
            frame_picture ? vertical_in_field_units(mv[0][d][1]) - vertical_in_field_units(pred[0][d][1])
                          : mv[0][d][1] - pred[0][d][1];
        write_vector_difference(s, vertical_difference, vert_f_code);
        write_dual_prime_vector(s, macroblock.dmvector[1]);
        break;
    }
    default:
        return;
    }

    for (int32_t t = 0; t < 2; ++t) {
        pred[0][d][t] = mv[0][d][t];
        pred[1][d][t] = two_vectors ? mv[1][d][t] : mv[0][d][t];
    }
}

void write_vector_difference(EncoderState& s, int32_t delta, int32_t f_code)
{
    const int32_t r_size = f_code - 1;
    const int32_t f = 1 << r_size;
    const int32_t low = -16 * f;
    const int32_t high = 16 * f - 1;
    const int32_t range = 32 * f;

    if (delta > high)
        delta -= range;
    else if (delta < low)
        delta += range;
    if (delta < low || delta > high) {
        s.diagnostics.say("invalid motion vector\n");
        // Clamped so that the stream stays decodable.
        delta = std::clamp(delta, low, high);
    }

    const int32_t a = std::abs(delta) + f - 1;
    const int32_t magnitude = a >> r_size;
    const int32_t motion_code = delta < 0 ? -magnitude : magnitude;
    write_motion_code(s, motion_code);
    if (r_size != 0 && motion_code != 0)
        write_bits(s, a & (f - 1), r_size);  // motion_residual
}

void write_address_increment(EncoderState& s, int32_t n)
{
    while (n > max_address_increment) {
        write_vlc(s, macroblock_escape);
        n -= max_address_increment;
    }
    write_vlc(s, address_increment_codes.entry[n]);
}

void write_macroblock_type(EncoderState& s, int32_t picture_coding_type, int32_t macroblock_type)
{
    write_vlc(s, macroblock_type_codes.entry[picture_coding_type][macroblock_type]);
}

void write_motion_code(EncoderState& s, int32_t code)
{
    write_vlc(s, motion_code_codes.entry[std::abs(code)]);
    if (code != 0)
        write_sign(s, code);
}

void write_dual_prime_vector(EncoderState& s, int32_t value)
{
    if (value == 0)
        write_bits(s, 0, 1);
    else
        write_bits(s, value > 0 ? 0b10 : 0b11, 2);
}

void write_coded_block_pattern(EncoderState& s, int32_t pattern)
{
    write_vlc(s, coded_block_pattern_codes.entry[pattern]);
}
