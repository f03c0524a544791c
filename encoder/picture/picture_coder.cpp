/*
 * Turns one picture, whose macroblock decisions and transformed blocks are ready, into coded bits.
 * Rate control starts first, because the picture header carries its vbv_delay and the first slice
 * its initial quantiser. Each macroblock is then quantised, tested for skipping and, if it must be
 * sent, written. PictureCoding carries the address step and the quantiser in force from one
 * macroblock to the next. The DC and vector predictors in the state must change in step with what
 * is written, since values are coded as differences from them.
 */
#include "encoder/picture/picture_coder.h"

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/dispatch.h"
#include "encoder/dsp/quantise.h"
#include "encoder/ratecontrol/rate_control.h"
#include "encoder/stream/bit_writer.h"
#include "encoder/stream/coefficient_writer.h"
#include "encoder/stream/headers.h"
#include "encoder/stream/macroblock_writer.h"

namespace {

// The running values of one call of code_picture.
struct PictureCoding {
    // Steps from the last macroblock sent to the next one: 1 with nothing skipped, 3 after two
    // skips.
    int32_t address_increment = 1;
    // The quantiser a decoder would be using at this point; a macroblock with coded blocks and
    // another mquant has to announce the change.
    int32_t mquant_in_force = 0;
};

CoefficientBlock& block_of(EncoderState& s, int32_t k, int32_t b)
{
    return s.block_data[static_cast<size_t>(k) * static_cast<size_t>(s.block_count) + static_cast<size_t>(b)];
}

const CoefficientBlock& prepared_block_of(const EncoderState& s, int32_t k, int32_t b)
{
    return s.prepared_blocks[static_cast<size_t>(k) * static_cast<size_t>(s.block_count) + static_cast<size_t>(b)];
}

// Quantises the macroblock's blocks (in place, or from the prepared picture's
// blocks) into block_data and returns its coded block pattern, block 0 in the
// most significant of block_count bits.
int32_t quantise_macroblock(EncoderState& s, int32_t k, bool intra)
{
    const int32_t mquant = s.mb_info[static_cast<size_t>(k)].mquant;
    int32_t pattern = 0;
    for (int32_t b = 0; b < s.block_count; ++b) {
        CoefficientBlock& block = block_of(s, k, b);
        // With prepared blocks present they are the input and stay unchanged. Otherwise the block
        // is both input and output, so the quantisers must accept the same pointer for both.
        const int16_t* coefficients = s.prepared_blocks.empty() ? block.value : prepared_block_of(s, k, b).value;
        const int32_t coded =
            intra ? dsp().quantise_intra_block(coefficients, block.value, s.intra_dc_precision, s.intra_matrix,
                                               mquant, quantiser_level_limit(s.is_mpeg1))
                  : dsp().quantise_non_intra_block(coefficients, block.value, s.non_intra_matrix, mquant,
                                                   quantiser_level_limit(s.is_mpeg1));
        // Shifting left puts block 0 in the top bit: of six blocks, block 1 alone gives 010000,
        // which is 16.
        pattern = pattern * 2 + coded;
    }
    // An intra macroblock sends all its blocks, so the result of the quantiser is overridden: 63
    // for six blocks, 255 for eight.
    return intra ? (1 << s.block_count) - 1 : pattern;
}

bool vectors_equal_predictors(const EncoderState& s, const MacroblockInfo& mb, int32_t direction)
{
    const auto& pred = s.vector_predictors.vector_predictor;
    // Comparing the first vector is enough, because the caller has already restricted the motion
    // type to one with a single vector per direction.
    return mb.motion_vectors[0][direction][0] == pred[0][direction][0] &&
           mb.motion_vectors[0][direction][1] == pred[0][direction][1];
}

// A skipped B macroblock repeats the previous macroblock's prediction: same
// directions, same vectors, and (in field pictures) the field of the same parity.
bool b_macroblock_skippable(const EncoderState& s, int32_t k, int32_t type)
{
    const MacroblockInfo& mb = s.mb_info[static_cast<size_t>(k)];
    const bool frame_picture = s.picture_structure == FRAME_PICTURE;
    // A skipped macroblock carries no motion type; a decoder assumes frame prediction in a frame
    // picture and field prediction in a field picture.
    if (mb.motion_type != (frame_picture ? MC_FRAME : MC_FIELD))
        return false;
    constexpr int32_t directions = MB_FORWARD | MB_BACKWARD;
    // Entry k - 1 exists because column 0 was refused before this call. It already holds the type
    // of a finished macroblock, and an intra one has no direction bits, so a predicted macroblock
    // right after it is sent.
    if ((type & directions) != (s.mb_info[static_cast<size_t>(k) - 1].macroblock_type & directions))
        return false;
    const int32_t same_parity_field = s.picture_structure == BOTTOM_FIELD ? 1 : 0;
    for (int32_t direction = 0; direction < 2; ++direction) {
        const int32_t bit = direction == 0 ? MB_FORWARD : MB_BACKWARD;
        if (!(type & bit))
            continue;
        if (!vectors_equal_predictors(s, mb, direction))
            return false;
        if (!frame_picture && mb.motion_vertical_field_select[0][direction] != same_parity_field)
            return false;
    }
    return true;
}

// Whether a macroblock without coded blocks may be left out of the stream.
// The first and last macroblock of a slice are always sent. A skipped P
// macroblock is a zero-vector prediction.
bool macroblock_skippable(const EncoderState& s, int32_t k, int32_t col, int32_t type, int32_t pattern)
{
    // This also refuses every intra macroblock, as its pattern is all ones.
    if (col == 0 || col == s.mb_width - 1 || pattern != 0)
        return false;
    // The forward bit means a vector must be sent, so a P macroblock can be left out only without
    // it.
    if (s.picture_coding_type == P_TYPE)
        return !(type & MB_FORWARD);
    return s.picture_coding_type == B_TYPE && b_macroblock_skippable(s, k, type);
}

void write_coded_blocks(EncoderState& s, int32_t k, bool intra, int32_t pattern)
{
    for (int32_t b = 0; b < s.block_count; ++b) {
        if (!(pattern & (1 << (s.block_count - 1 - b))))
            continue;
        const CoefficientBlock& block = block_of(s, k, b);
        // The component is 0 for luminance, 1 for even and 2 for odd chrominance blocks: block 4
        // gives 1, block 7 gives 2.
        if (intra)
            code_intra_block(s, block, b < 4 ? 0 : (b & 1) + 1);
        else
            code_non_intra_block(s, block);
    }
}

// The macroblock layer and its blocks; TYPE already holds the pattern and
// quantiser bits.
void write_macroblock(EncoderState& s, PictureCoding& picture, int32_t k, int32_t type)
{
    MacroblockInfo& mb = s.mb_info[static_cast<size_t>(k)];
    const bool intra = (type & MB_INTRA) != 0;
    const int32_t pattern = mb.coded_block_pattern;
    write_address_increment(s, picture.address_increment);
    picture.address_increment = 1;
    write_macroblock_type(s, s.picture_coding_type, type);
    // When frame_pred_frame_dct is set, frame prediction and frame DCT are implied and neither
    // field is sent. dct_type is also left out when there are no coded blocks for it to describe.
    if ((type & (MB_FORWARD | MB_BACKWARD)) && !s.frame_pred_frame_dct)
        write_bits(s, mb.motion_type, 2);
    if (s.picture_structure == FRAME_PICTURE && pattern != 0 && !s.frame_pred_frame_dct)
        write_bits(s, mb.dct_type, 1);
    if (type & MB_QUANT) {
        write_bits(s, quantiser_scale_code(s, mb.mquant), 5);
        picture.mquant_in_force = mb.mquant;
    }
    if (type & MB_FORWARD)
        code_motion_vectors(s, mb, 0, s.f_code[0][0], s.f_code[0][1]);
    if (type & MB_BACKWARD)
        code_motion_vectors(s, mb, 1, s.f_code[1][0], s.f_code[1][1]);
    if (type & MB_PATTERN) {
        // The first six blocks go into the table code and the rest follow as plain bits. In 4:2:2
        // the pattern 10000001 gives 100000 for the table and 01 after it. The second call passes
        // the whole pattern, so it relies on write_bits using just the low bits.
        const int32_t extra_chroma_blocks = s.block_count - 6;
        write_coded_block_pattern(s, (pattern >> extra_chroma_blocks) & 63);
        // coded_block_pattern_1 (4:2:2) or coded_block_pattern_2 (4:4:4).
        write_bits(s, pattern, extra_chroma_blocks);
    }
    write_coded_blocks(s, k, intra, pattern);
}

void code_macroblock(EncoderState& s, PictureCoding& picture, int32_t k, int32_t col)
{
    MacroblockInfo& mb = s.mb_info[static_cast<size_t>(k)];
    int32_t type = mb.macroblock_type;
    const bool intra = (type & MB_INTRA) != 0;
    // The quantiser must be stored before quantise_macroblock, which reads it from the record.
    mb.mquant = rate_macroblock_mquant(s, k);

    const int32_t pattern = quantise_macroblock(s, k, intra);
    if (!intra && pattern != 0)
        type |= MB_PATTERN;
    mb.coded_block_pattern = pattern;
    // A macroblock without coefficients does not announce a new mquant; the old value stays in
    // force for the macroblocks after it.
    if (pattern != 0 && mb.mquant != picture.mquant_in_force)
        type |= MB_QUANT;

    if (macroblock_skippable(s, k, col, type, pattern)) {
        if (s.picture_coding_type == P_TYPE) {
            // A decoder resets both predictors at a skipped P macroblock. A skipped B macroblock
            // reuses the vector predictors, so they must stay, and the predicted macroblock before
            // it has already reset the DC predictors.
            reset_dc_predictors(s);
            reset_vector_predictors(s);
        }
        mb.macroblock_type = type;
        mb.skipped = 1;
        ++picture.address_increment;
        return;
    }
    mb.skipped = 0;

    // P pictures have no code for a macroblock that is neither predicted nor
    // coded: send it as forward prediction with its zero vector.
    if (s.picture_coding_type == P_TYPE && pattern == 0)
        type |= MB_FORWARD;

    write_macroblock(s, picture, k, type);

    // The resets follow the writing, because this macroblock's own values were coded against the
    // old predictors.
    if (!intra)
        reset_dc_predictors(s);
    if (intra || (s.picture_coding_type == P_TYPE && !(type & MB_FORWARD)))
        reset_vector_predictors(s);
    // The final type is stored last; the skip test of the next B macroblock compares its
    // directions with it.
    mb.macroblock_type = type;
}

}  // namespace

void code_picture(EncoderState& s, const uint8_t* source_luma)
{
    rate_init_picture(s, source_luma);
    // This must come before the header is written, since the header carries the delay stored in
    // rate_control.
    compute_vbv_delay(s, bits_after_next_start_code(s));
    write_picture_header(s, s.rate_control.vbv_delay);
    if (!s.is_mpeg1)
        write_picture_coding_extension(s);

    PictureCoding picture;
    picture.mquant_in_force = rate_initial_mquant(s);
    for (int32_t row = 0; row < s.picture_mb_height; ++row) {
        for (int32_t col = 0; col < s.mb_width; ++col) {
            if (col == 0) {
                // The slice header restates the quantiser in force, so that value carries over
                // between rows. The last column is always sent, so no run of skipped macroblocks
                // crosses into a new slice.
                start_slice(s, row, picture.mquant_in_force);
                picture.address_increment = 1;
            }
            code_macroblock(s, picture, row * s.mb_width + col, col);
        }
    }

    rate_end_picture(s);
    mark_end_of_picture(s);
}

