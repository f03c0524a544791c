// Checks of the parameters read from the parameter file: the ranges of every
// header value and of the motion data, and the profile and level limits of
// MPEG-2. The first failing check stops the encoder through encoder_fatal.
#pragma once

struct EncoderState;

void check_parameter_ranges(const EncoderState& s);

// MPEG-2 only; needs frame_rate. A reserved profile skips every check after a warning.
void check_profile_level(const EncoderState& s);
