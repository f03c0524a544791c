// Packs fields of 0 to 32 bits, most significant bit first, into the bytes of
// the elementary stream in memory and counts the bits produced.
//
// The fields gather in a 64-bit word and leave it four bytes at a time, so
// that writing a field is a shift, an or and, once in 32 bits, one append; the
// plain writer below, which builds one byte at a time, is the reference it is
// checked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/core/run_records.h"

// Makes room for at least four more bytes after the used ones.
void grow_bit_writer(BitWriter& w);

// Starts a new stream. Bits still pending never reach it.
void reset_bit_writer(BitWriter& w);

// Appends the n (0..32) least significant bits of value, most significant
// first.
inline void put_bits(BitWriter& w, uint32_t value, int32_t n)
{
    // pending_bits <= 31 and n <= 32: the word never holds more than 63 bits
    // that matter; those above it fall out of the shift.
    w.pending = (w.pending << n) | (value & ((uint64_t{1} << n) - 1));
    w.pending_bits += n;
    if (w.pending_bits >= 32) {
        w.pending_bits -= 32;
        const auto word = static_cast<uint32_t>(w.pending >> w.pending_bits);
        const uint8_t four[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                 static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
        if (w.bytes.size() - w.used < 4)
            grow_bit_writer(w);
        std::memcpy(w.bytes.data() + w.used, four, 4);
        w.used += 4;
    }
}

// Bits produced since the last reset, the unfinished byte included.
inline int64_t bits_written(const BitWriter& w)
{
    return 8 * static_cast<int64_t>(w.used) + w.pending_bits;
}

// Fills the byte being built with zero bits; does nothing when aligned.
void pad_to_byte(BitWriter& w);

// Every whole byte written so far (the bits of an unfinished byte stay
// pending).
const std::vector<uint8_t>& finished_bytes(BitWriter& w);

// The stream's whole bytes, taken out of the writer, which starts a new
// stream.
std::vector<uint8_t> take_stream(BitWriter& w);

// The unfinished byte's bits (fewer than 8), after finished_bytes.
uint32_t unfinished_bits(const BitWriter& w);

// The plain reference writer: one byte built at a time.
struct ReferenceBitWriter {
    std::vector<uint8_t> bytes;  // every finished byte of the stream
    uint8_t bit_buffer = 0;
    int32_t bits_free = 8;
};

void put_bits_reference(ReferenceBitWriter& w, uint32_t value, int32_t n);

// The bit writer of the state's stream.
inline void write_bits(EncoderState& s, int32_t value, int32_t n)
{
    put_bits(s.bit_writer, static_cast<uint32_t>(value), n);
}

inline int32_t bits_written(const EncoderState& s)
{
    return static_cast<int32_t>(bits_written(s.bit_writer));
}

inline void pad_to_byte(EncoderState& s)
{
    pad_to_byte(s.bit_writer);
}

inline void reset_bit_writer(EncoderState& s)
{
    reset_bit_writer(s.bit_writer);
}
