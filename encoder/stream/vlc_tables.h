// The variable-length code tables of the macroblock and block layers, built
// at compile time from the codes as the video standard prints them, and the
// lookups the writers and the size counts share.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoder/core/syntax_values.h"
#include "encoder/stream/bit_writer.h"

namespace vlc_tables {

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
inline constexpr auto address_increment_codes = vlc_table<34>({
    "",
    "1",            "011",          "010",          "0011",         "0010",         "0001 1",
    "0001 0",       "0000 111",     "0000 110",     "0000 1011",    "0000 1010",    "0000 1001",
    "0000 1000",    "0000 0111",    "0000 0110",    "0000 0101 11", "0000 0101 10", "0000 0101 01",
    "0000 0101 00", "0000 0100 11", "0000 0100 10", "0000 0100 011", "0000 0100 010", "0000 0100 001",
    "0000 0100 000", "0000 0011 111", "0000 0011 110", "0000 0011 101", "0000 0011 100", "0000 0011 011",
    "0000 0011 010", "0000 0011 001", "0000 0011 000",
});
inline constexpr VlcCode macroblock_escape = vlc("0000 0001 000");
inline constexpr int32_t max_address_increment = 33;

struct TypeCode {
    int32_t macroblock_type;
    std::string_view bits;
};

inline constexpr TypeCode i_picture_types[] = {
    {MB_INTRA, "1"},
    {MB_INTRA | MB_QUANT, "01"},
};
inline constexpr TypeCode p_picture_types[] = {
    {MB_FORWARD | MB_PATTERN, "1"},
    {MB_PATTERN, "01"},
    {MB_FORWARD, "001"},
    {MB_INTRA, "0001 1"},
    {MB_FORWARD | MB_PATTERN | MB_QUANT, "0001 0"},
    {MB_PATTERN | MB_QUANT, "0000 1"},
    {MB_INTRA | MB_QUANT, "0000 01"},
};
inline constexpr TypeCode b_picture_types[] = {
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
inline constexpr MacroblockTypeCodes macroblock_type_codes = build_macroblock_type_codes();

// coded_block_pattern 0..63.
inline constexpr auto coded_block_pattern_codes = vlc_table<64>({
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
inline constexpr auto motion_code_codes = vlc_table<17>({
    "1",            "01",           "001",          "0001",         "0000 11",      "0000 101",
    "0000 100",     "0000 011",     "0000 0101 1",  "0000 0101 0",  "0000 0100 1",  "0000 0100 01",
    "0000 0100 00", "0000 0011 11", "0000 0011 10", "0000 0011 01", "0000 0011 00",
});

// dct_dc_size 0..11.
inline constexpr auto dc_size_luminance_codes = vlc_table<12>({
    "100", "00", "01", "101", "110", "1110", "1111 0", "1111 10", "1111 110", "1111 1110", "1111 1111 0",
    "1111 1111 1",
});
inline constexpr auto dc_size_chrominance_codes = vlc_table<12>({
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
inline constexpr RunLevelCode shared_coefficient_codes[] = {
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
inline constexpr RunLevelCode table_zero_coefficient_codes[] = {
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
inline constexpr RunLevelCode table_one_coefficient_codes[] = {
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

inline constexpr DctCoefficientCodes coefficient_table_zero = build_coefficient_codes(table_zero_coefficient_codes);
inline constexpr DctCoefficientCodes coefficient_table_one = build_coefficient_codes(table_one_coefficient_codes);

inline constexpr VlcCode coefficient_escape = vlc("0000 01");
inline constexpr VlcCode end_of_block_table_zero = vlc("10");
inline constexpr VlcCode end_of_block_table_one = vlc("0110");

inline VlcCode coefficient_code(const DctCoefficientCodes& table, int32_t run, int32_t magnitude)
{
    if (run < 2 && magnitude <= 40)
        return table.short_runs[run][magnitude];
    if (run < 32 && magnitude <= 5)
        return table.long_runs[run - 2][magnitude];
    return {};
}

inline int32_t significant_bits(int32_t magnitude)
{
    return static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(magnitude)));
}

// A code, and the sign bit of VALUE (1 when negative).
inline void write_vlc(EncoderState& s, VlcCode c)
{
    write_bits(s, static_cast<int32_t>(c.code), c.length);
}

inline void write_sign(EncoderState& s, int32_t value)
{
    write_bits(s, value < 0 ? 1 : 0, 1);
}

}  // namespace vlc_tables
