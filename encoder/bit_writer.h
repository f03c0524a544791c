// Packs fields of 0 to 32 bits, most significant bit first, into the bytes of
// the elementary stream and counts the bits produced.
#pragma once

#include <cstdint>

struct EncoderState;

struct BitWriter {
    uint8_t bit_buffer = 0;
    int32_t bits_free = 8;
    int32_t byte_count = 0;
};
