/*
 * Checks the stream header writers by comparing their output, bit for bit, with strings assembled
 * field by field. A fixture fills an encoder state for a 720 x 576 picture at 25 Hz and attaches a
 * capture to it; a test changes a few fields, calls one or more writers and reads back what was
 * collected. The capture accumulates across calls, so expected strings also include the zero bits
 * that pad one header up to the next start code. A derived fixture first writes a known number of
 * bits and strips them before comparing.
 */
#include "encoder/stream/headers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "encoder/stream/bit_writer.h"
#include "encoder/core/encoder_state.h"
#include "tests/support/stream_capture.h"

namespace {

// Codes are given as 0x1xx, so the 32-bit field supplies the 00 00 01 prefix as well: 0x1B3
// becomes 00 00 01 B3.
std::string start_code_bits(int32_t code)
{
    return field_bits(code, 32);
}

class Headers : public testing::Test {
protected:
    Headers()
    {
        s.horizontal_size = 720;
        s.vertical_size = 576;
        s.aspect_ratio_information = 2;
        s.frame_rate_code = 3;
        s.frame_rate = 25.0;
        s.bit_rate = 5000000.0;
        s.vbv_buffer_size = 112;
        s.profile = 4;
        s.level = 8;
        s.progressive_sequence = 1;
        s.chroma_format = 1;
        s.video_format = 1;
        s.color_primaries = 5;
        s.transfer_characteristics = 5;
        s.matrix_coefficients = 5;
        s.display_horizontal_size = 720;
        s.display_vertical_size = 576;
        s.picture_structure = FRAME_PICTURE;
    }

    EncoderState s;
    // Must follow s, which its initializer uses. Members are destroyed in reverse order, so the
    // state outlives the capture.
    StreamCapture capture{s};
};

TEST_F(Headers, SequenceHeaderFieldsWithDefaultMatrices)
{
    write_sequence_header(s);
    // 5000000 / 400 = 12500. The 1 after the rate is the marker bit, and the last two zeros are
    // the matrix load flags, so no matrix data follows.
    const std::string expected = start_code_bits(0x1B3) + field_bits(720, 12) + field_bits(576, 12) +
                                 field_bits(2, 4) + field_bits(3, 4) + field_bits(12500, 18) + "1" +
                                 field_bits(112, 10) + "0" + "0" + "0";
    EXPECT_EQ(capture.bits(), expected);
}

TEST_F(Headers, BitRateIsRoundedUpToUnitsOf400)
{
    struct Case {
        double bit_rate;
        int32_t value;
        int32_t extension;
    };
    // 5000001 / 400 = 12500.0025 goes up to 12501. The last rate is 2^18 + 5 units: the low 18
    // bits keep 5 and the extension takes the 1 above them.
    for (const Case& c : {Case{5000000.0, 12500, 0}, Case{5000001.0, 12501, 0},
                          Case{400.0 * ((1 << 18) + 5), 5, 1}}) {
        // A fresh state and capture per case puts the sequence header at bit 0, which the fixed
        // offsets below rely on.
        EncoderState t;
        StreamCapture out(t);
        t.bit_rate = c.bit_rate;
        write_sequence_header(t);
        write_sequence_extension(t);
        const std::string bits = out.bits();
        EXPECT_EQ(bits.substr(32 + 32, 18), field_bits(c.value, 18)) << c.bit_rate;
        // The sequence header without matrices has 96 bits; bit_rate_extension
        // follows 51 bits of the extension.
        EXPECT_EQ(bits.substr(96 + 51, 12), field_bits(c.extension, 12)) << c.bit_rate;
    }
}

TEST_F(Headers, LoadedMatricesAreWrittenInZigzagOrder)
{
    for (int i = 0; i < 64; ++i) {
        // Each value encodes its raster index, so a byte read from the stream tells where it came
        // from: raster 8 holds 9 here and 108 in the other matrix.
        s.intra_matrix[i] = static_cast<uint8_t>(i + 1);
        s.non_intra_matrix[i] = static_cast<uint8_t>(100 + i);
    }
    s.load_intra_quantiser_matrix = 1;
    s.load_non_intra_quantiser_matrix = 1;
    write_sequence_header(s);
    const std::vector<uint8_t> bytes = capture.bytes();
    ASSERT_EQ(bytes.size(), 12u + 64u + 64u);
    // After the flag bit each matrix byte is shifted by one bit: reassemble.
    const std::string bits = capture.bits();
    auto matrix_value = [&](size_t first_bit, int i) {
        return std::stoi(bits.substr(first_bit + 8 * i, 8), nullptr, 2);
    };
    // 95 bits precede the first matrix, the last one being its load flag. The second flag lies
    // between the matrices, at bit 95 + 512 = 607.
    const size_t intra_start = 32 + 12 + 12 + 4 + 4 + 18 + 1 + 10 + 1 + 1;
    // Raster positions of the first scan positions: (0,0) (0,1) (1,0) (2,0) (1,1) (0,2) and the last (7,7).
    EXPECT_EQ(matrix_value(intra_start, 0), 1);
    EXPECT_EQ(matrix_value(intra_start, 1), 2);
    EXPECT_EQ(matrix_value(intra_start, 2), 9);
    EXPECT_EQ(matrix_value(intra_start, 3), 17);
    EXPECT_EQ(matrix_value(intra_start, 4), 10);
    EXPECT_EQ(matrix_value(intra_start, 5), 3);
    EXPECT_EQ(matrix_value(intra_start, 63), 64);
    const size_t non_intra_start = intra_start + 64 * 8 + 1;
    EXPECT_EQ(bits[non_intra_start - 1], '1');
    EXPECT_EQ(matrix_value(non_intra_start, 2), 108);
    EXPECT_EQ(matrix_value(non_intra_start, 63), 163);
}

TEST_F(Headers, SequenceExtensionWritesLowDelayZero)
{
    s.low_delay = 1;
    // 3079 >> 10 = 3 goes into the 8-bit extension field; the low 10 bits belong to the sequence
    // header.
    s.vbv_buffer_size = 1024 * 3 + 7;
    write_sequence_extension(s);
    const std::string expected = start_code_bits(0x1B5) + "0001" + field_bits(0x48, 8) + "1" + "01" + "00" + "00" +
                                 field_bits(0, 12) + "1" + field_bits(3, 8) + "0" + "00" + "00000";
    EXPECT_EQ(capture.bits(), expected);
}

TEST_F(Headers, SizeExtensionsCarryTheHighBits)
{
    // 4816 = 1 * 4096 + 720 and 8768 = 2 * 4096 + 576. The header keeps the low 12 bits; the
    // extension carries 1 and 2 in two bits each, hence 01 and 10.
    s.horizontal_size = 4096 + 720;
    s.vertical_size = 2 * 4096 + 576;
    write_sequence_header(s);
    write_sequence_extension(s);
    const std::string bits = capture.bits();
    EXPECT_EQ(bits.substr(32, 12), field_bits(720, 12));
    EXPECT_EQ(bits.substr(44, 12), field_bits(576, 12));
    EXPECT_EQ(bits.substr(96 + 32 + 4 + 8 + 1 + 2, 4), "0110");
}

TEST_F(Headers, SequenceDisplayExtension)
{
    write_sequence_display_extension(s);
    const std::string expected = start_code_bits(0x1B5) + "0010" + "001" + "1" + field_bits(5, 8) +
                                 field_bits(5, 8) + field_bits(5, 8) + field_bits(720, 14) + "1" +
                                 field_bits(576, 14);
    EXPECT_EQ(capture.bits(), expected);
}

TEST_F(Headers, UserDataCarriesEveryByteOfTheTextIncludingTheLineEnd)
{
    write_user_data(s, "A\n");
    EXPECT_THAT(capture.bytes(), testing::ElementsAre(0x00, 0x00, 0x01, 0xB2, 'A', '\n'));
}

TEST_F(Headers, EveryHeaderStartsOnAByteBoundary)
{
    // Three bits leave the stream unaligned, so five zeros must come before the start code.
    write_bits(s, 0b101, 3);
    write_user_data(s, "");
    EXPECT_EQ(capture.bits(), "10100000" + start_code_bits(0x1B2));
}

TEST_F(Headers, TimeCodes)
{
    struct Case {
        double frame_rate;
        int32_t n;
        int32_t expected;
    };
    // Hours start at bit 19, minutes at 13, seconds at 6 and pictures at 0, with a marker at bit
    // 12. 25 * 61 + 3 frames are 1 minute, 1 second and 3 pictures.
    const Case cases[] = {
        {25.0, 0, 0x1000},
        {25.0, 90000, (1 << 19) + (1 << 12)},
        {25.0, 25 * 61 + 3, (1 << 13) + (1 << 12) + (1 << 6) + 3},
        {25.0, 25 * 86400 + 24, (1 << 12) + 24},                  // hours wrap at 24
        {30000.0 / 1001.0, 30 * 3600 * 2 + 29, (2 << 19) + (1 << 12) + 29},  // 29.97 Hz counts 30 per second
        {24000.0 / 1001.0, 24 * 59, (1 << 12) + (59 << 6)},
    };
    for (const Case& c : cases) {
        s.frame_rate = c.frame_rate;
        EXPECT_EQ(time_code_of_frame(s, c.n), c.expected) << c.n;
    }
}

TEST_F(Headers, GopHeaderUsesStartTimecodePlusFrame)
{
    // 1500 frames at 25 Hz are one minute. The first header takes 32 + 25 + 2 = 59 bits, so five
    // zeros pad it to 64.
    s.start_timecode = 25 * 60;
    write_gop_header(s, 3, 1);
    write_gop_header(s, 0, 0);
    const std::string expected = start_code_bits(0x1B8) + field_bits((1 << 13) + (1 << 12) + 3, 25) + "1" + "0" +
                                 "00000" + start_code_bits(0x1B8) + field_bits((1 << 13) + (1 << 12), 25) + "0" +
                                 "0";
    EXPECT_EQ(capture.bits(), expected);
}

// Starts from the common state plus four different f_codes, so the bits show which entry a writer
// picked.
class PictureHeader : public Headers {
protected:
    void SetUp() override
    {
        s.temporal_reference = 5;
        s.f_code[0][0] = 3;
        s.f_code[0][1] = 4;
        s.f_code[1][0] = 2;
        s.f_code[1][1] = 1;
        // 968 bits before the picture: with the start code the stream holds
        // 1000 bits, for which the rate control gives the first picture a
        // vbv_delay of 28883, the value the header is given.
        for (int i = 0; i < 121; ++i)
            write_bits(s, 0, 8);
        // Must be taken before the picture header is written. 121 whole bytes keep the stream
        // aligned, so no padding comes between prefix and header.
        prefix = capture.bits();
    }

    std::string picture_bits() const { return capture.bits().substr(prefix.size()); }

    std::string prefix;
};

TEST_F(PictureHeader, IPictureCarriesVbvDelayAndNoVectorFields)
{
    s.picture_coding_type = I_TYPE;
    write_picture_header(s, 28883);
    EXPECT_EQ(picture_bits(), start_code_bits(0x100) + field_bits(5, 10) + "001" + field_bits(28883, 16) + "0");
}

TEST_F(PictureHeader, Mpeg2PredictedPicturesWriteSevenForTheFCodes)
{
    s.picture_coding_type = B_TYPE;
    write_picture_header(s, 28883);
    // Each 0111 is a full-pel flag of 0 and the f_code 7, forward then backward, although the
    // state holds 3 and 2.
    EXPECT_EQ(picture_bits(),
              start_code_bits(0x100) + field_bits(5, 10) + "011" + field_bits(28883, 16) + "0111" + "0111" + "0");
}

TEST_F(PictureHeader, Mpeg1PredictedPicturesWriteTheRealFCodes)
{
    s.is_mpeg1 = 1;
    s.picture_coding_type = P_TYPE;
    write_picture_header(s, 28883);
    EXPECT_EQ(picture_bits(), start_code_bits(0x100) + field_bits(5, 10) + "010" + field_bits(28883, 16) + "0011" +
                                  "0");
}

TEST_F(Headers, PictureCodingExtension)
{
    s.f_code[0][0] = 1;
    s.f_code[0][1] = 2;
    s.f_code[1][0] = 15;
    s.f_code[1][1] = 15;
    s.intra_dc_precision = 2;
    s.top_field_first = 1;
    s.frame_pred_frame_dct = 0;
    s.q_scale_type = 1;
    s.intra_vlc_format = 1;
    s.alternate_scan = 0;
    s.repeat_first_field = 0;
    s.progressive_frame = 1;
    write_picture_coding_extension(s);
    // top_field_first stays 1 in the state, yet the field picture is expected to write 0.
    s.picture_structure = BOTTOM_FIELD;
    write_picture_coding_extension(s);
    const std::string fixed = start_code_bits(0x1B5) + "1000" + "0001" + "0010" + "1111" + "1111" + "10";
    const std::string frame = fixed + "11" + "1" + "0" + "0" + "1" + "1" + "0" + "0" + "1" + "1" + "0";
    const std::string field = fixed + "10" + "0" + "0" + "0" + "1" + "1" + "0" + "0" + "1" + "1" + "0";
    // The first extension has 54 + 12 = 66 bits, so six zeros pad it to 72.
    EXPECT_EQ(capture.bits(), frame + "000000" + field);
}

TEST_F(Headers, SequenceEndLeavesTheStreamByteAligned)
{
    write_bits(s, 1, 1);
    write_sequence_end(s);
    EXPECT_THAT(capture.bytes(), testing::ElementsAre(0x80, 0x00, 0x00, 0x01, 0xB7));
    EXPECT_EQ(bits_written(s), 40);
}

}  // namespace
