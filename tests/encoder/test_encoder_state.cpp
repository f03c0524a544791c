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

// Progress and statistics lines are formatted by one routine: a line of any
// length reaches the sink whole, in one piece.
TEST(Diagnostics, FormattedTextOfAnyLengthReachesTheSinkWhole)
{
    const std::string long_name(300, 'x');
    for (const std::string& name : {std::string("q0"), long_name}) {
        std::vector<std::string> pieces;
        const Diagnostics diagnostics([&](std::string_view text) { pieces.emplace_back(text); });
        diagnostics.sayf("%s: frame %d, %.1f dB\n", name.c_str(), 3, 38.31);
        EXPECT_EQ(pieces, std::vector<std::string>{name + ": frame 3, 38.3 dB\n"});
        const StatisticsText statistics([&](std::string_view text) { pieces.emplace_back(text); });
        statistics.sayf("%s", name.c_str());
        EXPECT_EQ(pieces.back(), name);
    }
}
