#include "encoder/core/encoder_state.h"

#include <gtest/gtest.h>

TEST(EncoderFatal, WritesMessageAndThrows)
{
    testing::internal::CaptureStderr();
    EXPECT_THROW(encoder_fatal("malloc failed"), EncoderFatal);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "malloc failed\n");
}

TEST(EncoderFatal, TextWithConversionSpecifiersIsWrittenUnchanged)
{
    const std::string text = "Couldn't open 100%s%n%d.ppm\n";
    testing::internal::CaptureStderr();
    try {
        encoder_fatal(text);
        ADD_FAILURE() << "encoder_fatal returned";
    } catch (const EncoderFatal& fatal) {
        EXPECT_EQ(fatal.what(), text);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
}
