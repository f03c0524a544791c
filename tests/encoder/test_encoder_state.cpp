#include "encoder/core/encoder_state.h"

#include <gtest/gtest.h>

// The encoder's interface, not encoder_fatal, shows the text: it only throws.
TEST(EncoderFatal, ThrowsTheTextUnchangedAndWritesNothing)
{
    for (const std::string text : {"malloc failed", "Couldn't open 100%s%n%d.ppm\n"}) {
        testing::internal::CaptureStderr();
        try {
            encoder_fatal(text);
            ADD_FAILURE() << "encoder_fatal returned";
        } catch (const EncoderFatal& fatal) {
            EXPECT_EQ(fatal.what(), text);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}
