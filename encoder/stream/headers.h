// The start-code-led structures of the elementary stream: sequence header and
// its extensions, user data, group of pictures, picture header, picture coding
// extension and sequence end. Every writer begins on a byte boundary.
#pragma once

#include <cstdint>

struct EncoderState;

void write_sequence_header(EncoderState& s);
void write_sequence_extension(EncoderState& s);
void write_sequence_display_extension(EncoderState& s);

// Writes the bytes of TEXT up to its terminating zero after the user data start code.
void write_user_data(EncoderState& s, const char* text);

// FRAME is the display index of the group's first picture.
void write_gop_header(EncoderState& s, int32_t frame, int32_t closed_gop);

// The 25-bit time_code of frame count N at the sequence's frame rate.
int32_t time_code_of_frame(const EncoderState& s, int32_t n);

// The stream's length in bits once the next start code is written (after
// the zero bits that align it).
int32_t bits_after_next_start_code(const EncoderState& s);

// VBV_DELAY is the rate control's for this picture (compute_vbv_delay).
void write_picture_header(EncoderState& s, int32_t vbv_delay);
void write_picture_coding_extension(EncoderState& s);

// Leaves the stream byte-aligned, so every bit has reached the file.
void write_sequence_end(EncoderState& s);
