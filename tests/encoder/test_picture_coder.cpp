#include "encoder/picture_coder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "encoder/bit_writer.h"
#include "encoder/encoder_state.h"
#include "tests/support/encoder_geometry.h"
#include "tests/support/stream_capture.h"

namespace {

class PictureCoderTest : public testing::Test {
protected:
    template <typename Write>
    std::string bits_of_call(Write write)
    {
        const std::string before = capture.bits();
        write();
        return capture.bits().substr(before.size());
    }

    EncoderState s;
    StreamCapture capture{s};
};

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
    EXPECT_THROW(write_dc_difference(s, DcSizeTable::luminance, 2048), EncoderFatal);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DC value out of range (2048)\n\n");
}

TEST_F(PictureCoderTest, Mpeg1DcDifferenceBeyondEightBitsIsFatal)
{
    s.is_mpeg1 = 1;
    EXPECT_EQ(bits_of_call([&] { write_dc_difference(s, DcSizeTable::chrominance, -255); }),
              bits_of("11111110 00000000"));
    testing::internal::CaptureStderr();
    EXPECT_THROW(write_dc_difference(s, DcSizeTable::chrominance, -256), EncoderFatal);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DC value out of range (-256)\n\n");
}

// --- DCT coefficients -------------------------------------------------------

TEST_F(PictureCoderTest, RunZeroLevelOneHasThreeForms)
{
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
        EXPECT_THROW(write_coefficient(s, c.run, c.level, 0), EncoderFatal);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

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
    std::vector<int32_t> ends;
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
        if (code.starts_with("000001") && code.size() == 24)
            continue;
        EXPECT_EQ(code.back(), '0');
        codes.push_back(code.substr(0, code.size() - 1));
    }
    return codes;
}

TEST_F(PictureCoderTest, CoefficientTablesArePrefixFreeWithEndOfBlockAndEscape)
{
    for (const int32_t table_one : {0, 1}) {
        const std::vector<std::string> codes = coefficient_codes(s, capture, table_one);
        EXPECT_EQ(codes.size(), 111u) << table_one;
        // Each code followed by its sign bit, then end of block and escape.
        std::vector<std::string> with_signs;
        for (const std::string& c : codes) {
            with_signs.push_back(c + "0");
            with_signs.push_back(c + "1");
        }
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
    EXPECT_EQ(bits_of_call([&] { write_coded_block_pattern(s, 0); }), "000000001");
    EXPECT_EQ(bits_of_call([&] { write_coded_block_pattern(s, 63); }), "001100");
    EXPECT_EQ(bits_of_call([&] { write_coded_block_pattern(s, 1); }), "01011");
    EXPECT_EQ(bits_of_call([&] { write_coded_block_pattern(s, 39); }), "000000010");
}

TEST_F(PictureCoderTest, CodedBlockPatternCodesFormAPrefixCodeMissingOnlyTheAllZeroWord)
{
    std::vector<std::string> codes;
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
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(PictureCoderTest, DifferenceBeyondTheWrapIsReportedAndClamped)
{
    testing::internal::CaptureStderr();
    // 48 wraps to 16, still above 15: sent as 15.
    EXPECT_EQ(bits_of_call([&] { write_vector_difference(s, 48, 1); }), bits_of("0000001101 0"));
    // -100 wraps to -68: sent as -32 with f_code 2.
    EXPECT_EQ(bits_of_call([&] { write_vector_difference(s, -100, 2); }), bits_of("0000001100 1 1"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid motion vector\ninvalid motion vector\n");
}

TEST_F(PictureCoderTest, DualPrimeVectors)
{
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
    EXPECT_EQ(bits_of_call([&] { code_intra_block(s, block, 0); }), "100" + bits_of("011 0") + escaped_last + "10");
    s.alternate_scan = 1;
    // Alternate scan: raster 8 is position 1 (run 0).
    EXPECT_EQ(bits_of_call([&] { code_intra_block(s, block, 0); }),
              "100" + bits_of("11 0") + "000001" + run_bits(61) + field_bits(-2, 12) + "10");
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
    EXPECT_EQ(bits_of_call([&] { code_non_intra_block(s, block); }), bits_of("11  111  10"));
    CoefficientBlock later;
    later[2] = 3;  // zig-zag position 5
    EXPECT_EQ(bits_of_call([&] { code_non_intra_block(s, later); }), bits_of("0000 0000 1001 0 0  10"));
}

// --- Motion vectors -------------------------------------------------------------

class MotionVectors : public PictureCoderTest {
protected:
    MotionVectors() { s.picture_structure = FRAME_PICTURE; }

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
    EXPECT_EQ(bits_of_call([&] { code_motion_vectors(s, mb, 0, 2, 2); }),
              bits_of("001 0 1  11  01 0 1  10"));  // 4; dm -1; 4 >> 1 = 2; dm 1
    s.picture_structure = TOP_FIELD;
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
    EXPECT_EQ(bits_of_call([&] { code_motion_vectors(s, mb, 0, 1, 1); }), bits_of("1 010 011"));
    EXPECT_EQ(s.vector_predictors.vector_predictor[1][0][1], -1);

    mb.motion_type = MC_16X8;
    mb.motion_vertical_field_select[1][0] = 0;
    mb.motion_vectors[1][0][0] = 3;
    mb.motion_vectors[1][0][1] = 3;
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
    set_up_encoder_geometry(s, geometry);
    s.picture_coding_type = picture_coding_type;
    s.frame_pred_frame_dct = 1;
    s.progressive_frame = 1;
    s.bit_rate = 5000000.0;
    s.frame_rate = 25.0;
    s.vbv_buffer_size = 112;
    s.r = 31000000;
    s.avg_act = 400.0;
    s.Xi = s.Xp = s.Xb = 1000;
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
    code_picture(s, s.new_ref_orig[0]);
    const std::string bits = capture.bits();
    const size_t first_slice = bits.find(field_bits(0x101, 32));
    EXPECT_NE(first_slice, std::string::npos);
    return bits.substr(first_slice);
}

class CodePicture : public PictureCoderTest {
protected:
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
    for (int32_t b = 0; b < block_count; ++b)
        bits += (b < 4 ? "100" : "00") + std::string("10");
    return bits;
}

std::string slice_header(int32_t row, int32_t quantiser_scale_code, bool with_extension = false)
{
    return field_bits(0x101 + (with_extension ? (row & 127) : row), 32) +
           (with_extension ? field_bits(row >> 7, 3) : "") + field_bits(quantiser_scale_code, 5) + "0";
}

std::string byte_padding(size_t bit_count)
{
    return std::string((8 - bit_count % 8) % 8, '0');
}

std::string intra_picture_slices(int32_t rows, int32_t columns, int32_t block_count, bool with_extension,
                                 const std::string& after_type = "")
{
    std::string expected;
    for (int32_t row = 0; row < rows; ++row) {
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
        s.vertical_size = vertical_size;
        EXPECT_EQ(coded_slices(s, capture), intra_picture_slices(130, 1, 6, vertical_size > 2800)) << vertical_size;
    }
}

TEST_F(CodePicture, InterlacedFramePicturesSendTheDctTypeOfEveryCodedMacroblock)
{
    configure(EncoderGeometry{.width = 32, .height = 32}, I_TYPE);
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
    const std::string expected = slice_header(0, 1) + "1" + "01" + "000000001" + "01" + bits_of("0010 1 0  10");
    EXPECT_EQ(slice_bits(), expected);
    EXPECT_EQ(s.mb_info[0].coded_block_pattern, 1);
    EXPECT_EQ(s.mb_info[0].macroblock_type, MB_PATTERN);
    EXPECT_EQ(s.block_data[7][0], 3);
}

TEST_F(CodePicture, QuantiserChangesAreSentOnlyWithCodedBlocks)
{
    // A low bit rate makes the target share per macroblock about one bit, so
    // the scale follows the bits spent and differs from the slice's.
    configure(EncoderGeometry{.width = 64, .height = 16}, P_TYPE);
    s.bit_rate = 800.0;
    s.rate_control.R = 0;
    s.r = 31 * 20;
    s.mb_info[2].macroblock_type = MB_INTRA;
    testing::internal::CaptureStderr();  // the VBV model complains about the low rate
    const std::string bits = slice_bits();
    testing::internal::GetCapturedStderr();
    const MacroblockInfo& intra = s.mb_info[2];
    EXPECT_EQ(intra.macroblock_type, MB_INTRA | MB_QUANT);
    for (const size_t k : {0u, 3u}) {
        EXPECT_EQ(s.mb_info[k].macroblock_type, MB_FORWARD) << k;
        EXPECT_NE(s.mb_info[k].mquant, 2) << k;
    }
    EXPECT_EQ(s.mb_info[1].skipped, 1);
    // Slice header with scale 2; first macroblock without quantiser; second
    // skipped; the intra one with 000001 and its own scale.
    const std::string prefix =
        slice_header(0, 1) + "1" + "001" + "1" + "1" + "011" + "000001" + field_bits(intra.mquant / 2, 5);
    EXPECT_EQ(bits.substr(0, prefix.size()), prefix);
}

class BSkipping : public CodePicture {
protected:
    void SetUp() override
    {
        configure(EncoderGeometry{.width = 80, .height = 16}, B_TYPE);
        set_forward_vectors();
    }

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

TEST_F(BSkipping, FieldMotionIsNeverSkippedInFramePictures)
{
    s.frame_pred_frame_dct = 0;
    s.mb_info[2].motion_type = MC_FIELD;
    EXPECT_EQ(skipped(), (std::vector<int32_t>{0, 1, 0, 1, 0}));
}

TEST_F(BSkipping, FieldPicturesSkipOnlyFieldMotionFromTheSameParity)
{
    set_up_encoder_geometry(s, EncoderGeometry{.width = 80, .height = 32, .field_pictures = 1});
    s.picture_structure = BOTTOM_FIELD;
    s.frame_pred_frame_dct = 0;
    set_forward_vectors();
    for (MacroblockInfo& mb : s.mb_info) {
        mb.motion_type = MC_FIELD;
        mb.motion_vertical_field_select[0][0] = 1;
    }
    s.mb_info[2].motion_vertical_field_select[0][0] = 0;
    EXPECT_EQ(skipped(), (std::vector<int32_t>{0, 1, 0, 1, 0}));
}

}  // namespace
