#include "encoder/stream/bit_writer.h"

#include <algorithm>
#include <utility>

namespace {

// The first buffer holds a logo-sized stream.
constexpr std::size_t first_buffer_bytes = 64 * 1024;

}  // namespace

void reset_bit_writer(BitWriter& w)
{
    w.used = 0;
    w.pending = 0;
    w.pending_bits = 0;
}

void pad_to_byte(BitWriter& w)
{
    if (w.pending_bits % 8 != 0)
        put_bits(w, 0, 8 - w.pending_bits % 8);
}

void grow_bit_writer(BitWriter& w)
{
    w.bytes.resize(std::max(first_buffer_bytes, 2 * w.bytes.size()));
}

const std::vector<uint8_t>& finished_bytes(BitWriter& w)
{
    w.bytes.resize(w.used);
    while (w.pending_bits >= 8) {
        w.pending_bits -= 8;
        w.bytes.push_back(static_cast<uint8_t>(w.pending >> w.pending_bits));
        ++w.used;
    }
    return w.bytes;
}

std::vector<uint8_t> take_stream(BitWriter& w)
{
    finished_bytes(w);
    std::vector<uint8_t> stream = std::move(w.bytes);
    w.bytes = {};
    reset_bit_writer(w);
    return stream;
}

uint32_t unfinished_bits(const BitWriter& w)
{
    return static_cast<uint32_t>(w.pending & ((uint64_t{1} << w.pending_bits) - 1));
}

void put_bits_reference(ReferenceBitWriter& w, uint32_t value, int32_t n)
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
