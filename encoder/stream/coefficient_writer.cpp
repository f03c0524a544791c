/*
 * Turns 8 x 8 blocks of levels into variable-length codes on the state's bit writer. An intra
 * block sends its DC level as a difference from the component's predictor and then its AC levels;
 * a non-intra block sends all its levels as run-level pairs. Both end with an end of block code,
 * and pairs without a code fall back to an escape. The predictors live in the state and are
 * updated but never reset here, so intra blocks must be coded in stream order. The length
 * functions look up the same tables without writing or checking ranges.
 */
#include "encoder/stream/coefficient_writer.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/dispatch.h"
#include "encoder/dsp/scan_mask.h"
#include "encoder/stream/bit_writer.h"
#include "encoder/stream/vlc_tables.h"

using namespace vlc_tables;

namespace {

// In MPEG-1 a level of 200 goes out as 0 then 200, and -200 as 128 then 56, the low 8 bits of
// -200. Levels within +-127 take the last 8 bits alone.
void write_escaped_coefficient(EncoderState& s, int32_t run, int32_t signed_level)
{
    write_vlc(s, coefficient_escape);
    write_bits(s, run, 6);
    if (!s.is_mpeg1) {
        // Two's complement: write_bits keeps the low 12 bits, so -1 is sent as 4095.
        write_bits(s, signed_level, 12);
        return;
    }
    // MPEG-1 levels beyond +-127 take a 16-bit form introduced by 0 or -128.
    if (signed_level > 127)
        write_bits(s, 0, 8);
    if (signed_level < -127)
        write_bits(s, 128, 8);
    write_bits(s, signed_level, 8);
}

const uint8_t* scan_order(const EncoderState& s)
{
    return s.alternate_scan ? alternate_scan_order : zigzag_scan;
}

constexpr ScanBits zigzag_scan_bits = scan_bits_of(zigzag_scan);
constexpr ScanBits alternate_scan_bits = scan_bits_of(alternate_scan_order);

// Must choose by the same flag as scan_order: bit n of the mask is later used as an index into
// that scan.
const ScanBits& scan_bits(const EncoderState& s)
{
    return s.alternate_scan ? alternate_scan_bits : zigzag_scan_bits;
}

// The writers of every block coefficient, inlined into the block coders;
// their fatal errors are kept out of the way.
[[noreturn, gnu::cold, gnu::noinline]] void ac_value_out_of_range(int32_t run, int32_t signed_level)
{
    char message[96];
    std::snprintf(message, sizeof message, "AC value out of range (run=%d, signed_level=%d)\n", run, signed_level);
    encoder_fatal(message);
}

[[noreturn, gnu::cold, gnu::noinline]] void dc_value_out_of_range(int32_t difference)
{
    char message[64];
    std::snprintf(message, sizeof message, "DC value out of range (%d)\n", difference);
    encoder_fatal(message);
}

inline void put_coefficient(EncoderState& s, int32_t run, int32_t signed_level, int32_t table_one)
{
    const int32_t a = std::abs(signed_level);
    // A zero level is refused because zeros are carried only by the run. The limits are what the
    // escape forms can hold, so any pair that passes can be written even without a code.
    if (run < 0 || run > 63 || a == 0 || a > 2047 || (s.is_mpeg1 && a > 255))
        ac_value_out_of_range(run, signed_level);
    const VlcCode code = coefficient_code(table_one ? coefficient_table_one : coefficient_table_zero, run, a);
    // Length 0 marks a pair the table has no code for.
    if (code.length == 0) {
        write_escaped_coefficient(s, run, signed_level);
        return;
    }
    // The code and its sign bit as one field of at most 17 bits.
    write_bits(s, static_cast<int32_t>((code.code << 1) | (signed_level < 0 ? 1u : 0u)), code.length + 1);
}

inline void put_dc_difference(EncoderState& s, DcSizeTable table, int32_t difference)
{
    const int32_t a = std::abs(difference);
    if (a > 2047 || (s.is_mpeg1 && a > 255))
        dc_value_out_of_range(difference);
    // Size is the number of bits the magnitude needs. For 5 it is 3 and the bits are 101; for -5
    // it is also 3 and the bits are -5 + 7 = 2, or 010. A leading 0 thus tells a decoder that the
    // value is negative.
    const int32_t size = significant_bits(a);
    const VlcCode code = table == DcSizeTable::luminance ? dc_size_luminance_codes.entry[size]
                                                         : dc_size_chrominance_codes.entry[size];
    // dct_dc_differential follows the size code (one field of at most
    // 10 + 11 bits): negative values are sent minus one, in size bits.
    const uint32_t differential = static_cast<uint32_t>(difference >= 0 ? difference : difference + (1 << size) - 1);
    write_bits(s, static_cast<int32_t>((code.code << size) | differential), code.length + size);
}

}  // namespace

void code_intra_block(EncoderState& s, const CoefficientBlock& block, int32_t cc)
{
    // A reference into the state: the difference must be taken before the new DC level replaces
    // the predictor for the component's next block.
    int32_t& predictor = s.dc_predictors.dc_predictor[cc];
    const int32_t difference = block[0] - predictor;
    predictor = block[0];
    put_dc_difference(s, cc == 0 ? DcSizeTable::luminance : DcSizeTable::chrominance, difference);

    // The coded AC coefficients are visited through a mask of the non-zero
    // ones in scan order, so that the runs of zeros cost no branches.
    const uint8_t* scan = scan_order(s);
    // Bit 0 is the DC level, already sent as a difference, so it is cleared even when non-zero.
    uint64_t nonzero = dsp().nonzero_in_scan_order(block.value, scan_bits(s)) & ~uint64_t{1};
    int32_t previous = 0;
    while (nonzero != 0) {
        const int32_t n = std::countr_zero(nonzero);
        // The run is the gap between set bits: bits 1 and 4 give runs of 0 and 2, since previous
        // starts at the DC position.
        put_coefficient(s, n - previous - 1, block[scan[n]], s.intra_vlc_format);
        previous = n;
        // Clears the lowest set bit, the coefficient just written.
        nonzero &= nonzero - 1;
    }
    // The two tables end a block with different codes, so this choice must follow the table used
    // for the coefficients.
    write_vlc(s, s.intra_vlc_format ? end_of_block_table_one : end_of_block_table_zero);
}

// Position 0 is an ordinary coefficient here, and table zero is used whatever intra_vlc_format
// says. Zeros after the last level are never sent; the end of block code implies them.
void code_non_intra_block(EncoderState& s, const CoefficientBlock& block)
{
    const uint8_t* scan = scan_order(s);
    bool first = true;
    int32_t run = 0;
    for (int32_t n = 0; n < 64; ++n) {
        const int32_t level = block[scan[n]];
        if (level == 0) {
            ++run;
            continue;
        }
        if (first)
            write_first_coefficient(s, run, level);
        else
            write_coefficient(s, run, level, 0);
        first = false;
        run = 0;
    }
    write_vlc(s, end_of_block_table_zero);
}

void write_dc_difference(EncoderState& s, DcSizeTable table, int32_t difference)
{
    put_dc_difference(s, table, difference);
}

void write_first_coefficient(EncoderState& s, int32_t run, int32_t signed_level)
{
    // Two bits in all, 1 and the sign. Later coefficients can't use this form, because 1 followed
    // by a 0 sign would read as table zero's end of block code, 10.
    if (run == 0 && (signed_level == 1 || signed_level == -1)) {
        write_bits(s, 1, 1);
        write_sign(s, signed_level);
        return;
    }
    write_coefficient(s, run, signed_level, 0);
}

void write_coefficient(EncoderState& s, int32_t run, int32_t signed_level, int32_t table_one)
{
    put_coefficient(s, run, signed_level, table_one);
}

// Doesn't know the short form of a first non-intra coefficient, which takes 2 bits for run 0 and
// level +-1; a caller must allow for that itself.
int32_t coefficient_bits(int32_t run, int32_t signed_level, int32_t table_one)
{
    constexpr int32_t escape_bits = 6 + 6 + 12;  // escape code, run, 12-bit level
    const VlcCode code =
        coefficient_code(table_one ? coefficient_table_one : coefficient_table_zero, run, std::abs(signed_level));
    return code.length == 0 ? escape_bits : code.length + 1;
}

int32_t dc_difference_bits(DcSizeTable table, int32_t difference)
{
    const int32_t size = significant_bits(std::abs(difference));
    const VlcCode code = table == DcSizeTable::luminance ? dc_size_luminance_codes.entry[size]
                                                         : dc_size_chrominance_codes.entry[size];
    return code.length + size;
}

int32_t end_of_block_bits(int32_t table_one)
{
    return table_one ? end_of_block_table_one.length : end_of_block_table_zero.length;
}
