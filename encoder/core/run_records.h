// The records of one run that single stages own: the stream being written
// and the rate control's running values. Types only: the bit writer's and the
// rate control's routines are in stream/bit_writer.h and
// ratecontrol/rate_control.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The elementary stream in memory: whole bytes and the bits still pending.
struct BitWriter {
    std::vector<uint8_t> bytes;  // bytes[0 .. used) are the stream's bytes before those still pending
    std::size_t used = 0;
    uint64_t pending = 0;      // the last pending_bits bits written, in its low bits
    int32_t pending_bits = 0;  // 0 to 31 between writes
};

struct RateControl {
    // The running values, started from the parameter file's (or derived from
    // the bit rate where it gives 0) and carried from picture to picture.
    int32_t r = 0;
    double avg_act = 0.0;
    int32_t Xi = 0, Xp = 0, Xb = 0;
    int32_t d0i = 0, d0p = 0, d0b = 0;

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
