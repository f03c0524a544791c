/*
 * Computes an MD5 digest in one call, from padding to hexadecimal text. md5_hex pads a copy of the
 * input to whole 64-byte blocks, and process_block folds them one after another into a four-word
 * state, so their order matters. The sums on the state wrap modulo 2^32, as the algorithm
 * requires.
 */
#include "tests/support/md5.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::array<uint32_t, 64> shift_amounts = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,  //
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,  //
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,  //
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// K[i] = floor(2^32 * |sin(i + 1)|), as the algorithm defines its constants.
std::array<uint32_t, 64> sine_constants()
{
    // The absolute sine stays below 1 here, so the product fits 32 bits; i = 0 gives 0xd76aa478.
    std::array<uint32_t, 64> k{};
    for (size_t i = 0; i < k.size(); ++i)
        k[i] = static_cast<uint32_t>(std::floor(4294967296.0 * std::fabs(std::sin(static_cast<double>(i + 1)))));
    return k;
}

void process_block(std::array<uint32_t, 4>& state, const uint8_t* block, const std::array<uint32_t, 64>& k)
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
               uint32_t{block[4 * i + 3]} << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t i = 0; i < 64; ++i) {
        // f mixes three state words and g picks the message word. Each round of 16 steps uses
        // every word once in its own order: the second starts 1, 6, 11, the third 5, 8, 11, the
        // fourth 0, 7, 14.
        uint32_t f = 0;
        uint32_t g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t rotated = std::rotl(a + f + k[i] + m[g], static_cast<int>(shift_amounts[i]));
        // rotated already contains the old a. The words must move in this order, or b would be
        // overwritten before c has taken its value.
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

std::string md5_hex(const std::vector<uint8_t>& bytes)
{
    static const std::array<uint32_t, 64> k = sine_constants();
    std::array<uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::vector<uint8_t> padded = bytes;
    const uint64_t bit_length = static_cast<uint64_t>(bytes.size()) * 8;
    padded.push_back(0x80);
    // Stops 8 bytes short of a block end to leave space for the length: 55 input bytes still fit
    // one block, 56 need a second.
    while (padded.size() % 64 != 56)
        padded.push_back(0);
    for (int i = 0; i < 8; ++i)
        padded.push_back(static_cast<uint8_t>(bit_length >> (8 * i)));
    for (size_t offset = 0; offset < padded.size(); offset += 64)
        process_block(state, padded.data() + offset, k);
    std::string hex;
    for (const uint32_t word : state) {
        // Low byte first: the word 0x67452301 prints as 01234567.
        for (int i = 0; i < 4; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", (word >> (8 * i)) & 0xffu);
            hex += digits;
        }
    }
    return hex;
}
