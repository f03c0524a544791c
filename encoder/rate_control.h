// Bit budgets per group, picture and macroblock, and the VBV model.
#pragma once

#include <cstdint>

struct EncoderState;

struct RateControl {
    int32_t R = 0;
    int32_t T = 0;
    int32_t S = 0;
    int32_t Q = 0;
    int32_t fullness = 0;
    int32_t Np = 0;
    int32_t Nb = 0;
    double activity_sum = 0.0;
    int32_t last_computed_mquant = 0;
    int32_t vbv_delay = 0;
    double decoding_time = 0.0;
    double held_picture_delay = 0.0;
    int32_t bitcnt_EOP = 0;
};
