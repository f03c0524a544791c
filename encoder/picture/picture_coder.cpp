#include "encoder/picture/picture_coder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "encoder/stream/bit_writer.h"
#include "encoder/core/encoder_state.h"
#include "encoder/dsp/dispatch.h"
#include "encoder/stream/headers.h"
#include "encoder/dsp/quantise.h"
#include "encoder/ratecontrol/rate_control.h"
#include "encoder/dsp/scan_mask.h"

namespace {

// A variable-length code; length 0 marks a value the table has no code for.
struct VlcCode {
    uint32_t code = 0;
    int32_t length = 0;
};

// The code written as in the standard's tables, e.g. "0000 0001 1101"; spaces
// are only for reading.
constexpr VlcCode vlc(std::string_view bits)
{
    VlcCode c;
    for (const char bit : bits) {
        if (bit == '0' || bit == '1') {
            c.code = (c.code << 1) | static_cast<uint32_t>(bit - '0');
            ++c.length;
        }
    }
    return c;
}

template <size_t N>
constexpr auto vlc_table(const std::string_view (&codes)[N])
{
    struct Table {
        VlcCode entry[N];
    } table{};
    for (size_t i = 0; i < N; ++i)
        table.entry[i] = vlc(codes[i]);
    return table;
}

// macroblock_address_increment 1..33 (index 0 unused).
constexpr auto address_increment_codes = vlc_table<34>({
    "",
    "1",            "011",          "010",          "0011",         "0010",         "0001 1",
    "0001 0",       "0000 111",     "0000 110",     "0000 1011",    "0000 1010",    "0000 1001",
    "0000 1000",    "0000 0111",    "0000 0110",    "0000 0101 11", "0000 0101 10", "0000 0101 01",
    "0000 0101 00", "0000 0100 11", "0000 0100 10", "0000 0100 011", "0000 0100 010", "0000 0100 001",
    "0000 0100 000", "0000 0011 111", "0000 0011 110", "0000 0011 101", "0000 0011 100", "0000 0011 011",
    "0000 0011 010", "0000 0011 001", "0000 0011 000",
});
constexpr VlcCode macroblock_escape = vlc("0000 0001 000");
constexpr int32_t max_address_increment = 33;

struct TypeCode {
    int32_t macroblock_type;
    std::string_view bits;
};

constexpr TypeCode i_picture_types[] = {
    {MB_INTRA, "1"},
    {MB_INTRA | MB_QUANT, "01"},
};
constexpr TypeCode p_picture_types[] = {
    {MB_FORWARD | MB_PATTERN, "1"},
    {MB_PATTERN, "01"},
    {MB_FORWARD, "001"},
    {MB_INTRA, "0001 1"},
    {MB_FORWARD | MB_PATTERN | MB_QUANT, "0001 0"},
    {MB_PATTERN | MB_QUANT, "0000 1"},
    {MB_INTRA | MB_QUANT, "0000 01"},
};
constexpr TypeCode b_picture_types[] = {
    {MB_FORWARD | MB_BACKWARD, "10"},
    {MB_FORWARD | MB_BACKWARD | MB_PATTERN, "11"},
    {MB_BACKWARD, "010"},
    {MB_BACKWARD | MB_PATTERN, "011"},
    {MB_FORWARD, "0010"},
    {MB_FORWARD | MB_PATTERN, "0011"},
    {MB_INTRA, "0001 1"},
    {MB_FORWARD | MB_BACKWARD | MB_PATTERN | MB_QUANT, "0001 0"},
    {MB_FORWARD | MB_PATTERN | MB_QUANT, "0000 11"},
    {MB_BACKWARD | MB_PATTERN | MB_QUANT, "0000 10"},
    {MB_INTRA | MB_QUANT, "0000 01"},
};

// [picture_coding_type][macroblock_type bits]; row 0 is unused.
struct MacroblockTypeCodes {
    VlcCode entry[4][32];
};

constexpr MacroblockTypeCodes build_macroblock_type_codes()
{
    MacroblockTypeCodes table{};
    for (const TypeCode& t : i_picture_types)
        table.entry[I_TYPE][t.macroblock_type] = vlc(t.bits);
    for (const TypeCode& t : p_picture_types)
        table.entry[P_TYPE][t.macroblock_type] = vlc(t.bits);
    for (const TypeCode& t : b_picture_types)
        table.entry[B_TYPE][t.macroblock_type] = vlc(t.bits);
    return table;
}
constexpr MacroblockTypeCodes macroblock_type_codes = build_macroblock_type_codes();

// coded_block_pattern 0..63.
constexpr auto coded_block_pattern_codes = vlc_table<64>({
    "0000 0000 1", "0101 1",      "0100 1",      "0011 01",     // 0..3
    "1101",        "0010 111",    "0010 011",    "0001 1111",   // 4..7
    "1100",        "0010 110",    "0010 010",    "0001 1110",   // 8..11
    "1001 1",      "0001 1011",   "0001 0111",   "0001 0011",   // 12..15
    "1011",        "0010 101",    "0010 001",    "0001 1101",   // 16..19
    "1000 1",      "0001 1001",   "0001 0101",   "0001 0001",   // 20..23
    "0011 11",     "0000 1111",   "0000 1101",   "0000 0001 1",  // 24..27
    "0111 1",      "0000 1011",   "0000 0111",   "0000 0011 1",  // 28..31
    "1010",        "0010 100",    "0010 000",    "0001 1100",   // 32..35
    "0011 10",     "0000 1110",   "0000 1100",   "0000 0001 0",  // 36..39
    "1000 0",      "0001 1000",   "0001 0100",   "0001 0000",   // 40..43
    "0111 0",      "0000 1010",   "0000 0110",   "0000 0011 0",  // 44..47
    "1001 0",      "0001 1010",   "0001 0110",   "0001 0010",   // 48..51
    "0110 1",      "0000 1001",   "0000 0101",   "0000 0010 1",  // 52..55
    "0110 0",      "0000 1000",   "0000 0100",   "0000 0010 0",  // 56..59
    "111",         "0101 0",      "0100 0",      "0011 00",     // 60..63
});

// motion_code magnitudes 0..16; a sign bit follows every code but that of 0.
constexpr auto motion_code_codes = vlc_table<17>({
    "1",            "01",           "001",          "0001",         "0000 11",      "0000 101",
    "0000 100",     "0000 011",     "0000 0101 1",  "0000 0101 0",  "0000 0100 1",  "0000 0100 01",
    "0000 0100 00", "0000 0011 11", "0000 0011 10", "0000 0011 01", "0000 0011 00",
});

// dct_dc_size 0..11.
constexpr auto dc_size_luminance_codes = vlc_table<12>({
    "100", "00", "01", "101", "110", "1110", "1111 0", "1111 10", "1111 110", "1111 1110", "1111 1111 0",
    "1111 1111 1",
});
constexpr auto dc_size_chrominance_codes = vlc_table<12>({
    "00", "01", "10", "110", "1110", "1111 0", "1111 10", "1111 110", "1111 1110", "1111 1111 0",
    "1111 1111 10", "1111 1111 11",
});

// DCT coefficient codes without their sign bit.
struct RunLevelCode {
    int32_t run;
    int32_t level;
    std::string_view bits;
};

// Codes shared by table zero and table one.
constexpr RunLevelCode shared_coefficient_codes[] = {
    {3, 3, "0000 0001 1100"},      {4, 3, "0000 0001 0010"},      {6, 2, "0000 0001 1110"},
    {7, 2, "0000 0001 0101"},      {8, 2, "0000 0001 0001"},      {17, 1, "0000 0001 1111"},
    {18, 1, "0000 0001 1010"},     {19, 1, "0000 0001 1001"},     {20, 1, "0000 0001 0111"},
    {21, 1, "0000 0001 0110"},     {1, 6, "0000 0000 1011 0"},    {1, 7, "0000 0000 1010 1"},
    {2, 5, "0000 0000 1010 0"},    {3, 4, "0000 0000 1001 1"},    {5, 3, "0000 0000 1001 0"},
    {9, 2, "0000 0000 1000 1"},    {10, 2, "0000 0000 1000 0"},   {22, 1, "0000 0000 1111 1"},
    {23, 1, "0000 0000 1111 0"},   {24, 1, "0000 0000 1110 1"},   {25, 1, "0000 0000 1110 0"},
    {26, 1, "0000 0000 1101 1"},   {0, 16, "0000 0000 0111 11"},  {0, 17, "0000 0000 0111 10"},
    {0, 18, "0000 0000 0111 01"},  {0, 19, "0000 0000 0111 00"},  {0, 20, "0000 0000 0110 11"},
    {0, 21, "0000 0000 0110 10"},  {0, 22, "0000 0000 0110 01"},  {0, 23, "0000 0000 0110 00"},
    {0, 24, "0000 0000 0101 11"},  {0, 25, "0000 0000 0101 10"},  {0, 26, "0000 0000 0101 01"},
    {0, 27, "0000 0000 0101 00"},  {0, 28, "0000 0000 0100 11"},  {0, 29, "0000 0000 0100 10"},
    {0, 30, "0000 0000 0100 01"},  {0, 31, "0000 0000 0100 00"},  {0, 32, "0000 0000 0011 000"},
    {0, 33, "0000 0000 0010 111"}, {0, 34, "0000 0000 0010 110"}, {0, 35, "0000 0000 0010 101"},
    {0, 36, "0000 0000 0010 100"}, {0, 37, "0000 0000 0010 011"}, {0, 38, "0000 0000 0010 010"},
    {0, 39, "0000 0000 0010 001"}, {0, 40, "0000 0000 0010 000"}, {1, 8, "0000 0000 0011 111"},
    {1, 9, "0000 0000 0011 110"},  {1, 10, "0000 0000 0011 101"}, {1, 11, "0000 0000 0011 100"},
    {1, 12, "0000 0000 0011 011"}, {1, 13, "0000 0000 0011 010"}, {1, 14, "0000 0000 0011 001"},
    {1, 15, "0000 0000 0001 0011"}, {1, 16, "0000 0000 0001 0010"}, {1, 17, "0000 0000 0001 0001"},
    {1, 18, "0000 0000 0001 0000"}, {6, 3, "0000 0000 0001 0100"},  {11, 2, "0000 0000 0001 1010"},
    {12, 2, "0000 0000 0001 1001"}, {13, 2, "0000 0000 0001 1000"}, {14, 2, "0000 0000 0001 0111"},
    {15, 2, "0000 0000 0001 0110"}, {16, 2, "0000 0000 0001 0101"}, {27, 1, "0000 0000 0001 1111"},
    {28, 1, "0000 0000 0001 1110"}, {29, 1, "0000 0000 0001 1101"}, {30, 1, "0000 0000 0001 1100"},
    {31, 1, "0000 0000 0001 1011"},
};

// Table zero (run 0, level 1 in its form for coefficients after the first).
constexpr RunLevelCode table_zero_coefficient_codes[] = {
    {0, 1, "11"},             {1, 1, "011"},            {0, 2, "0100"},           {2, 1, "0101"},
    {0, 3, "0010 1"},         {3, 1, "0011 1"},         {4, 1, "0011 0"},         {1, 2, "0001 10"},
    {5, 1, "0001 11"},        {6, 1, "0001 01"},        {7, 1, "0001 00"},        {0, 4, "0000 110"},
    {2, 2, "0000 100"},       {8, 1, "0000 111"},       {9, 1, "0000 101"},       {0, 5, "0010 0110"},
    {0, 6, "0010 0001"},      {1, 3, "0010 0101"},      {3, 2, "0010 0100"},      {10, 1, "0010 0111"},
    {11, 1, "0010 0011"},     {12, 1, "0010 0010"},     {13, 1, "0010 0000"},     {0, 7, "0000 0010 10"},
    {1, 4, "0000 0011 00"},   {2, 3, "0000 0010 11"},   {4, 2, "0000 0011 11"},   {5, 2, "0000 0010 01"},
    {14, 1, "0000 0011 10"},  {15, 1, "0000 0011 01"},  {16, 1, "0000 0010 00"},  {0, 8, "0000 0001 1101"},
    {0, 9, "0000 0001 1000"}, {0, 10, "0000 0001 0011"}, {0, 11, "0000 0001 0000"}, {1, 5, "0000 0001 1011"},
    {2, 4, "0000 0001 0100"}, {0, 12, "0000 0000 1101 0"}, {0, 13, "0000 0000 1100 1"},
    {0, 14, "0000 0000 1100 0"}, {0, 15, "0000 0000 1011 1"},
};

// Table one, the intra table of intra_vlc_format 1.
constexpr RunLevelCode table_one_coefficient_codes[] = {
    {0, 1, "10"},           {1, 1, "010"},          {0, 2, "110"},          {2, 1, "0010 1"},
    {0, 3, "0111"},         {3, 1, "0011 1"},       {4, 1, "0001 10"},      {1, 2, "0011 0"},
    {5, 1, "0001 11"},      {6, 1, "0000 110"},     {7, 1, "0000 100"},     {0, 4, "1110 0"},
    {2, 2, "0000 111"},     {8, 1, "0000 101"},     {9, 1, "1111 000"},     {0, 5, "1110 1"},
    {0, 6, "0001 01"},      {1, 3, "1111 001"},     {3, 2, "0010 0110"},    {10, 1, "1111 010"},
    {11, 1, "0010 0001"},   {12, 1, "0010 0101"},   {13, 1, "0010 0100"},   {0, 7, "0001 00"},
    {1, 4, "0010 0111"},    {2, 3, "1111 1100"},    {4, 2, "1111 1101"},    {5, 2, "0000 0010 0"},
    {14, 1, "0000 0010 1"}, {15, 1, "0000 0011 1"}, {16, 1, "0000 0011 01"}, {0, 8, "1111 011"},
    {0, 9, "1111 100"},     {0, 10, "0010 0011"},   {0, 11, "0010 0010"},   {1, 5, "0010 0000"},
    {2, 4, "0000 0011 00"}, {0, 12, "1111 1010"},   {0, 13, "1111 1011"},   {0, 14, "1111 1110"},
    {0, 15, "1111 1111"},
};

// Runs 0..1 carry levels up to 40, runs 2..31 levels up to 5; other pairs
// are escape-coded.
struct DctCoefficientCodes {
    VlcCode short_runs[2][41];  // [run][level]
    VlcCode long_runs[30][6];   // [run - 2][level]
};

template <size_t N>
constexpr void enter_codes(DctCoefficientCodes& table, const RunLevelCode (&codes)[N])
{
    for (const RunLevelCode& c : codes) {
        if (c.run < 2)
            table.short_runs[c.run][c.level] = vlc(c.bits);
        else
            table.long_runs[c.run - 2][c.level] = vlc(c.bits);
    }
}

template <size_t N>
constexpr DctCoefficientCodes build_coefficient_codes(const RunLevelCode (&own_codes)[N])
{
    DctCoefficientCodes table{};
    enter_codes(table, shared_coefficient_codes);
    enter_codes(table, own_codes);
    return table;
}

constexpr DctCoefficientCodes coefficient_table_zero = build_coefficient_codes(table_zero_coefficient_codes);
constexpr DctCoefficientCodes coefficient_table_one = build_coefficient_codes(table_one_coefficient_codes);

constexpr VlcCode coefficient_escape = vlc("0000 01");
constexpr VlcCode end_of_block_table_zero = vlc("10");
constexpr VlcCode end_of_block_table_one = vlc("0110");

void write_vlc(EncoderState& s, VlcCode c)
{
    write_bits(s, static_cast<int32_t>(c.code), c.length);
}

void write_sign(EncoderState& s, int32_t value)
{
    write_bits(s, value < 0 ? 1 : 0, 1);
}

VlcCode coefficient_code(const DctCoefficientCodes& table, int32_t run, int32_t magnitude)
{
    if (run < 2 && magnitude <= 40)
        return table.short_runs[run][magnitude];
    if (run < 32 && magnitude <= 5)
        return table.long_runs[run - 2][magnitude];
    return {};
}

void write_escaped_coefficient(EncoderState& s, int32_t run, int32_t signed_level)
{
    write_vlc(s, coefficient_escape);
    write_bits(s, run, 6);
    if (!s.is_mpeg1) {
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

int32_t significant_bits(int32_t magnitude)
{
    return static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(magnitude)));
}

const uint8_t* scan_order(const EncoderState& s)
{
    return s.alternate_scan ? alternate_scan_order : zigzag_scan;
}

constexpr ScanBits zigzag_scan_bits = scan_bits_of(zigzag_scan);
constexpr ScanBits alternate_scan_bits = scan_bits_of(alternate_scan_order);

const ScanBits& scan_bits(const EncoderState& s)
{
    return s.alternate_scan ? alternate_scan_bits : zigzag_scan_bits;
}

void reset_dc_predictors(EncoderState& s)
{
    s.dc_predictors = DcPredictors{};
}

void reset_vector_predictors(EncoderState& s)
{
    s.vector_predictors = VectorPredictors{};
}

// The running values of one call of code_picture.
struct PictureCoding {
    int32_t address_increment = 1;
    int32_t mquant_in_force = 0;
};

CoefficientBlock& block_of(EncoderState& s, int32_t k, int32_t b)
{
    return s.block_data[static_cast<size_t>(k) * static_cast<size_t>(s.block_count) + static_cast<size_t>(b)];
}

const CoefficientBlock& prepared_block_of(const EncoderState& s, int32_t k, int32_t b)
{
    return s.prepared_blocks[static_cast<size_t>(k) * static_cast<size_t>(s.block_count) + static_cast<size_t>(b)];
}

// Quantises the macroblock's blocks (in place, or from the prepared picture's
// blocks) into block_data and returns its coded block pattern, block 0 in the
// most significant of block_count bits.
int32_t quantise_macroblock(EncoderState& s, int32_t k, bool intra)
{
    const int32_t mquant = s.mb_info[static_cast<size_t>(k)].mquant;
    int32_t pattern = 0;
    for (int32_t b = 0; b < s.block_count; ++b) {
        CoefficientBlock& block = block_of(s, k, b);
        const int16_t* coefficients = s.prepared_blocks.empty() ? block.value : prepared_block_of(s, k, b).value;
        const int32_t coded =
            intra ? dsp().quantise_intra_block(coefficients, block.value, s.intra_dc_precision, s.intra_matrix,
                                               mquant, quantiser_level_limit(s.is_mpeg1))
                  : dsp().quantise_non_intra_block(coefficients, block.value, s.non_intra_matrix, mquant,
                                                   quantiser_level_limit(s.is_mpeg1));
        pattern = pattern * 2 + coded;
    }
    return intra ? (1 << s.block_count) - 1 : pattern;
}

bool vectors_equal_predictors(const EncoderState& s, const MacroblockInfo& mb, int32_t direction)
{
    const auto& pred = s.vector_predictors.vector_predictor;
    return mb.motion_vectors[0][direction][0] == pred[0][direction][0] &&
           mb.motion_vectors[0][direction][1] == pred[0][direction][1];
}

// A skipped B macroblock repeats the previous macroblock's prediction: same
// directions, same vectors, and (in field pictures) the field of the same parity.
bool b_macroblock_skippable(const EncoderState& s, int32_t k, int32_t type)
{
    const MacroblockInfo& mb = s.mb_info[static_cast<size_t>(k)];
    const bool frame_picture = s.picture_structure == FRAME_PICTURE;
    if (mb.motion_type != (frame_picture ? MC_FRAME : MC_FIELD))
        return false;
    constexpr int32_t directions = MB_FORWARD | MB_BACKWARD;
    if ((type & directions) != (s.mb_info[static_cast<size_t>(k) - 1].macroblock_type & directions))
        return false;
    const int32_t same_parity_field = s.picture_structure == BOTTOM_FIELD ? 1 : 0;
    for (int32_t direction = 0; direction < 2; ++direction) {
        const int32_t bit = direction == 0 ? MB_FORWARD : MB_BACKWARD;
        if (!(type & bit))
            continue;
        if (!vectors_equal_predictors(s, mb, direction))
            return false;
        if (!frame_picture && mb.motion_vertical_field_select[0][direction] != same_parity_field)
            return false;
    }
    return true;
}

// Whether a macroblock without coded blocks may be left out of the stream.
// The first and last macroblock of a slice are always sent. A skipped P
// macroblock is a zero-vector prediction.
bool macroblock_skippable(const EncoderState& s, int32_t k, int32_t col, int32_t type, int32_t pattern)
{
    if (col == 0 || col == s.mb_width - 1 || pattern != 0)
        return false;
    if (s.picture_coding_type == P_TYPE)
        return !(type & MB_FORWARD);
    return s.picture_coding_type == B_TYPE && b_macroblock_skippable(s, k, type);
}

void write_coded_blocks(EncoderState& s, int32_t k, bool intra, int32_t pattern)
{
    for (int32_t b = 0; b < s.block_count; ++b) {
        if (!(pattern & (1 << (s.block_count - 1 - b))))
            continue;
        const CoefficientBlock& block = block_of(s, k, b);
        if (intra)
            code_intra_block(s, block, b < 4 ? 0 : (b & 1) + 1);
        else
            code_non_intra_block(s, block);
    }
}

// The macroblock layer and its blocks; TYPE already holds the pattern and
// quantiser bits.
void write_macroblock(EncoderState& s, PictureCoding& picture, int32_t k, int32_t type)
{
    MacroblockInfo& mb = s.mb_info[static_cast<size_t>(k)];
    const bool intra = (type & MB_INTRA) != 0;
    const int32_t pattern = mb.coded_block_pattern;
    write_address_increment(s, picture.address_increment);
    picture.address_increment = 1;
    write_macroblock_type(s, s.picture_coding_type, type);
    if ((type & (MB_FORWARD | MB_BACKWARD)) && !s.frame_pred_frame_dct)
        write_bits(s, mb.motion_type, 2);
    if (s.picture_structure == FRAME_PICTURE && pattern != 0 && !s.frame_pred_frame_dct)
        write_bits(s, mb.dct_type, 1);
    if (type & MB_QUANT) {
        write_bits(s, quantiser_scale_code(s, mb.mquant), 5);
        picture.mquant_in_force = mb.mquant;
    }
    if (type & MB_FORWARD)
        code_motion_vectors(s, mb, 0, s.f_code[0][0], s.f_code[0][1]);
    if (type & MB_BACKWARD)
        code_motion_vectors(s, mb, 1, s.f_code[1][0], s.f_code[1][1]);
    if (type & MB_PATTERN) {
        const int32_t extra_chroma_blocks = s.block_count - 6;
        write_coded_block_pattern(s, (pattern >> extra_chroma_blocks) & 63);
        // coded_block_pattern_1 (4:2:2) or coded_block_pattern_2 (4:4:4).
        write_bits(s, pattern, extra_chroma_blocks);
    }
    write_coded_blocks(s, k, intra, pattern);
}

void code_macroblock(EncoderState& s, PictureCoding& picture, int32_t k, int32_t col)
{
    MacroblockInfo& mb = s.mb_info[static_cast<size_t>(k)];
    int32_t type = mb.macroblock_type;
    const bool intra = (type & MB_INTRA) != 0;
    mb.mquant = rate_macroblock_mquant(s, k);

    const int32_t pattern = quantise_macroblock(s, k, intra);
    if (!intra && pattern != 0)
        type |= MB_PATTERN;
    mb.coded_block_pattern = pattern;
    if (pattern != 0 && mb.mquant != picture.mquant_in_force)
        type |= MB_QUANT;

    if (macroblock_skippable(s, k, col, type, pattern)) {
        if (s.picture_coding_type == P_TYPE) {
            reset_dc_predictors(s);
            reset_vector_predictors(s);
        }
        mb.macroblock_type = type;
        mb.skipped = 1;
        ++picture.address_increment;
        return;
    }
    mb.skipped = 0;

    // P pictures have no code for a macroblock that is neither predicted nor
    // coded: send it as forward prediction with its zero vector.
    if (s.picture_coding_type == P_TYPE && pattern == 0)
        type |= MB_FORWARD;

    write_macroblock(s, picture, k, type);

    if (!intra)
        reset_dc_predictors(s);
    if (intra || (s.picture_coding_type == P_TYPE && !(type & MB_FORWARD)))
        reset_vector_predictors(s);
    mb.macroblock_type = type;
}

void write_field_select(EncoderState& s, const MacroblockInfo& mb, int32_t r, int32_t direction)
{
    write_bits(s, mb.motion_vertical_field_select[r][direction], 1);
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
    if (run < 0 || run > 63 || a == 0 || a > 2047 || (s.is_mpeg1 && a > 255))
        ac_value_out_of_range(run, signed_level);
    const VlcCode code = coefficient_code(table_one ? coefficient_table_one : coefficient_table_zero, run, a);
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
    const int32_t size = significant_bits(a);
    const VlcCode code = table == DcSizeTable::luminance ? dc_size_luminance_codes.entry[size]
                                                         : dc_size_chrominance_codes.entry[size];
    // dct_dc_differential follows the size code (one field of at most
    // 10 + 11 bits): negative values are sent minus one, in size bits.
    const uint32_t differential = static_cast<uint32_t>(difference >= 0 ? difference : difference + (1 << size) - 1);
    write_bits(s, static_cast<int32_t>((code.code << size) | differential), code.length + size);
}

}  // namespace

int32_t quantiser_scale_code(const EncoderState& s, int32_t mquant)
{
    return s.q_scale_type ? mquant_to_code[mquant] : mquant >> 1;
}

void start_slice(EncoderState& s, int32_t row, int32_t mquant)
{
    pad_to_byte(s);
    constexpr int32_t slice_start_code = 0x00000101;
    if (!s.is_mpeg1 && s.vertical_size > 2800) {
        write_bits(s, slice_start_code + (row & 127), 32);
        write_bits(s, row >> 7, 3);  // slice_vertical_position_extension
    } else {
        write_bits(s, slice_start_code + row, 32);
    }
    write_bits(s, quantiser_scale_code(s, mquant), 5);
    write_bits(s, 0, 1);  // extra_bit_slice
    reset_dc_predictors(s);
    reset_vector_predictors(s);
}

void code_picture(EncoderState& s, const uint8_t* source_luma)
{
    rate_init_picture(s, source_luma);
    write_picture_header(s);
    if (!s.is_mpeg1)
        write_picture_coding_extension(s);

    PictureCoding picture;
    picture.mquant_in_force = rate_initial_mquant(s);
    for (int32_t row = 0; row < s.picture_mb_height; ++row) {
        for (int32_t col = 0; col < s.mb_width; ++col) {
            if (col == 0) {
                start_slice(s, row, picture.mquant_in_force);
                picture.address_increment = 1;
            }
            code_macroblock(s, picture, row * s.mb_width + col, col);
        }
    }

    rate_end_picture(s);
    mark_end_of_picture(s);
}

void code_intra_block(EncoderState& s, const CoefficientBlock& block, int32_t cc)
{
    int32_t& predictor = s.dc_predictors.dc_predictor[cc];
    const int32_t difference = block[0] - predictor;
    predictor = block[0];
    put_dc_difference(s, cc == 0 ? DcSizeTable::luminance : DcSizeTable::chrominance, difference);

    // The coded AC coefficients are visited through a mask of the non-zero
    // ones in scan order, so that the runs of zeros cost no branches.
    const uint8_t* scan = scan_order(s);
    uint64_t nonzero = dsp().nonzero_in_scan_order(block.value, scan_bits(s)) & ~uint64_t{1};
    int32_t previous = 0;
    while (nonzero != 0) {
        const int32_t n = std::countr_zero(nonzero);
        put_coefficient(s, n - previous - 1, block[scan[n]], s.intra_vlc_format);
        previous = n;
        nonzero &= nonzero - 1;
    }
    write_vlc(s, s.intra_vlc_format ? end_of_block_table_one : end_of_block_table_zero);
}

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

void code_motion_vectors(EncoderState& s, const MacroblockInfo& macroblock, int32_t direction,
                         int32_t hor_f_code, int32_t vert_f_code)
{
    const auto& mv = macroblock.motion_vectors;
    auto& pred = s.vector_predictors.vector_predictor;
    const int32_t d = direction;
    const bool frame_picture = s.picture_structure == FRAME_PICTURE;
    // Field vectors of frame pictures are sent in field units; the predictors
    // keep frame units.
    const auto vertical_in_field_units = [](int32_t v) { return v >> 1; };
    bool two_vectors = false;

    switch (macroblock.motion_type) {
    case MC_FIELD:
        if (frame_picture) {
            for (int32_t r = 0; r < 2; ++r) {
                write_field_select(s, macroblock, r, d);
                write_vector_difference(s, mv[r][d][0] - pred[r][d][0], hor_f_code);
                write_vector_difference(
                    s, vertical_in_field_units(mv[r][d][1]) - vertical_in_field_units(pred[r][d][1]), vert_f_code);
            }
            two_vectors = true;
        } else {
            write_field_select(s, macroblock, 0, d);
            write_vector_difference(s, mv[0][d][0] - pred[0][d][0], hor_f_code);
            write_vector_difference(s, mv[0][d][1] - pred[0][d][1], vert_f_code);
        }
        break;
    case MC_FRAME:  // also MC_16X8 in field pictures
        if (frame_picture) {
            write_vector_difference(s, mv[0][d][0] - pred[0][d][0], hor_f_code);
            write_vector_difference(s, mv[0][d][1] - pred[0][d][1], vert_f_code);
        } else {
            for (int32_t r = 0; r < 2; ++r) {
                write_field_select(s, macroblock, r, d);
                write_vector_difference(s, mv[r][d][0] - pred[r][d][0], hor_f_code);
                write_vector_difference(s, mv[r][d][1] - pred[r][d][1], vert_f_code);
            }
            two_vectors = true;
        }
        break;
    case MC_DMV: {
        write_vector_difference(s, mv[0][d][0] - pred[0][d][0], hor_f_code);
        write_dual_prime_vector(s, macroblock.dmvector[0]);
        const int32_t vertical_difference =
            frame_picture ? vertical_in_field_units(mv[0][d][1]) - vertical_in_field_units(pred[0][d][1])
                          : mv[0][d][1] - pred[0][d][1];
        write_vector_difference(s, vertical_difference, vert_f_code);
        write_dual_prime_vector(s, macroblock.dmvector[1]);
        break;
    }
    default:
        return;
    }

    for (int32_t t = 0; t < 2; ++t) {
        pred[0][d][t] = mv[0][d][t];
        pred[1][d][t] = two_vectors ? mv[1][d][t] : mv[0][d][t];
    }
}

void write_vector_difference(EncoderState& s, int32_t delta, int32_t f_code)
{
    const int32_t r_size = f_code - 1;
    const int32_t f = 1 << r_size;
    const int32_t low = -16 * f;
    const int32_t high = 16 * f - 1;
    const int32_t range = 32 * f;

    if (delta > high)
        delta -= range;
    else if (delta < low)
        delta += range;
    if (delta < low || delta > high) {
        s.diagnostics.say("invalid motion vector\n");
        // Clamped so that the stream stays decodable.
        delta = std::clamp(delta, low, high);
    }

    const int32_t a = std::abs(delta) + f - 1;
    const int32_t magnitude = a >> r_size;
    const int32_t motion_code = delta < 0 ? -magnitude : magnitude;
    write_motion_code(s, motion_code);
    if (r_size != 0 && motion_code != 0)
        write_bits(s, a & (f - 1), r_size);  // motion_residual
}

void write_dc_difference(EncoderState& s, DcSizeTable table, int32_t difference)
{
    put_dc_difference(s, table, difference);
}

void write_first_coefficient(EncoderState& s, int32_t run, int32_t signed_level)
{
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

void write_address_increment(EncoderState& s, int32_t n)
{
    while (n > max_address_increment) {
        write_vlc(s, macroblock_escape);
        n -= max_address_increment;
    }
    write_vlc(s, address_increment_codes.entry[n]);
}

void write_macroblock_type(EncoderState& s, int32_t picture_coding_type, int32_t macroblock_type)
{
    write_vlc(s, macroblock_type_codes.entry[picture_coding_type][macroblock_type]);
}

void write_motion_code(EncoderState& s, int32_t code)
{
    write_vlc(s, motion_code_codes.entry[std::abs(code)]);
    if (code != 0)
        write_sign(s, code);
}

void write_dual_prime_vector(EncoderState& s, int32_t value)
{
    if (value == 0)
        write_bits(s, 0, 1);
    else
        write_bits(s, value > 0 ? 0b10 : 0b11, 2);
}

void write_coded_block_pattern(EncoderState& s, int32_t pattern)
{
    write_vlc(s, coded_block_pattern_codes.entry[pattern]);
}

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
