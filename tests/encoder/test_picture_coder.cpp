#include "encoder/picture/picture_coder.h"
#include "encoder/stream/coefficient_writer.h"
#include "encoder/stream/macroblock_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "encoder/stream/bit_writer.h"
#include "encoder/core/encoder_state.h"
#include "encoder/stream/headers.h"
#include "encoder/dsp/quantise.h"
#include "encoder/ratecontrol/rate_control.h"
#include "encoder/picture/block_layout.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/encoder_geometry.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"

namespace {

// Gives each test a fresh encoder state whose output is captured as a string of '0' and '1'
// characters. Derived fixtures add picture settings on top of it.
class PictureCoderTest : public testing::Test {
protected:
    // Returns only the bits that one call appends: the capture holds the whole stream so far, so
    // the part that was there before the call is cut off. That lets a test make many calls on the
    // same state without byte alignment between them.
    template <typename Write>
    std::string bits_of_call(Write write)
    {
        const std::string before = capture.bits();
        write();
        return capture.bits().substr(before.size());
    }

    // Must be declared before capture, which is constructed from it and is destroyed first.
    EncoderState s;
    StreamCapture capture{s};
};

// The run field of an escaped coefficient: always six bits, so run 3 gives 000011.
std::string run_bits(int32_t run)
{
    return field_bits(run, 6);
}

// --- DC differences ---------------------------------------------------------

TEST_F(PictureCoderTest, DcDifferencesUseSizeCodeThenTheValueBits)
{
    struct Case {
        DcSizeTable table;
        int32_t difference;
        const char* expected;
    };
    // The value bits of a positive difference are the number itself; a negative one has 2^size - 1
    // added. So -3 has size 2 and sends -3 + 3 = 0 as 00, and -4 has size 3 and sends -4 + 7 = 3
    // as 011. Difference 0 has size 0 and no value bits. The spaces only group the digits.
    const Case cases[] = {
        {DcSizeTable::luminance, 0, "100"},
        {DcSizeTable::luminance, -1, "00 0"},
        {DcSizeTable::luminance, 1, "00 1"},
        {DcSizeTable::luminance, -3, "01 00"},
        {DcSizeTable::luminance, 255, "1111110 11111111"},
        {DcSizeTable::luminance, -2047, "111111111 00000000000"},
        {DcSizeTable::luminance, 1024, "111111111 10000000000"},
        {DcSizeTable::chrominance, 0, "00"},
        {DcSizeTable::chrominance, 3, "10 11"},
        {DcSizeTable::chrominance, -4, "110 011"},
        {DcSizeTable::chrominance, 2047, "1111111111 11111111111"},
        {DcSizeTable::chrominance, 512, "1111111110 1000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits_of_call([&] { write_dc_difference(s, c.table, c.difference); }), bits_of(c.expected))
            << c.difference;
}

TEST_F(PictureCoderTest, DcDifferenceBeyondElevenBitsIsFatal)
{
    testing::internal::CaptureStderr();
    EXPECT_TRUE(fails_with_message_on_stderr([&] { write_dc_difference(s, DcSizeTable::luminance, 2048); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DC value out of range (2048)\n\n");
}

TEST_F(PictureCoderTest, Mpeg1DcDifferenceBeyondEightBitsIsFatal)
{
    s.is_mpeg1 = 1;
    EXPECT_EQ(bits_of_call([&] { write_dc_difference(s, DcSizeTable::chrominance, -255); }),
              bits_of("11111110 00000000"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(fails_with_message_on_stderr([&] { write_dc_difference(s, DcSizeTable::chrominance, -256); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DC value out of range (-256)\n\n");
}

// --- DCT coefficients -------------------------------------------------------

TEST_F(PictureCoderTest, RunZeroLevelOneHasThreeForms)
{
    // As the first coefficient of a block, run 0 level 1 is a single 1 plus the sign. Elsewhere
    // table zero needs 11 plus the sign, because 10 is its end of block code. Table one has 10
    // plus the sign, its end of block being 0110.
    EXPECT_EQ(bits_of_call([&] { write_first_coefficient(s, 0, -1); }), "11");
    EXPECT_EQ(bits_of_call([&] { write_first_coefficient(s, 0, 1); }), "10");
    EXPECT_EQ(bits_of_call([&] { write_coefficient(s, 0, -1, 0); }), "111");
    EXPECT_EQ(bits_of_call([&] { write_coefficient(s, 0, -1, 1); }), "101");
    // Any other first coefficient uses table zero.
    EXPECT_EQ(bits_of_call([&] { write_first_coefficient(s, 1, 1); }), "0110");
    EXPECT_EQ(bits_of_call([&] { write_first_coefficient(s, 0, 2); }), "01000");
}

TEST_F(PictureCoderTest, CoefficientCodesOfBothTables)
{
    struct Case {
        int32_t run;
        int32_t level;
        int32_t table_one;
        const char* expected;
    };
    // The last bit is the sign, 0 for these positive levels. Several rows are the last entry of
    // their run in the table: 0/40, 1/18, 2/5 and 31/1. The escape test starts one step beyond
    // them.
    const Case cases[] = {
        {1, 1, 0, "011 0"},
        {0, 3, 0, "0010 1 0"},
        {0, 40, 0, "0000 0000 0010 000 0"},
        {1, 18, 0, "0000 0000 0001 0000 0"},
        {31, 1, 0, "0000 0000 0001 1011 0"},
        {2, 5, 0, "0000 0000 1010 0 0"},
        {0, 15, 1, "1111 1111 0"},
        {0, 8, 1, "1111 011 0"},
        {2, 4, 1, "0000 0011 00 0"},
        {31, 1, 1, "0000 0000 0001 1011 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits_of_call([&] { write_coefficient(s, c.run, c.level, c.table_one); }), bits_of(c.expected))
            << c.run << "/" << c.level << " table " << c.table_one;
}

// An escape takes 24 bits: the code 000001, six bits of run and twelve bits of two's complement
// level. For -2047 the level field is 4096 - 2047 = 2049, or 100000000001.
TEST_F(PictureCoderTest, PairsWithoutACodeAreEscaped)
{
    struct Case {
        int32_t run;
        int32_t level;
        std::string expected;
    };
    const Case cases[] = {
        {32, 1, "000001" + run_bits(32) + "000000000001"},
        {0, 41, "000001" + run_bits(0) + "000000101001"},
        {1, 19, "000001" + run_bits(1) + "000000010011"},
        {2, 6, "000001" + run_bits(2) + "000000000110"},
        {63, -1, "000001" + run_bits(63) + "111111111111"},
        {5, -2047, "000001" + run_bits(5) + "100000000001"},
        {0, 2047, "000001" + run_bits(0) + "011111111111"},
    };
    for (const Case& c : cases)
        for (const int32_t table_one : {0, 1})
            EXPECT_EQ(bits_of_call([&] { write_coefficient(s, c.run, c.level, table_one); }), c.expected)
                << c.run << "/" << c.level;
}

TEST_F(PictureCoderTest, Mpeg1EscapesUseEightOrSixteenBitLevels)
{
    // MPEG-1 escapes hold the level in one byte from -127 to 127. Beyond that a marker byte comes
    // first, 00000000 for positive and 10000000 for negative levels, followed by the low eight
    // bits: -255 sends 256 - 255 = 1. The level -128 already needs the long form, since 10000000
    // alone is the marker.
    s.is_mpeg1 = 1;
    EXPECT_EQ(bits_of_call([&] { write_coefficient(s, 3, 200, 0); }), "000001" + run_bits(3) + "00000000" + "11001000");
    EXPECT_EQ(bits_of_call([&] { write_coefficient(s, 3, -128, 0); }),
              "000001" + run_bits(3) + "10000000" + "10000000");
    EXPECT_EQ(bits_of_call([&] { write_coefficient(s, 3, 127, 0); }), "000001" + run_bits(3) + "01111111");
    EXPECT_EQ(bits_of_call([&] { write_coefficient(s, 3, -127, 0); }), "000001" + run_bits(3) + "10000001");
    EXPECT_EQ(bits_of_call([&] { write_coefficient(s, 40, -255, 0); }),
              "000001" + run_bits(40) + "10000000" + "00000001");
}

TEST_F(PictureCoderTest, ImpossibleCoefficientsAreFatal)
{
    struct Case {
        int32_t is_mpeg1;
        int32_t run;
        int32_t level;
        const char* message;
    };
    const Case cases[] = {
        {0, 0, 0, "AC value out of range (run=0, signed_level=0)\n\n"},
        {0, 64, 1, "AC value out of range (run=64, signed_level=1)\n\n"},
        {0, -1, 1, "AC value out of range (run=-1, signed_level=1)\n\n"},
        {0, 0, 2048, "AC value out of range (run=0, signed_level=2048)\n\n"},
        {0, 0, -2048, "AC value out of range (run=0, signed_level=-2048)\n\n"},
        {1, 0, 256, "AC value out of range (run=0, signed_level=256)\n\n"},
    };
    for (const Case& c : cases) {
        s.is_mpeg1 = c.is_mpeg1;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(fails_with_message_on_stderr([&] { write_coefficient(s, c.run, c.level, 0); }));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

// True if no code is the beginning of another, and no code occurs twice. After sorting, the
// strings that begin with some code follow it directly, so comparing neighbours is enough: 1, 01
// and 011 sort to 01, 011, 1, and the first pair fails.
bool prefix_free(const std::vector<std::string>& codes)
{
    std::vector<std::string> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].starts_with(sorted[i - 1]))
            return false;
    return true;
}

// The codes (without sign) of every run/level pair that is not escaped.
std::vector<std::string> coefficient_codes(EncoderState& s, const StreamCapture& capture, int32_t table_one)
{
    // Writes all 32 * 40 = 1280 pairs first and notes where each ends, so the captured bits are
    // fetched once and then cut up. Run 31 and level 40 are the last that have a code anywhere in
    // the tables.
    std::vector<int32_t> ends;
    // Not zero for the second table, since the same state already holds the bits of the first one.
    const int32_t start = bits_written(s);
    for (int32_t run = 0; run < 32; ++run) {
        for (int32_t level = 1; level <= 40; ++level) {
            write_coefficient(s, run, level, table_one);
            ends.push_back(bits_written(s));
        }
    }
    const std::string bits = capture.bits();
    std::vector<std::string> codes;
    int32_t begin = start;
    for (const int32_t end : ends) {
        const std::string code = bits.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
        begin = end;
        // The escape prefix and the full escape length of 6 + 6 + 12 bits mark a pair without a
        // code of its own.
        if (code.starts_with("000001") && code.size() == 24)
            continue;
        // The levels written here are positive, so the last bit is a 0 sign; it is removed to
        // leave the bare code.
        EXPECT_EQ(code.back(), '0');
        codes.push_back(code.substr(0, code.size() - 1));
    }
    return codes;
}

TEST_F(PictureCoderTest, CoefficientTablesArePrefixFreeWithEndOfBlockAndEscape)
{
    for (const int32_t table_one : {0, 1}) {
        const std::vector<std::string> codes = coefficient_codes(s, capture, table_one);
        // Both tables give codes to the same number of run/level pairs and escape the rest.
        EXPECT_EQ(codes.size(), 111u) << table_one;
        // Each code followed by its sign bit, then end of block and escape.
        std::vector<std::string> with_signs;
        for (const std::string& c : codes) {
            with_signs.push_back(c + "0");
            with_signs.push_back(c + "1");
        }
        // End of block competes with the coefficient codes wherever a coefficient may follow, so
        // it has to be part of the prefix check. The short first coefficient form is left out: in
        // table zero its 10 equals end of block, which works only because a coded block does not
        // start with end of block.
        with_signs.push_back(table_one ? "0110" : "10");
        with_signs.push_back("000001");
        EXPECT_TRUE(prefix_free(with_signs)) << table_one;
    }
}

// --- Macroblock layer codes ---------------------------------------------------

TEST_F(PictureCoderTest, AddressIncrements)
{
    struct Case {
        int32_t n;
        std::string expected;
    };
    // Each escape adds 33 to the increment: 34 is one escape and the code for 1, 41 is one escape
    // and the code for 8, and 67 = 33 + 33 + 1 takes two. 33 itself still has a code, so no escape
    // is sent for it.
    const std::string escape = "00000001000";
    const Case cases[] = {
        {1, "1"},
        {2, "011"},
        {7, "00010"},
        {8, "0000111"},
        {15, "00000110"},
        {16, "0000010111"},
        {21, "0000010010"},
        {22, "00000100011"},
        {33, "00000011000"},
        {34, escape + "1"},
        {41, escape + "0000111"},
        {67, escape + escape + "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits_of_call([&] { write_address_increment(s, c.n); }), c.expected) << c.n;
}

TEST_F(PictureCoderTest, AddressIncrementCodesArePrefixFree)
{
    std::vector<std::string> codes;
    for (int32_t n = 1; n <= 33; ++n)
        codes.push_back(bits_of_call([&] { write_address_increment(s, n); }));
    // The escape shares the code space with the 33 increments, as a decoder must tell them apart
    // at the same place.
    codes.push_back("00000001000");
    EXPECT_TRUE(prefix_free(codes));
}

TEST_F(PictureCoderTest, MacroblockTypesOfEachPictureType)
{
    struct Case {
        int32_t picture_type;
        int32_t type;
        const char* expected;
    };
    const Case cases[] = {
        {I_TYPE, MB_INTRA, "1"},
        {I_TYPE, MB_INTRA | MB_QUANT, "01"},
        {P_TYPE, MB_FORWARD | MB_PATTERN, "1"},
        {P_TYPE, MB_PATTERN, "01"},
        {P_TYPE, MB_FORWARD, "001"},
        {P_TYPE, MB_INTRA, "00011"},
        {P_TYPE, MB_FORWARD | MB_PATTERN | MB_QUANT, "00010"},
        {P_TYPE, MB_PATTERN | MB_QUANT, "00001"},
        {P_TYPE, MB_INTRA | MB_QUANT, "000001"},
        {B_TYPE, MB_FORWARD | MB_BACKWARD, "10"},
        {B_TYPE, MB_FORWARD | MB_BACKWARD | MB_PATTERN, "11"},
        {B_TYPE, MB_BACKWARD, "010"},
        {B_TYPE, MB_BACKWARD | MB_PATTERN, "011"},
        {B_TYPE, MB_FORWARD, "0010"},
        {B_TYPE, MB_FORWARD | MB_PATTERN, "0011"},
        {B_TYPE, MB_INTRA, "00011"},
        {B_TYPE, MB_FORWARD | MB_BACKWARD | MB_PATTERN | MB_QUANT, "00010"},
        {B_TYPE, MB_FORWARD | MB_PATTERN | MB_QUANT, "000011"},
        {B_TYPE, MB_BACKWARD | MB_PATTERN | MB_QUANT, "000010"},
        {B_TYPE, MB_INTRA | MB_QUANT, "000001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits_of_call([&] { write_macroblock_type(s, c.picture_type, c.type); }), c.expected)
            << c.picture_type << "/" << c.type;
}

TEST_F(PictureCoderTest, CodedBlockPatterns)
{
    EXPECT_EQ(bits_of_call([&] { write_coded_block_pattern(s, 60); }), "111");
    // Pattern 0 has a code because of the larger chroma formats: there the six bits coded here may
    // all be zero while an extra chroma block is still coded.
    EXPECT_EQ(bits_of_call([&] { write_coded_block_pattern(s, 0); }), "000000001");
    EXPECT_EQ(bits_of_call([&] { write_coded_block_pattern(s, 63); }), "001100");
    EXPECT_EQ(bits_of_call([&] { write_coded_block_pattern(s, 1); }), "01011");
    EXPECT_EQ(bits_of_call([&] { write_coded_block_pattern(s, 39); }), "000000010");
}

TEST_F(PictureCoderTest, CodedBlockPatternCodesFormAPrefixCodeMissingOnlyTheAllZeroWord)
{
    std::vector<std::string> codes;
    // Sum of 2^-length over all codes. The terms are powers of two and add up exactly in a double,
    // so comparing with EXPECT_EQ is sound. A sum of 1 - 1/512 means that just one 9-bit word's
    // worth of code space is left unused.
    double kraft = 0.0;
    for (int32_t p = 0; p < 64; ++p) {
        codes.push_back(bits_of_call([&] { write_coded_block_pattern(s, p); }));
        kraft += 1.0 / static_cast<double>(1 << codes.back().size());
    }
    EXPECT_TRUE(prefix_free(codes));
    EXPECT_EQ(kraft, 1.0 - 1.0 / 512.0);
}

TEST_F(PictureCoderTest, MotionCodesCarryASignExceptZero)
{
    EXPECT_EQ(bits_of_call([&] { write_motion_code(s, 0); }), "1");
    EXPECT_EQ(bits_of_call([&] { write_motion_code(s, 1); }), "010");
    EXPECT_EQ(bits_of_call([&] { write_motion_code(s, -1); }), "011");
    EXPECT_EQ(bits_of_call([&] { write_motion_code(s, 4); }), "0000110");
    EXPECT_EQ(bits_of_call([&] { write_motion_code(s, -16); }), "00000011001");
    // The 33 codes from -16 to 16, signs included, leave 3/256 of the code space unused.
    std::vector<std::string> codes;
    double kraft = 0.0;
    for (int32_t code = -16; code <= 16; ++code) {
        codes.push_back(bits_of_call([&] { write_motion_code(s, code); }));
        kraft += 1.0 / static_cast<double>(1 << codes.back().size());
    }
    EXPECT_TRUE(prefix_free(codes));
    EXPECT_EQ(kraft, 1.0 - 3.0 / 256.0);
}

TEST_F(PictureCoderTest, VectorDifferencesWrapIntoTheFCodeRange)
{
    struct Case {
        int32_t delta;
        int32_t f_code;
        const char* expected;
    };
    // With f = 1 << (f_code - 1) the range is -16f to 16f - 1, and values outside it move by 32f.
    // A nonzero difference d is then split through a = |d| + f - 1 into the motion code a / f and
    // the residual a % f, the latter in f_code - 1 bits. For 3 with f_code 2, a = 4 gives code 2
    // and residual 0. Difference 0 is a single 1 without a residual.
    const Case cases[] = {
        {0, 1, "1"},
        {16, 1, "0000001100 1"},   // wraps to -16
        {-16, 1, "0000001100 1"},
        {15, 1, "0000001101 0"},
        {-17, 1, "0000001101 0"},  // wraps to 15
        {1, 2, "01 0 0"},          // motion_code 1, residual 0
        {2, 2, "01 0 1"},
        {3, 2, "001 0 0"},
        {-3, 2, "001 1 0"},
        {-32, 2, "0000001100 1 1"},
        {0, 3, "1"},
        {-5, 3, "001 1 0 0"},      // a = 8: code 2, residual 0
        {7, 3, "001 0 1 0"},       // a = 10: code 2, residual 2
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(bits_of_call([&] { write_vector_difference(s, c.delta, c.f_code); }), bits_of(c.expected))
            << c.delta << " f_code " << c.f_code;
        // A difference that fits after wrapping is normal and must not be reported.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(PictureCoderTest, DifferenceBeyondTheWrapIsReportedAndClamped)
{
    show_diagnostics_on_stderr(s);
    testing::internal::CaptureStderr();
    // 48 wraps to 16, still above 15: sent as 15.
    EXPECT_EQ(bits_of_call([&] { write_vector_difference(s, 48, 1); }), bits_of("0000001101 0"));
    // -100 wraps to -68: sent as -32 with f_code 2.
    EXPECT_EQ(bits_of_call([&] { write_vector_difference(s, -100, 2); }), bits_of("0000001100 1 1"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid motion vector\ninvalid motion vector\n");
}

TEST_F(PictureCoderTest, DualPrimeVectors)
{
    // The first bit tells whether the component is nonzero, the second is its sign.
    EXPECT_EQ(bits_of_call([&] { write_dual_prime_vector(s, 0); }), "0");
    EXPECT_EQ(bits_of_call([&] { write_dual_prime_vector(s, 1); }), "10");
    EXPECT_EQ(bits_of_call([&] { write_dual_prime_vector(s, -1); }), "11");
}

// --- Blocks -------------------------------------------------------------------

TEST_F(PictureCoderTest, IntraBlockPredictsDcPerComponent)
{
    CoefficientBlock block;
    block[0] = 5;
    s.dc_predictors.dc_predictor[0] = 3;
    s.dc_predictors.dc_predictor[2] = 9;
    // Component 0 sends 5 - 3 = 2 with the luminance sizes, component 2 sends 5 - 9 = -4 with the
    // chrominance sizes. Each call then stores the block's own DC as the predictor of that
    // component alone.
    EXPECT_EQ(bits_of_call([&] { code_intra_block(s, block, 0); }), bits_of("01 10  10"));
    EXPECT_EQ(bits_of_call([&] { code_intra_block(s, block, 2); }), bits_of("110 011  10"));
    EXPECT_EQ(s.dc_predictors.dc_predictor[0], 5);
    EXPECT_EQ(s.dc_predictors.dc_predictor[1], 0);
    EXPECT_EQ(s.dc_predictors.dc_predictor[2], 5);
}

TEST_F(PictureCoderTest, IntraBlockScansAndTableFollowThePicture)
{
    CoefficientBlock block;
    block[8] = 1;    // second row, first column
    block[63] = -2;  // last in both scans
    // Zig-zag: position 2 (run 1), then position 63 (run 60, escaped).
    const std::string escaped_last = "000001" + run_bits(60) + field_bits(-2, 12);
    // The DC difference stays 0 in all three calls, so each starts with 100. The first AC
    // coefficient of an intra block does not use the short first coefficient form; only the
    // non-intra blocks below do.
    EXPECT_EQ(bits_of_call([&] { code_intra_block(s, block, 0); }), "100" + bits_of("011 0") + escaped_last + "10");
    s.alternate_scan = 1;
    // Alternate scan: raster 8 is position 1 (run 0).
    EXPECT_EQ(bits_of_call([&] { code_intra_block(s, block, 0); }),
              "100" + bits_of("11 0") + "000001" + run_bits(61) + field_bits(-2, 12) + "10");
    // Table one changes both the coefficient code and the end of block code; the escape stays as
    // it was.
    s.intra_vlc_format = 1;
    EXPECT_EQ(bits_of_call([&] { code_intra_block(s, block, 0); }),
              "100" + bits_of("10 0") + "000001" + run_bits(61) + field_bits(-2, 12) + "0110");
}

TEST_F(PictureCoderTest, NonIntraBlockUsesTheFirstCoefficientFormAndTableZero)
{
    CoefficientBlock block;
    block[0] = -1;
    block[1] = -1;
    s.intra_vlc_format = 1;  // never used for non-intra blocks
    // The first -1 uses the short form 1 plus sign, the second the ordinary run 0 level 1 code 11
    // plus sign, and then 10 ends the block.
    EXPECT_EQ(bits_of_call([&] { code_non_intra_block(s, block); }), bits_of("11  111  10"));
    CoefficientBlock later;
    later[2] = 3;  // zig-zag position 5
    EXPECT_EQ(bits_of_call([&] { code_non_intra_block(s, later); }), bits_of("0000 0000 1001 0 0  10"));
}

// --- Motion vectors -------------------------------------------------------------

class MotionVectors : public PictureCoderTest {
protected:
    // Frame pictures are the default here, because the picture structure decides whether vertical
    // components are halved.
    MotionVectors() { s.picture_structure = FRAME_PICTURE; }

    // Sets every predictor to the same value. The index order is vector, direction, component,
    // with the horizontal component first.
    void set_predictors(int32_t value)
    {
        for (auto& r : s.vector_predictors.vector_predictor)
            for (auto& d : r)
                for (int32_t& t : d)
                    t = value;
    }

    MacroblockInfo mb;
};

TEST_F(MotionVectors, FrameVectorUpdatesBothPredictors)
{
    mb.motion_type = MC_FRAME;
    mb.motion_vectors[0][1][0] = 3;
    mb.motion_vectors[0][1][1] = -2;
    set_predictors(1);
    // With predictors of 1 the differences are 3 - 1 = 2 and -2 - 1 = -3. A frame macroblock sends
    // one vector, but both predictor rows take it, so that a following macroblock with two vectors
    // predicts from it as well.
    EXPECT_EQ(bits_of_call([&] { code_motion_vectors(s, mb, 1, 1, 1); }), bits_of("0010  00011"));
    const auto& pred = s.vector_predictors.vector_predictor;
    EXPECT_EQ(pred[0][1][0], 3);
    EXPECT_EQ(pred[1][1][0], 3);
    EXPECT_EQ(pred[0][1][1], -2);
    EXPECT_EQ(pred[1][1][1], -2);
    EXPECT_EQ(pred[0][0][0], 1);  // the other direction keeps its predictor
}

TEST_F(MotionVectors, FieldVectorsOfFramePicturesSendHalvedVerticalDifferences)
{
    mb.motion_type = MC_FIELD;
    mb.motion_vertical_field_select[0][0] = 1;
    mb.motion_vertical_field_select[1][0] = 0;
    mb.motion_vectors[0][0][0] = 2;
    mb.motion_vectors[0][0][1] = 5;   // 5 >> 1 = 2
    mb.motion_vectors[1][0][0] = -1;
    mb.motion_vectors[1][0][1] = -3;  // -3 >> 1 = -2
    set_predictors(2);                // 2 >> 1 = 1
    // Per vector: the field select bit, the horizontal difference, the vertical one. First vector:
    // 2 - 2 = 0 and 2 - 1 = 1. Second vector: -1 - 2 = -3 and -2 - 1 = -3. The shift rounds down,
    // so -3 becomes -2 where a division would give -1.
    const std::string expected = "1" + bits_of("1") + bits_of("010") + "0" + bits_of("0001 1") + bits_of("0001 1");
    EXPECT_EQ(bits_of_call([&] { code_motion_vectors(s, mb, 0, 1, 1); }), expected);
    const auto& pred = s.vector_predictors.vector_predictor;
    EXPECT_EQ(pred[0][0][1], 5);  // predictors keep frame units
    EXPECT_EQ(pred[1][0][1], -3);
    EXPECT_EQ(pred[1][0][0], -1);
}

TEST_F(MotionVectors, DualPrimeInterleavesTheDifferentialVector)
{
    mb.motion_type = MC_DMV;
    mb.motion_vectors[0][0][0] = 4;
    mb.motion_vectors[0][0][1] = 4;
    mb.dmvector[0] = -1;
    mb.dmvector[1] = 1;
    // Dual prime sends no field select bits. After each vector component comes its differential,
    // and with f_code 2 the difference 4 gives a = 5: code 2, residual 1.
    EXPECT_EQ(bits_of_call([&] { code_motion_vectors(s, mb, 0, 2, 2); }),
              bits_of("001 0 1  11  01 0 1  10"));  // 4; dm -1; 4 >> 1 = 2; dm 1
    s.picture_structure = TOP_FIELD;
    // The call above left the predictors at 4, which would make the next differences 0.
    set_predictors(0);
    EXPECT_EQ(bits_of_call([&] { code_motion_vectors(s, mb, 0, 2, 2); }),
              bits_of("001 0 1  11  001 0 1  10"));  // field pictures send the full vertical difference
    EXPECT_EQ(s.vector_predictors.vector_predictor[1][0][1], 4);
}

TEST_F(MotionVectors, FieldPicturesSendOneOrTwoSelectedVectors)
{
    s.picture_structure = BOTTOM_FIELD;
    mb.motion_type = MC_FIELD;
    mb.motion_vertical_field_select[0][0] = 1;
    mb.motion_vectors[0][0][0] = 1;
    mb.motion_vectors[0][0][1] = -1;
    // Field motion in a field picture is a single vector with its select bit, and both predictor
    // rows take it.
    EXPECT_EQ(bits_of_call([&] { code_motion_vectors(s, mb, 0, 1, 1); }), bits_of("1 010 011"));
    EXPECT_EQ(s.vector_predictors.vector_predictor[1][0][1], -1);

    mb.motion_type = MC_16X8;
    mb.motion_vertical_field_select[1][0] = 0;
    mb.motion_vectors[1][0][0] = 3;
    mb.motion_vectors[1][0][1] = 3;
    // Clears what the single vector left behind. With 16x8 motion two vectors are sent, each
    // predicted from its own row, and the rows then keep different values.
    set_predictors(0);
    EXPECT_EQ(bits_of_call([&] { code_motion_vectors(s, mb, 0, 1, 1); }),
              bits_of("1 010 011  0 00010 00010"));
    EXPECT_EQ(s.vector_predictors.vector_predictor[1][0][0], 3);
    EXPECT_EQ(s.vector_predictors.vector_predictor[0][0][0], 1);
}

// --- Pictures -------------------------------------------------------------------

// A small picture ready for code_picture. A large r keeps every quantiser
// scale at 2, so no macroblock carries a quantiser change unless a test
// arranges one.
void configure_picture(EncoderState& s, const EncoderGeometry& geometry, int32_t picture_coding_type)
{
    // Must come first: the loop at the end walks over the macroblock array that belongs to this
    // geometry.
    set_up_encoder_geometry(s, geometry);
    s.picture_coding_type = picture_coding_type;
    s.frame_pred_frame_dct = 1;
    s.progressive_frame = 1;
    s.bit_rate = 5000000.0;
    s.frame_rate = 25.0;
    s.vbv_buffer_size = 112;
    s.rate_control.r = 31000000;
    s.rate_control.avg_act = 400.0;
    s.rate_control.Xi = s.rate_control.Xp = s.rate_control.Xb = 1000;
    s.rate_control.R = 400000;
    s.rate_control.Np = 1;
    s.rate_control.Nb = 1;
    for (int i = 0; i < 64; ++i) {
        s.intra_matrix[i] = 16;
        s.non_intra_matrix[i] = 16;
    }
    for (int d = 0; d < 2; ++d)
        for (int t = 0; t < 2; ++t)
            s.f_code[d][t] = picture_coding_type == I_TYPE ? 15 : 1;
    // Type 0 in a P or B picture leaves the macroblock without a prediction direction; in P
    // pictures code_picture then either skips it or sends it as forward prediction with a zero
    // vector.
    const int32_t type = picture_coding_type == I_TYPE ? MB_INTRA : 0;
    for (MacroblockInfo& mb : s.mb_info) {
        mb.macroblock_type = type;
        mb.motion_type = MC_FRAME;
    }
}

// Codes the picture and returns the bits from the first slice on (after the
// picture header and its coding extension).
std::string coded_slices(EncoderState& s, const StreamCapture& capture)
{
    // The bits are searched from the start of the capture, so a second picture coded on the same
    // state would again return the slices from the first one on. Call it once per state.
    code_picture(s, s.new_ref_orig[0]);
    const std::string bits = capture.bits();
    const size_t first_slice = bits.find(field_bits(0x101, 32));
    // The check alone does not stop the helper, but substr then throws out_of_range, so a stream
    // without slices fails either way.
    EXPECT_NE(first_slice, std::string::npos);
    return bits.substr(first_slice);
}

class CodePicture : public PictureCoderTest {
protected:
    // Kept apart from construction so that each test picks its own size and picture type.
    void configure(const EncoderGeometry& geometry, int32_t picture_coding_type)
    {
        configure_picture(s, geometry, picture_coding_type);
    }

    std::string slice_bits() { return coded_slices(s, capture); }
};

// An intra macroblock whose blocks are all zero: address increment 1, type 1,
// then per block DC difference 0 (luma 100, chroma 00) and end of block.
std::string zero_intra_macroblock(int32_t block_count, const std::string& after_type)
{
    std::string bits = "1" + std::string("1") + after_type;
    // Blocks 0 to 3 are luminance, the rest chrominance. With six blocks this gives 2 + 4 * 5 + 2
    // * 4 = 30 bits.
    for (int32_t b = 0; b < block_count; ++b)
        bits += (b < 4 ? "100" : "00") + std::string("10");
    return bits;
}

std::string slice_header(int32_t row, int32_t quantiser_scale_code, bool with_extension = false)
{
    // The last byte of the start code is the row plus 1. With the extension only the low seven
    // bits of the row go there and the rest into three bits after it, so row 129 gives 0x102 and
    // extension 1. The final 0 says that no extra slice information follows.
    return field_bits(0x101 + (with_extension ? (row & 127) : row), 32) +
           (with_extension ? field_bits(row >> 7, 3) : "") + field_bits(quantiser_scale_code, 5) + "0";
}

std::string byte_padding(size_t bit_count)
{
    // The outer modulo makes an aligned position give no padding rather than eight bits: 13 bits
    // need 3, 16 bits need none.
    return std::string((8 - bit_count % 8) % 8, '0');
}

std::string intra_picture_slices(int32_t rows, int32_t columns, int32_t block_count, bool with_extension,
                                 const std::string& after_type = "")
{
    std::string expected;
    for (int32_t row = 0; row < rows; ++row) {
        // Slices start on a byte boundary, so the padding belongs in front of the next header and
        // none follows the last slice. At 45 macroblocks per row a slice has 38 + 45 * 30 = 1388
        // bits and is followed by 4 zeros.
        expected += byte_padding(expected.size());
        expected += slice_header(row, 1, with_extension);
        for (int32_t col = 0; col < columns; ++col)
            expected += zero_intra_macroblock(block_count, after_type);
    }
    return expected;
}

TEST_F(CodePicture, IntraPictureHasOneSlicePerRowAndAddressIncrementOne)
{
    configure(EncoderGeometry{.width = 720, .height = 576}, I_TYPE);
    // 720 / 16 = 45 columns and 576 / 16 = 36 rows. Intra macroblocks report pattern 63 even
    // though all their coefficients are zero, since each block still sends its DC difference.
    EXPECT_EQ(slice_bits(), intra_picture_slices(36, 45, 6, false));
    for (const MacroblockInfo& mb : s.mb_info) {
        EXPECT_EQ(mb.macroblock_type, MB_INTRA);
        EXPECT_EQ(mb.coded_block_pattern, 63);
        EXPECT_EQ(mb.mquant, 2);
        EXPECT_EQ(mb.skipped, 0);
    }
}

TEST(CodePictureSlices, TallPicturesExtendTheSliceVerticalPosition)
{
    for (const int32_t vertical_size : {2800, 2801}) {
        EncoderState s;
        StreamCapture capture(s);
        configure_picture(s, EncoderGeometry{.width = 16, .height = 130 * 16}, I_TYPE);
        // Changed only after the geometry is set, so both runs code the same 130 rows and differ
        // just in the header form. Rows 128 and 129 are the ones whose start code byte begins
        // again with the extension.
        s.vertical_size = vertical_size;
        EXPECT_EQ(coded_slices(s, capture), intra_picture_slices(130, 1, 6, vertical_size > 2800)) << vertical_size;
    }
}

TEST_F(CodePicture, InterlacedFramePicturesSendTheDctTypeOfEveryCodedMacroblock)
{
    configure(EncoderGeometry{.width = 32, .height = 32}, I_TYPE);
    // With this flag at 0 the choice of DCT type is open, so each macroblock sends one bit for it
    // right after its type.
    s.frame_pred_frame_dct = 0;
    for (MacroblockInfo& mb : s.mb_info)
        mb.dct_type = 1;
    EXPECT_EQ(slice_bits(), intra_picture_slices(2, 2, 6, false, "1"));
}

TEST_F(CodePicture, StaticRowOfAPPicture)
{
    configure(EncoderGeometry{.width = 80, .height = 16}, P_TYPE);
    // First macroblock: forward prediction without coded blocks (001) and two
    // zero vector differences; three skipped; the last one with increment 4.
    const std::string expected = slice_header(0, 1) + "1" + "001" + "1" + "1" + "0011" + "001" + "1" + "1";
    EXPECT_EQ(slice_bits(), expected);
    // The first and last macroblocks of a slice must be sent even when they have nothing to say.
    // Those skipped keep type 0.
    const int32_t expected_skipped[] = {0, 1, 1, 1, 0};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(s.mb_info[k].skipped, expected_skipped[k]) << k;
        EXPECT_EQ(s.mb_info[k].macroblock_type, expected_skipped[k] ? 0 : MB_FORWARD) << k;
        EXPECT_EQ(s.mb_info[k].coded_block_pattern, 0) << k;
    }
}

TEST_F(CodePicture, SkippedPMacroblockResetsTheVectorPredictors)
{
    configure(EncoderGeometry{.width = 64, .height = 16}, P_TYPE);
    // Macroblock 1 keeps type 0 and lies inside the slice, so it is skipped. Had the predictor
    // survived it, macroblock 2 would send a horizontal difference of 0 as a single 1.
    for (const size_t k : {0u, 2u}) {
        s.mb_info[k].macroblock_type = MB_FORWARD;
        s.mb_info[k].motion_vectors[0][0][0] = 4;
    }
    // Macroblock 2 sends 4 - 0 again, since skipped macroblock 1 reset the
    // predictor; the last one sends 0 - 4.
    const std::string four_then_zero = "0000110" + std::string("1");
    const std::string expected = slice_header(0, 1) + "1" + "001" + four_then_zero + "011" + "001" + four_then_zero +
                                 "1" + "001" + "0000111" + "1";
    EXPECT_EQ(slice_bits(), expected);
}

TEST_F(CodePicture, Chroma422PatternSendsTheExtraBitsAfterTheSixBitCode)
{
    configure(EncoderGeometry{.width = 16, .height = 16, .chroma_format = 2}, P_TYPE);
    s.block_data[7][0] = 2 * 3;  // level 3 at scale 2 with a flat matrix
    // The pattern has eight bits in 4:2:2, here 00000001. Its upper six form pattern 0, coded as
    // 000000001, and the lower two follow unchanged as 01.
    const std::string expected = slice_header(0, 1) + "1" + "01" + "000000001" + "01" + bits_of("0010 1 0  10");
    EXPECT_EQ(slice_bits(), expected);
    EXPECT_EQ(s.mb_info[0].coded_block_pattern, 1);
    EXPECT_EQ(s.mb_info[0].macroblock_type, MB_PATTERN);
    // code_picture replaces the coefficients by their quantised levels in place; the
    // reconstruction in DecodedStream builds on that.
    EXPECT_EQ(s.block_data[7][0], 3);
}

TEST_F(CodePicture, QuantiserChangesAreSentOnlyWithCodedBlocks)
{
    // A low bit rate makes the target share per macroblock about one bit, so
    // the scale follows the bits spent and differs from the slice's.
    configure(EncoderGeometry{.width = 64, .height = 16}, P_TYPE);
    s.bit_rate = 800.0;
    s.rate_control.R = 0;
    s.rate_control.r = 31 * 20;
    // The only macroblock with coded blocks, and so the only one that can carry a new quantiser
    // scale.
    s.mb_info[2].macroblock_type = MB_INTRA;
    testing::internal::CaptureStderr();  // the VBV model complains about the low rate
    const std::string bits = slice_bits();
    testing::internal::GetCapturedStderr();
    const MacroblockInfo& intra = s.mb_info[2];
    EXPECT_EQ(intra.macroblock_type, MB_INTRA | MB_QUANT);
    for (const size_t k : {0u, 3u}) {
        EXPECT_EQ(s.mb_info[k].macroblock_type, MB_FORWARD) << k;
        // The rate control did choose another scale here, yet the type has no MB_QUANT flag,
        // because without coefficients the scale would have no use.
        EXPECT_NE(s.mb_info[k].mquant, 2) << k;
    }
    EXPECT_EQ(s.mb_info[1].skipped, 1);
    // Slice header with scale 2; first macroblock without quantiser; second
    // skipped; the intra one with 000001 and its own scale.
    const std::string prefix =
        slice_header(0, 1) + "1" + "001" + "1" + "1" + "011" + "000001" + field_bits(intra.mquant / 2, 5);
    // Only the part up to the new scale is compared; the scale itself is taken from the
    // macroblock, as it depends on the rate control.
    EXPECT_EQ(bits.substr(0, prefix.size()), prefix);
}

// A row of five macroblocks in a B picture that share direction and vector, so that the inner
// three can be skipped until a test changes one of them.
class BSkipping : public CodePicture {
protected:
    void SetUp() override
    {
        configure(EncoderGeometry{.width = 80, .height = 16}, B_TYPE);
        set_forward_vectors();
    }

    // Separate from SetUp because the field picture test sets up a new geometry and needs the
    // vectors again.
    void set_forward_vectors()
    {
        for (MacroblockInfo& mb : s.mb_info) {
            mb.macroblock_type = MB_FORWARD;
            mb.motion_vectors[0][0][0] = 2;
            mb.motion_vectors[0][0][1] = 4;
        }
    }

    std::vector<int32_t> skipped()
    {
        // Must run before the flags are read: code_picture decides the skipping while it codes.
        slice_bits();
        std::vector<int32_t> flags;
        for (const MacroblockInfo& mb : s.mb_info)
            flags.push_back(mb.skipped);
        return flags;
    }
};

TEST_F(BSkipping, RepeatedPredictionIsSkipped)
{
    EXPECT_EQ(skipped(), (std::vector<int32_t>{0, 1, 1, 1, 0}));
}

TEST_F(BSkipping, OtherDirectionsOrVectorsAreSent)
{
    for (const size_t k : {1u, 2u, 3u})
        s.mb_info[k].macroblock_type = MB_FORWARD | MB_BACKWARD;
    s.mb_info[3].motion_vectors[0][0][1] = 6;
    // 1: directions differ from macroblock 0; 2: repeats 1; 3: vector differs.
    EXPECT_EQ(skipped(), (std::vector<int32_t>{0, 0, 1, 0, 0}));
}

// Macroblock 2 has the same vector as its neighbours but field motion, which a skipped macroblock
// cannot express. Macroblock 3 is back to frame motion and is skipped again.
TEST_F(BSkipping, FieldMotionIsNeverSkippedInFramePictures)
{
    s.frame_pred_frame_dct = 0;
    s.mb_info[2].motion_type = MC_FIELD;
    EXPECT_EQ(skipped(), (std::vector<int32_t>{0, 1, 0, 1, 0}));
}

TEST_F(BSkipping, FieldPicturesSkipOnlyFieldMotionFromTheSameParity)
{
    // A 32 line frame gives fields of 16 lines, so the picture is again one row of five
    // macroblocks.
    set_up_encoder_geometry(s, EncoderGeometry{.width = 80, .height = 32, .field_pictures = 1});
    s.picture_structure = BOTTOM_FIELD;
    s.frame_pred_frame_dct = 0;
    set_forward_vectors();
    for (MacroblockInfo& mb : s.mb_info) {
        mb.motion_type = MC_FIELD;
        mb.motion_vertical_field_select[0][0] = 1;
    }
    // In a bottom field the same parity is 1. Selecting field 0 forces macroblock 2 to be sent
    // although its vector repeats.
    s.mb_info[2].motion_vertical_field_select[0][0] = 0;
    EXPECT_EQ(skipped(), (std::vector<int32_t>{0, 1, 0, 1, 0}));
}

// --- Streams checked by an independent decoder ----------------------------------
//
// Pictures are coded from hand-made macroblock decisions and coefficient
// blocks. Every reference picture is flat grey, so the prediction of every
// macroblock is 128 whatever its vectors, and the reconstruction is 128 plus
// the inverse-transformed residual; the decoder must produce the same picture.
// The coefficient blocks walk through every code of both coefficient tables
// and through the escapes, the macroblock decisions through the macroblock
// types, motion types, vectors, coded block patterns and skip rules.

struct RunLevel {
    // Number of zero coefficients in scan order before the level.
    int32_t run;
    int32_t level;
};

std::vector<RunLevel> coverage_pairs(bool mpeg1)
{
    std::vector<RunLevel> pairs;
    // Goes beyond the last coded level of each run, so the ordinary codes and the step into the
    // escapes are both included: run 0 has codes up to level 40 and is tried up to 41.
    for (int32_t run = 0; run < 32; ++run)
        for (int32_t level = 1; level <= (run < 2 ? 41 : 6); ++level)
            for (const int32_t sign : {1, -1})
                pairs.push_back({run, sign * level});
    // Runs without any code. They must not exceed 62: an intra block starts at position 1, and 1 +
    // 62 is the last position. A run of 63 would never fit there, and fill_block would stay on
    // that pair for all intra blocks that follow.
    for (int32_t run = 32; run <= 62; run += 3)
        pairs.push_back({run, run % 2 ? 1 : -2});
    // Large levels on both sides of the change from short to long MPEG-1 escapes at 128. MPEG-1
    // cannot send more than 255, so 256 and 500 are left out for it.
    for (const int32_t level : {127, 128, 200, 255, 256, 500})
        if (!mpeg1 || level <= 255)
            for (const int32_t sign : {1, -1})
                pairs.push_back({level % 5, sign * level});
    return pairs;
}

// DC levels whose differences need every dct_dc_size of the precision.
int32_t dc_level(int32_t index, int32_t intra_dc_precision)
{
    // The base values span the 8-bit range and are scaled with the precision. At precision 3 they
    // reach -1024 to 1016, and going from -1024 to 1016 is a difference of 2040, which needs all
    // 11 bits.
    static constexpr int32_t levels[] = {0, 1, -1, 3, -4, 9, -16, 31, -64, 127, -128, 127, -128, 60};
    return levels[index % 14] * (1 << intra_dc_precision);
}

// Flat pictures have no coefficients and stay grey, which lets later pictures predict from them.
// Coverage pictures carry the run/level pairs, so no later picture may predict from them.
enum class Content { flat, coverage };

struct PictureStep {
    int32_t type;
    int32_t structure;
    // Position in display order; it also selects the expected frame, so the two fields of a frame
    // have the same number. The steps themselves are listed in coding order.
    int32_t temporal_reference;
    Content content;
};

// One stream to code and decode. The defaults describe a progressive MPEG-2 stream with a fixed
// quantiser scale; the table below names only what differs, in the order of these members, as
// designated initialisers require.
struct StreamCase {
    const char* name;
    EncoderGeometry geometry;
    std::vector<PictureStep> pictures;
    int32_t is_mpeg1 = 0;
    int32_t interlaced = 0;
    int32_t q_scale_type = 0;
    int32_t intra_vlc_format = 0;
    int32_t alternate_scan = 0;
    int32_t intra_dc_precision = 0;
    bool rate_controlled = false;
};

// ffmpeg's messages without the one its raw video writer gives for MPEG-1
// streams with B pictures, whose pictures carry no timestamps to order by.
std::string decode_errors(const std::string& messages)
{
    std::string kept;
    size_t start = 0;
    while (start < messages.size()) {
        // A last line without a newline ends at the end of the text; start then moves past it and
        // the loop stops.
        const size_t end = std::min(messages.find('\n', start), messages.size());
        const std::string line = messages.substr(start, end - start);
        if (line.find("non monotonically increasing dts to muxer") == std::string::npos)
            kept += line + "\n";
        start = end + 1;
    }
    return kept;
}

// Codes one stream and compares it with ffmpeg's output. The constructor writes the sequence and
// group headers, code is then called once per picture in coding order, and check_against_decoder
// comes last because it ends the sequence.
class DecodedStream {
public:
    explicit DecodedStream(const StreamCase& c) : c_(c), pairs_(coverage_pairs(c.is_mpeg1))
    {
        set_up_encoder_geometry(s_, c.geometry);
        configure_sequence();
        // Copied for its plane sizes only; the samples are replaced by the grey value.
        flat_ = s_.prediction;
        for (int i = 0; i < 3; ++i)
            std::fill(flat_.planes[i].begin(), flat_.planes[i].end(), 128);
        // Needs the bit rate, frame rate and sizes, so it follows configure_sequence.
        rate_init_sequence(s_);
        write_sequence_header(s_);
        // MPEG-1 has no extensions; leaving them out is what marks the stream as MPEG-1 for a
        // decoder.
        if (!s_.is_mpeg1) {
            write_sequence_extension(s_);
            write_sequence_display_extension(s_);
        }
        write_user_data(s_, "decoder check\n");
        int32_t p_frames = 0;
        int32_t b_frames = 0;
        for (const PictureStep& step : c.pictures) {
            if (step.structure == BOTTOM_FIELD)
                continue;
            p_frames += step.type == P_TYPE;
            b_frames += step.type == B_TYPE;
        }
        rate_init_gop(s_, p_frames, b_frames);
        write_gop_header(s_, 0, 1);
    }

    void code(const PictureStep& step)
    {
        s_.picture_coding_type = step.type;
        s_.picture_structure = step.structure;
        s_.temporal_reference = step.temporal_reference;
        for (int d = 0; d < 2; ++d)
            for (int t = 0; t < 2; ++t)
                s_.f_code[d][t] = step.type == I_TYPE || (d == 1 && step.type == P_TYPE) ? 15 : 2;
        // The previous picture left its final types, scales and dequantised blocks here. The
        // random generator and the position in the pair list are not reset, so the next picture
        // goes on with new material.
        std::fill(s_.mb_info.begin(), s_.mb_info.end(), MacroblockInfo{});
        std::fill(s_.block_data.begin(), s_.block_data.end(), CoefficientBlock{});
        decide_macroblocks(step);
        code_picture(s_, s_.new_ref_orig[0]);
        // Has to follow code_picture at once, as it reads the levels and scales which that call
        // stored.
        reconstruct(step.temporal_reference);
    }

    void check_against_decoder()
    {
        write_sequence_end(s_);
        TempDir dir;
        const std::filesystem::path stream = dir.file("check.m2v");
        write_file_bytes(stream, capture_.bytes());
        const PictureLayout layout{s_.horizontal_size, s_.vertical_size, s_.chroma_format};
        const DecodeResult decoded = decode_with_ffmpeg(stream, layout);
        // Without a decoded stream the frame comparison makes no sense, so this and the frame
        // count end the check.
        ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decode_errors(decoded.errors), "");
        ASSERT_EQ(decoded.frames.size(), frames_.size());
        // The decoder delivers frames in display order, which is how frames_ is indexed. Inverse
        // DCTs may differ by rounding, so the match need not be exact: 50 dB allows a mean squared
        // error of about 255 * 255 / 100000 = 0.65.
        for (size_t f = 0; f < frames_.size(); ++f)
            EXPECT_GE(frame_psnr(decoded.frames[f], visible_part(frames_[f], layout)), 50.0) << "frame " << f;
    }

private:
    void configure_sequence()
    {
        s_.is_mpeg1 = c_.is_mpeg1;
        s_.aspect_ratio_information = 1;
        s_.frame_rate_code = 3;
        s_.frame_rate = 25.0;
        s_.bit_rate = c_.rate_controlled ? 300000.0 : 5000000.0;
        s_.vbv_buffer_size = c_.rate_controlled ? 1 : 112;
        s_.profile = c_.geometry.chroma_format == 1 ? 4 : 1;
        s_.level = c_.geometry.chroma_format == 1 ? 8 : 4;
        // Field pictures and interlaced frames both rule out a progressive sequence. The
        // frame_pred_frame_dct flag below follows this value, and so opens up field motion and
        // field DCT for these cases.
        s_.progressive_sequence = c_.interlaced || c_.geometry.field_pictures ? 0 : 1;
        s_.progressive_frame = s_.progressive_sequence;
        s_.top_field_first = s_.progressive_sequence ? 0 : 1;
        s_.video_format = 1;
        s_.color_primaries = s_.transfer_characteristics = s_.matrix_coefficients = 1;
        s_.display_horizontal_size = s_.horizontal_size;
        s_.display_vertical_size = s_.vertical_size;
        s_.intra_dc_precision = c_.intra_dc_precision;
        s_.frame_pred_frame_dct = s_.progressive_sequence;
        s_.q_scale_type = c_.q_scale_type;
        s_.intra_vlc_format = c_.intra_vlc_format;
        s_.alternate_scan = c_.alternate_scan;
        // A fixed scale (2, or 1 with the non-linear table) unless the rate
        // control is to choose: then levels follow the coefficients less
        // closely, but macroblocks carry quantiser changes.
        if (!c_.rate_controlled) {
            s_.r = 31000000;
            s_.d0i = s_.d0p = s_.d0b = 1;
        }
        for (int i = 0; i < 64; ++i) {
            // The uneven weights run from 8 to 57 and jump between neighbours (8, 45, 32, ...), so
            // a matrix sent in the wrong order would change the result. The flat 16 keeps the
            // relation between coefficient and level simple.
            s_.intra_matrix[i] = static_cast<uint8_t>(c_.rate_controlled ? 8 + (i * 37) % 50 : 16);
            s_.non_intra_matrix[i] = 16;
        }
        // A flat intra matrix is not the default of the standard and has to be sent. The flat
        // non-intra matrix is the default; the rate-controlled cases send it anyway, which
        // exercises that path.
        s_.load_intra_quantiser_matrix = 1;
        s_.load_non_intra_quantiser_matrix = c_.rate_controlled ? 1 : 0;
        // Busy and flat macroblocks for the activity measure.
        uint8_t* y = s_.new_ref_orig[0];
        for (size_t i = 0; i < s_.new_ref_orig.planes[0].size(); ++i)
            y[i] = static_cast<uint8_t>((i / 16) % 3 == 0 ? random_() % 256 : 90);
    }

    // Coefficient x that the quantiser turns into level L at the fixed scale.
    int32_t coefficient_for(int32_t level) const { return c_.q_scale_type ? level : 2 * level; }

    // The next pairs in scan order. A level beyond the table (an escape) gets
    // a block of its own with DC 0: decoders' inverse DCTs need not be exact
    // for blocks whose samples lie far outside the sample range.
    void fill_block(CoefficientBlock& block, bool intra)
    {
        // Has to be the scan that the coder uses, or the runs placed here would come out as other
        // runs.
        const uint8_t* scan = s_.alternate_scan ? alternate_scan_order : zigzag_scan;
        const bool escaped_level = std::abs(pairs_[next_pair_].level) > 40;
        if (intra && !escaped_level)
            block[0] = static_cast<int16_t>((8 >> s_.intra_dc_precision) *
                                            dc_level(dc_index_++, s_.intra_dc_precision));
        int32_t position = intra ? 1 : 0;
        // Places pairs until the next one no longer fits. The first intra block takes 63 pairs of
        // run 0 and fills positions 1 to 63. The pair that does not fit stays current and opens
        // the next block, so none is lost.
        while (position + pairs_[next_pair_].run <= 63) {
            const RunLevel pair = pairs_[next_pair_];
            // A large level met in a block that already has coefficients waits for the next block,
            // where it comes first and stays alone.
            if (std::abs(pair.level) > 40 && position > (intra ? 1 : 0))
                break;
            next_pair_ = (next_pair_ + 1) % pairs_.size();
            position += pair.run;
            block[scan[position]] = static_cast<int16_t>(coefficient_for(pair.level));
            if (++position > 63 || escaped_level)
                break;
        }
    }

    // A vector component that keeps the prediction inside the reference:
    // the macroblock is at INDEX of COUNT steps of STEP half samples.
    int32_t inside_vector(int32_t index, int32_t count, int32_t step, int32_t limit, bool even)
    {
        // The range always contains 0, so the modulo below is at least 1. In the first of 6
        // columns with limit 8 it is 0 to 8, in the last one -8 to 0.
        const int32_t low = std::max(-limit, -step * index);
        const int32_t high = std::min(limit, step * (count - 1 - index));
        const int32_t v = low + static_cast<int32_t>(random_() % static_cast<uint32_t>(high - low + 1));
        // Clearing the lowest bit rounds down, also for negative values: -3 becomes -4. As both
        // possible lower bounds are even, the result stays in range.
        return even ? v & ~1 : v;
    }

    // Macroblocks with a neighbour on all four sides. A picture of only two rows has none, so dual
    // prime needs cases with at least three rows per picture.
    bool interior(size_t k) const
    {
        const int32_t col = static_cast<int32_t>(k % static_cast<size_t>(s_.mb_width));
        const int32_t row = static_cast<int32_t>(k / static_cast<size_t>(s_.mb_width));
        return col > 0 && col < s_.mb_width - 1 && row > 0 && row < s_.picture_mb_height - 1;
    }

    // Field vectors of frame pictures are kept in frame units, so they are
    // even. Dual prime vectors stay small: the vectors derived from them
    // reach a little further.
    void set_vectors(MacroblockInfo& mb, size_t k, int32_t direction)
    {
        const int32_t col = static_cast<int32_t>(k % static_cast<size_t>(s_.mb_width));
        const int32_t row = static_cast<int32_t>(k / static_cast<size_t>(s_.mb_width));
        const bool even_vertical = s_.picture_structure == FRAME_PICTURE && mb.motion_type != MC_FRAME;
        const int32_t limit = mb.motion_type == MC_DMV ? 2 : 8;
        for (int32_t r = 0; r < 2; ++r) {
            mb.motion_vectors[r][direction][0] = inside_vector(col, s_.mb_width, 32, limit, false);
            mb.motion_vectors[r][direction][1] = inside_vector(row, s_.picture_mb_height, 32, limit, even_vertical);
            // Random parity is fine for coded macroblocks, as both fields of the reference are
            // grey.
            mb.motion_vertical_field_select[r][direction] = static_cast<int32_t>(random_() % 2);
        }
        mb.dmvector[0] = static_cast<int32_t>(random_() % 3) - 1;
        mb.dmvector[1] = static_cast<int32_t>(random_() % 3) - 1;
    }

    int32_t random_motion_type(int32_t type, size_t k)
    {
        if (s_.frame_pred_frame_dct)
            return MC_FRAME;
        // Relies on 1 and 2 being valid motion types in both frame and field pictures, with 3 as
        // dual prime. MPEG-2 allows dual prime only in P pictures without B pictures between them
        // and their reference; the streams below with B pictures have flat P pictures, which do
        // not come here.
        const bool dual_prime_allowed = type == P_TYPE && interior(k);
        return static_cast<int32_t>(random_() % (dual_prime_allowed ? 3 : 2)) + 1;
    }

    // A macroblock predicted without motion: zero vector from the same
    // parity, as motion estimation leaves it.
    void no_motion(MacroblockInfo& mb) const
    {
        mb.macroblock_type = 0;
        mb.motion_type = s_.picture_structure == FRAME_PICTURE ? MC_FRAME : MC_FIELD;
        mb.motion_vertical_field_select[0][0] = s_.picture_structure == BOTTOM_FIELD ? 1 : 0;
    }

    void decide_macroblocks(const PictureStep& step)
    {
        const size_t count = s_.mb_info.size();
        for (size_t k = 0; k < count; ++k) {
            MacroblockInfo& mb = s_.mb_info[k];
            // Macroblocks 1 to 39 of the first row in the wide pictures. If they are skipped, the
            // next one sent has an address increment above 33 and needs the escape.
            const bool in_static_run = s_.mb_width > 40 && k >= 1 && k < 40;
            mb.dct_type = s_.frame_pred_frame_dct ? 0 : static_cast<int32_t>(random_() % 2);
            if (step.type == I_TYPE) {
                mb.macroblock_type = MB_INTRA;
            } else if (step.content == Content::flat) {
                // In the second field of a coverage frame, prediction from the same parity also
                // avoids the first field, which is no longer grey.
                no_motion(mb);
                if (s_.picture_structure == BOTTOM_FIELD && step.temporal_reference == 0) {
                    // Second field of the first frame: only the first field exists.
                    mb.macroblock_type = MB_FORWARD;
                    mb.motion_vertical_field_select[0][0] = 0;
                }
            } else if (in_static_run) {
                // A long run of static macroblocks: skipped in P pictures,
                // repeated predictions in B pictures.
                if (step.type == P_TYPE)
                    no_motion(mb);
                else
                    repeat_previous_prediction(k, step.type);
                // Leaves out the coefficients: a coded block would force the macroblock to be sent
                // and break the run.
                continue;
            } else {
                decide_coded_macroblock(mb, k, step.type);
            }
            if (step.content == Content::coverage)
                for (int32_t b = 0; b < s_.block_count; ++b)
                    if (mb.macroblock_type & MB_INTRA || random_() % 2)
                        fill_block(block_data(k, b), (mb.macroblock_type & MB_INTRA) != 0);
        }
    }

    // The first macroblock of the run gets a prediction a skipped macroblock
    // can repeat (frame motion, or field motion from the same parity); the
    // others copy it.
    void repeat_previous_prediction(size_t k, int32_t type)
    {
        MacroblockInfo& mb = s_.mb_info[k];
        if (k >= 2) {
            mb = s_.mb_info[k - 1];
            return;
        }
        decide_coded_macroblock(mb, k, type);
        // A skipped macroblock repeats a prediction, and an intra macroblock has none to repeat.
        if (mb.macroblock_type & MB_INTRA)
            mb.macroblock_type = MB_FORWARD;
        mb.motion_type = s_.picture_structure == FRAME_PICTURE ? MC_FRAME : MC_FIELD;
        // Drawn again because the motion type may have changed since decide_coded_macroblock. The
        // parity is set afterwards, as this call fills it at random.
        set_vectors(mb, k, 0);
        set_vectors(mb, k, 1);
        const int32_t parity = s_.picture_structure == BOTTOM_FIELD ? 1 : 0;
        mb.motion_vertical_field_select[0][0] = mb.motion_vertical_field_select[0][1] = parity;
    }

    void decide_coded_macroblock(MacroblockInfo& mb, size_t k, int32_t type)
    {
        const uint32_t choice = random_() % 10;
        // One macroblock in ten is intra. In P pictures two in ten have no motion and the others
        // go forward; in B pictures the remaining nine values split evenly into backward, forward
        // and both.
        if (choice == 0) {
            mb.macroblock_type = MB_INTRA;
            return;
        }
        if (type == P_TYPE && choice <= 2) {
            no_motion(mb);
            return;
        }
        mb.motion_type = random_motion_type(type, k);
        if (type == P_TYPE)
            mb.macroblock_type = MB_FORWARD;
        else
            mb.macroblock_type = choice <= 3 ? MB_BACKWARD : choice <= 6 ? MB_FORWARD : MB_FORWARD | MB_BACKWARD;
        for (int32_t direction = 0; direction < 2; ++direction)
            set_vectors(mb, k, direction);
    }

    CoefficientBlock& block_data(size_t k, int32_t b)
    {
        // Blocks are stored macroblock by macroblock, block_count entries each, with luminance
        // first.
        return s_.block_data[k * static_cast<size_t>(s_.block_count) + static_cast<size_t>(b)];
    }

    void reconstruct(int32_t frame)
    {
        // Pictures arrive in coding order, so a P picture at position 3 first creates blank frames
        // for positions 1 and 2. The second field of a frame finds its frame present and is added
        // to it.
        while (frames_.size() <= static_cast<size_t>(frame)) {
            FrameStore blank;
            for (int i = 0; i < 3; ++i)
                blank.planes[i].assign(flat_.planes[i].size(), 0);
            frames_.push_back(std::move(blank));
        }
        for (size_t k = 0; k < s_.mb_info.size(); ++k) {
            const MacroblockInfo& mb = s_.mb_info[k];
            for (int32_t b = 0; b < s_.block_count; ++b) {
                CoefficientBlock& block = block_data(k, b);
                // Uses the type and scale left by code_picture, not those chosen beforehand.
                // Dequantising in place destroys the levels, which is fine as the next picture
                // clears the blocks.
                if (mb.macroblock_type & MB_INTRA)
                    dequantise_intra_block(block.value, block.value, s_.intra_dc_precision, s_.intra_matrix, mb.mquant,
                                           s_.is_mpeg1);
                else
                    dequantise_non_intra_block(block.value, block.value, s_.non_intra_matrix, mb.mquant, s_.is_mpeg1);
            }
        }
        inverse_transform_picture(s_, flat_, frames_[static_cast<size_t>(frame)], s_.mb_info, s_.block_data);
    }

    PlanarFrame visible_part(const FrameStore& store, const PictureLayout& layout) const
    {
        // Copies row by row, since the stored planes may be wider and taller than the picture:
        // their pitch is the frame width of the encoder, not that of the layout.
        PlanarFrame frame;
        for (int c = 0; c < 3; ++c) {
            const int32_t width = c == 0 ? layout.width : layout.chroma_width();
            const int32_t height = c == 0 ? layout.height : layout.chroma_height();
            const int32_t pitch = c == 0 ? s_.frame_width : s_.chroma_frame_width;
            for (int32_t y = 0; y < height; ++y)
                frame.planes[c].insert(frame.planes[c].end(), store[c] + y * pitch, store[c] + y * pitch + width);
        }
        return frame;
    }

    // Held by reference, so the stream case must outlive this object.
    const StreamCase& c_;
    EncoderState s_;
    StreamCapture capture_{s_};
    FrameStore flat_;
    std::vector<FrameStore> frames_;
    // The fixed seed makes each stream repeatable, and plain modulo instead of the library
    // distributions keeps it the same across standard libraries. All decisions share this
    // generator, so one added draw changes everything after it.
    std::mt19937 random_{12345};
    std::vector<RunLevel> pairs_;
    // Runs on across blocks and pictures, and starts again when all pairs have been used.
    size_t next_pair_ = 0;
    int32_t dc_index_ = 0;
};

class IndependentDecoder : public testing::TestWithParam<StreamCase> {};

TEST_P(IndependentDecoder, DecodesToTheEncodersReconstruction)
{
    testing::internal::CaptureStderr();  // VBV reports of the low-rate cases
    // Built after the capture starts, because rate control is set up and headers are written in
    // the constructor.
    DecodedStream stream(GetParam());
    for (const PictureStep& step : GetParam().pictures)
        stream.code(step);
    testing::internal::GetCapturedStderr();
    stream.check_against_decoder();
}

// Used only in streams of a single picture, as its content is not grey. Streams that continue
// begin with the flat one below.
constexpr PictureStep i_frame{I_TYPE, FRAME_PICTURE, 0, Content::coverage};
constexpr PictureStep flat_i_frame{I_TYPE, FRAME_PICTURE, 0, Content::flat};

// Names become part of the test names, so they must be unique and use only letters, digits and
// underscores. The width of 16 * 42 gives 42 macroblocks per row, enough for the long static run.
// References stay flat and are listed before the B pictures that use them, and fields come in
// pairs, top first.
const StreamCase decoded_streams[] = {
    {.name = "intra", .geometry = {.width = 96, .height = 64}, .pictures = {i_frame}},
    {.name = "intra_vlc_alternate_scan",
     .geometry = {.width = 96, .height = 64},
     .pictures = {i_frame},
     .intra_vlc_format = 1,
     .alternate_scan = 1},
    {.name = "non_linear_scale_11_bit_dc",
     .geometry = {.width = 96, .height = 64},
     .pictures = {i_frame},
     .q_scale_type = 1,
     .intra_dc_precision = 3},
    {.name = "chroma_422",
     .geometry = {.width = 96, .height = 64, .chroma_format = 2},
     .pictures = {i_frame},
     .intra_dc_precision = 1},
    {.name = "chroma_444",
     .geometry = {.width = 96, .height = 64, .chroma_format = 3},
     .pictures = {i_frame},
     .intra_vlc_format = 1,
     .intra_dc_precision = 2},
    {.name = "mpeg1", .geometry = {.width = 96, .height = 64}, .pictures = {i_frame}, .is_mpeg1 = 1},
    {.name = "interlaced_dct_types", .geometry = {.width = 96, .height = 64}, .pictures = {i_frame}, .interlaced = 1},
    {.name = "rate_controlled_intra",
     .geometry = {.width = 96, .height = 64},
     .pictures = {i_frame},
     .rate_controlled = true},
    {.name = "rate_controlled_p_pictures",
     .geometry = {.width = 96, .height = 64},
     .pictures = {flat_i_frame, {P_TYPE, FRAME_PICTURE, 1, Content::coverage}},
     .rate_controlled = true},
    {.name = "p_pictures",
     .geometry = {.width = 16 * 42, .height = 32},
     .pictures = {flat_i_frame, {P_TYPE, FRAME_PICTURE, 1, Content::coverage}}},
    {.name = "p_pictures_422",
     .geometry = {.width = 16 * 42, .height = 32, .chroma_format = 2},
     .pictures = {flat_i_frame, {P_TYPE, FRAME_PICTURE, 1, Content::coverage}},
     .alternate_scan = 1},
    {.name = "p_interlaced_frames",
     .geometry = {.width = 16 * 42, .height = 96},
     .pictures = {flat_i_frame, {P_TYPE, FRAME_PICTURE, 1, Content::coverage}},
     .interlaced = 1},
    {.name = "p_field_pictures",
     .geometry = {.width = 16 * 42, .height = 128, .field_pictures = 1},
     .pictures = {{I_TYPE, TOP_FIELD, 0, Content::flat},
                  {P_TYPE, BOTTOM_FIELD, 0, Content::flat},
                  {P_TYPE, TOP_FIELD, 1, Content::coverage},
                  {P_TYPE, BOTTOM_FIELD, 1, Content::flat}}},
    {.name = "b_pictures",
     .geometry = {.width = 16 * 42, .height = 32},
     .pictures = {flat_i_frame,
                  {P_TYPE, FRAME_PICTURE, 3, Content::flat},
                  {B_TYPE, FRAME_PICTURE, 1, Content::coverage},
                  {B_TYPE, FRAME_PICTURE, 2, Content::coverage}}},
    {.name = "b_interlaced_frames",
     .geometry = {.width = 16 * 42, .height = 32},
     .pictures = {flat_i_frame,
                  {P_TYPE, FRAME_PICTURE, 2, Content::flat},
                  {B_TYPE, FRAME_PICTURE, 1, Content::coverage}},
     .interlaced = 1},
    {.name = "b_field_pictures",
     .geometry = {.width = 16 * 42, .height = 64, .field_pictures = 1},
     .pictures = {{I_TYPE, TOP_FIELD, 0, Content::flat},
                  {P_TYPE, BOTTOM_FIELD, 0, Content::flat},
                  {P_TYPE, TOP_FIELD, 2, Content::flat},
                  {P_TYPE, BOTTOM_FIELD, 2, Content::flat},
                  {B_TYPE, TOP_FIELD, 1, Content::coverage},
                  {B_TYPE, BOTTOM_FIELD, 1, Content::coverage}}},
    {.name = "mpeg1_p_pictures",
     .geometry = {.width = 16 * 42, .height = 32},
     .pictures = {flat_i_frame, {P_TYPE, FRAME_PICTURE, 1, Content::coverage}},
     .is_mpeg1 = 1},
    {.name = "mpeg1_b_pictures",
     .geometry = {.width = 16 * 42, .height = 32},
     .pictures = {flat_i_frame,
                  {P_TYPE, FRAME_PICTURE, 2, Content::flat},
                  {B_TYPE, FRAME_PICTURE, 1, Content::coverage}},
     .is_mpeg1 = 1},
};

INSTANTIATE_TEST_SUITE_P(Streams, IndependentDecoder, testing::ValuesIn(decoded_streams),
                         [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
