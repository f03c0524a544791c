#include "encoder/bit_writer.h"

#include <algorithm>
#include <cstdio>

#include "encoder/encoder_state.h"

void reset_bit_writer(EncoderState& s)
{
    s.bit_writer.bits_free = 8;
    s.bit_writer.byte_count = 0;
}

void write_bits(EncoderState& s, int32_t value, int32_t n)
{
    BitWriter& w = s.bit_writer;
    const uint32_t bits = static_cast<uint32_t>(value);
    // Moves as many bits at once as the byte being built has room for; the
    // result is the same as shifting them in one by one.
    while (n > 0) {
        const int32_t take = std::min(n, w.bits_free);
        n -= take;
        const uint32_t chunk = (bits >> n) & ((1u << take) - 1u);
        w.bit_buffer = static_cast<uint8_t>((static_cast<uint32_t>(w.bit_buffer) << take) | chunk);
        w.bits_free -= take;
        if (w.bits_free == 0) {
            std::putc(w.bit_buffer, s.output_file);
            w.bits_free = 8;
            ++w.byte_count;
        }
    }
}

void pad_to_byte(EncoderState& s)
{
    if (s.bit_writer.bits_free != 8)
        write_bits(s, 0, s.bit_writer.bits_free);
}

int32_t bits_written(const EncoderState& s)
{
    return 8 * s.bit_writer.byte_count + 8 - s.bit_writer.bits_free;
}
