#include "encoder/bit_writer.h"

#include <algorithm>

#include "encoder/encoder_state.h"

void reset_bit_writer(BitWriter& w)
{
    w.bytes.clear();
    w.bits_free = 8;
}

void reset_bit_writer(EncoderState& s)
{
    reset_bit_writer(s.bit_writer);
}

void put_bits(BitWriter& w, uint32_t value, int32_t n)
{
    // Moves as many bits at once as the byte being built has room for; the
    // result is the same as shifting them in one by one.
    while (n > 0) {
        const int32_t take = std::min(n, w.bits_free);
        n -= take;
        const uint32_t chunk = (value >> n) & ((1u << take) - 1u);
        w.bit_buffer = static_cast<uint8_t>((static_cast<uint32_t>(w.bit_buffer) << take) | chunk);
        w.bits_free -= take;
        if (w.bits_free == 0) {
            w.bytes.push_back(w.bit_buffer);
            w.bits_free = 8;
        }
    }
}

void write_bits(EncoderState& s, int32_t value, int32_t n)
{
    put_bits(s.bit_writer, static_cast<uint32_t>(value), n);
}

void pad_to_byte(EncoderState& s)
{
    if (s.bit_writer.bits_free != 8)
        write_bits(s, 0, s.bit_writer.bits_free);
}

int32_t bits_written(const EncoderState& s)
{
    return static_cast<int32_t>(8 * s.bit_writer.bytes.size()) + 8 - s.bit_writer.bits_free;
}
