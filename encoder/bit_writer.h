// Packs fields of 0 to 32 bits, most significant bit first, into the bytes of
// the elementary stream in memory and counts the bits produced.
#pragma once

#include <cstdint>
#include <vector>

struct EncoderState;

struct BitWriter {
    std::vector<uint8_t> bytes;  // every finished byte of the stream
    uint8_t bit_buffer = 0;
    int32_t bits_free = 8;
};

// Starts a new stream. The bits left in bit_buffer are shifted out before the
// next byte is complete, so they never reach the stream.
void reset_bit_writer(BitWriter& w);
void reset_bit_writer(EncoderState& s);

// Appends the n (0..32) least significant bits of value, most significant
// first.
void put_bits(BitWriter& w, uint32_t value, int32_t n);
void write_bits(EncoderState& s, int32_t value, int32_t n);

// Fills the byte being built with zero bits; does nothing when aligned.
void pad_to_byte(EncoderState& s);

// Bits produced since the last reset, the unfinished byte included.
int32_t bits_written(const EncoderState& s);
