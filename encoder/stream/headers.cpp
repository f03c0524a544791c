/*
 * Writes the sequence, group and picture headers of an MPEG-1 or MPEG-2 stream, field by field,
 * from the values in the encoder state. Each header opens with a start code, which first pads the
 * stream to a byte; none pads its own end. Values too wide for the sequence header are split, with
 * their low bits there and their high bits in the sequence extension, so both must be written from
 * the same state. Each extension belongs directly after the header it extends, an order left to
 * the caller.
 */
#include "encoder/stream/headers.h"

#include <cmath>

#include "encoder/stream/bit_writer.h"
#include "encoder/core/encoder_state.h"
#include "encoder/core/int32_conversion.h"
#include "encoder/stream/coefficient_writer.h"

namespace {

// Start codes are the 24-bit prefix 000001 and one byte that tells what follows.
constexpr int32_t picture_start_code = 0x00000100;
constexpr int32_t user_data_start_code = 0x000001B2;
constexpr int32_t sequence_header_code = 0x000001B3;
constexpr int32_t extension_start_code = 0x000001B5;
constexpr int32_t sequence_end_code = 0x000001B7;
constexpr int32_t group_start_code = 0x000001B8;

// The 4-bit identifiers that tell the extensions apart, since they share one start code.
constexpr int32_t sequence_extension_id = 1;
constexpr int32_t sequence_display_extension_id = 2;
constexpr int32_t picture_coding_extension_id = 8;

// Every start code begins on a byte boundary, the gap filled with zero bits.
void write_start_code(EncoderState& s, int32_t code)
{
    pad_to_byte(s);
    write_bits(s, code, 32);
}

void write_extension_start(EncoderState& s, int32_t identifier)
{
    write_start_code(s, extension_start_code);
    write_bits(s, identifier, 4);
}

// bit_rate in units of 400 bit/s, rounded up; the sequence header carries its
// low 18 bits and the sequence extension the rest.
int32_t bit_rate_units(const EncoderState& s)
{
    // 1000100 bit/s is 2500.25 units and becomes 2501, so the declared rate is never below the
    // real one by a fraction of a unit.
    return truncate_to_int32(std::ceil(s.bit_rate * 0.0025));
}

// The matrix is held in raster order, but the stream takes it in zigzag order even when blocks use
// the alternate scan.
void write_matrix_in_zigzag_order(EncoderState& s, const uint8_t (&matrix)[64])
{
    for (const uint8_t raster_index : zigzag_scan)
        write_bits(s, matrix[raster_index], 8);
}

}  // namespace

void write_sequence_header(EncoderState& s)
{
    write_start_code(s, sequence_header_code);
    // write_bits drops everything above the field's width, so sizes of 4096 and more lose their
    // high bits here. A width of 4100 writes 4, and the sequence extension adds the 1.
    write_bits(s, s.horizontal_size, 12);
    write_bits(s, s.vertical_size, 12);
    write_bits(s, s.aspect_ratio_information, 4);
    write_bits(s, s.frame_rate_code, 4);
    // 300000 units write 37856 here and 1 in the extension: 262144 + 37856.
    write_bits(s, bit_rate_units(s), 18);
    write_bits(s, 1, 1);  // marker_bit
    write_bits(s, s.vbv_buffer_size, 10);
    write_bits(s, s.constrained_parameters_flag, 1);
    // The flag tells a decoder whether 64 matrix bytes follow, so each matrix must come straight
    // after its own flag.
    write_bits(s, s.load_intra_quantiser_matrix, 1);
    if (s.load_intra_quantiser_matrix)
        write_matrix_in_zigzag_order(s, s.intra_matrix);
    write_bits(s, s.load_non_intra_quantiser_matrix, 1);
    if (s.load_non_intra_quantiser_matrix)
        write_matrix_in_zigzag_order(s, s.non_intra_matrix);
}

void write_sequence_extension(EncoderState& s)
{
    write_extension_start(s, sequence_extension_id);
    // Profile and level share one byte, so the level must stay below 16 or it would alter the
    // profile bits.
    write_bits(s, (s.profile << 4) | s.level, 8);
    write_bits(s, s.progressive_sequence, 1);
    write_bits(s, s.chroma_format, 2);
    write_bits(s, s.horizontal_size >> 12, 2);
    write_bits(s, s.vertical_size >> 12, 2);
    write_bits(s, bit_rate_units(s) >> 18, 12);
    write_bits(s, 1, 1);  // marker_bit
    write_bits(s, s.vbv_buffer_size >> 10, 8);
    // The low_delay parameter only steers the VBV check; the stream says 0.
    write_bits(s, 0, 1);
    write_bits(s, 0, 2);  // frame_rate_extension_n
    write_bits(s, 0, 5);  // frame_rate_extension_d
}

void write_sequence_display_extension(EncoderState& s)
{
    write_extension_start(s, sequence_display_extension_id);
    write_bits(s, s.video_format, 3);
    write_bits(s, 1, 1);  // colour_description
    write_bits(s, s.color_primaries, 8);
    write_bits(s, s.transfer_characteristics, 8);
    write_bits(s, s.matrix_coefficients, 8);
    write_bits(s, s.display_horizontal_size, 14);
    // Marker bits break up long runs of zeros that could look like a start code prefix.
    write_bits(s, 1, 1);  // marker_bit
    write_bits(s, s.display_vertical_size, 14);
}

// The text goes out without its terminator. As it can hold no zero byte, it can't imitate a start
// code prefix.
void write_user_data(EncoderState& s, const char* text)
{
    write_start_code(s, user_data_start_code);
    for (const char* p = text; *p != '\0'; ++p)
        write_bits(s, static_cast<unsigned char>(*p), 8);
}

// Builds the 25-bit time code of frame N. At 25 frames/s, frame 93130 is 3725 seconds and 5
// pictures, or 1:02:05 and picture 5.
int32_t time_code_of_frame(const EncoderState& s, int32_t n)
{
    // Rounds to whole frames, so 29.97 counts as 30. No frame numbers are dropped, and the top
    // bit, the drop-frame flag, stays 0.
    const int32_t fps = static_cast<int32_t>(s.frame_rate + 0.5);
    const int32_t pictures = n % fps;
    int32_t t = n / fps;
    const int32_t seconds = t % 60;
    t /= 60;
    const int32_t minutes = t % 60;
    t /= 60;
    // The clock wraps to 0 after 24 hours.
    const int32_t hours = t % 24;
    constexpr int32_t marker_bit = 1 << 12;
    return (hours << 19) | (minutes << 13) | marker_bit | (seconds << 6) | pictures;
}

void write_gop_header(EncoderState& s, int32_t frame, int32_t closed_gop)
{
    write_start_code(s, group_start_code);
    write_bits(s, time_code_of_frame(s, s.start_timecode + frame), 25);
    write_bits(s, closed_gop, 1);
    write_bits(s, 0, 1);  // broken_link
}

// Only computes the position that write_start_code would reach: with 13 bits written, padding
// leads to 16 and the code to 48.
int32_t bits_after_next_start_code(const EncoderState& s)
{
    return (bits_written(s) + 7) / 8 * 8 + 32;
}

void write_picture_header(EncoderState& s, int32_t vbv_delay)
{
    write_start_code(s, picture_start_code);
    // Only the low 10 bits are kept, so 1024 is sent as 0.
    write_bits(s, s.temporal_reference, 10);
    write_bits(s, s.picture_coding_type, 3);
    write_bits(s, vbv_delay, 16);
    // MPEG-2 moves the f_codes into the picture coding extension and writes 7 here.
    if (s.picture_coding_type == P_TYPE || s.picture_coding_type == B_TYPE) {
        write_bits(s, 0, 1);  // full_pel_forward_vector
        write_bits(s, s.is_mpeg1 ? s.f_code[0][0] : 7, 3);
    }
    if (s.picture_coding_type == B_TYPE) {
        write_bits(s, 0, 1);  // full_pel_backward_vector
        write_bits(s, s.is_mpeg1 ? s.f_code[1][0] : 7, 3);
    }
    write_bits(s, 0, 1);  // extra_bit_picture
}

void write_picture_coding_extension(EncoderState& s)
{
    write_extension_start(s, picture_coding_extension_id);
    write_bits(s, s.f_code[0][0], 4);
    write_bits(s, s.f_code[0][1], 4);
    write_bits(s, s.f_code[1][0], 4);
    write_bits(s, s.f_code[1][1], 4);
    write_bits(s, s.intra_dc_precision, 2);
    write_bits(s, s.picture_structure, 2);
    // The flag has a meaning only for whole frames; field pictures must send 0.
    write_bits(s, s.picture_structure == FRAME_PICTURE ? s.top_field_first : 0, 1);
    write_bits(s, s.frame_pred_frame_dct, 1);
    write_bits(s, 0, 1);  // concealment_motion_vectors
    write_bits(s, s.q_scale_type, 1);
    write_bits(s, s.intra_vlc_format, 1);
    write_bits(s, s.alternate_scan, 1);
    write_bits(s, s.repeat_first_field, 1);
    write_bits(s, s.progressive_frame, 1);  // chroma_420_type
    write_bits(s, s.progressive_frame, 1);
    write_bits(s, 0, 1);  // composite_display_flag
}

// The padding also completes the last picture's final byte. The stream then ends on a byte
// boundary, so no bits stay pending when its whole bytes are taken.
void write_sequence_end(EncoderState& s)
{
    write_start_code(s, sequence_end_code);
}
