// Checks of the parameters read from the parameter file: the ranges of every
// header value and of the motion data, and the profile and level limits of
// MPEG-2. The first failing check stops the encoder through encoder_fatal.
#pragma once

#include <string>

struct EncoderState;

// A bit rate the sequence header can carry: finite, positive and at most
// 429 Gbit/s (104 Mbit/s for MPEG-1). NAME stands for the value in the
// messages, as check_parameter_ranges says "bit_rate" for the file's.
void check_bit_rate(const EncoderState& s, double bit_rate, const std::string& name);

// A caller's bit rate from which the rate control can derive its reaction
// parameter when the parameter file PARAMETER_FILE leaves r 0: r = 2 x bit
// rate / frame rate, rounded, must be positive, so the bit rate at least a
// quarter of the frame rate. Needs frame_rate.
void check_bit_rate_for_reaction(const EncoderState& s, double bit_rate, const std::string& name,
                                 const std::string& parameter_file);

void check_parameter_ranges(const EncoderState& s);

// MPEG-2 only; needs frame_rate. A reserved profile skips every check after a warning.
void check_profile_level(const EncoderState& s);
