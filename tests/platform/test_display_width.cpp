// The columns a name takes on a terminal, which the update's summary pads by.

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

struct WidthCase {
    // Printed when a case fails, since the text itself may hold bytes that no terminal can show.
    const char* what;
    std::string text;
    size_t columns;
};

TEST(DisplayWidth, CountsColumnsNotBytes)
{
    // Two ideographs and ".png" make 2 x 2 + 4 = 8 columns. Bytes that form no valid character
    // count one column each: "a" and two bytes of a cut sequence give 3, and the encoded surrogate
    // gives 3 for its three bytes, not one or two for a single character.
    const WidthCase cases[] = {
        {"empty", "", 0},
        {"ASCII", "logo.bmp", 8},
        {"Cyrillic, two bytes a letter", "\xD0\xBB\xD0\xBE\xD0\xB3\xD0\xBE.bmp", 8},  // лого.bmp
        {"CJK ideographs, two columns each", "\xE6\xA0\x87\xE5\xBF\x97.png", 8},      // 标志.png
        {"fullwidth Latin letter", "\xEF\xBC\xA1", 2},                                 // U+FF21
        {"emoji outside the basic plane", "\xF0\x9F\x98\x80", 2},                      // U+1F600
        {"combining acute after e", "e\xCC\x81", 1},                                   // U+0301
        {"Windows-1251 bytes, not UTF-8", "\xEB\xEE\xE3\xEE.bmp", 8},                  // лого in CP1251
        {"truncated sequence at the end", "a\xE6\xA0", 3},
        {"overlong encoding of '/'", "\xC0\xAF", 2},
        {"encoded surrogate", "\xED\xA0\x80", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
    };
    for (const WidthCase& c : cases)
        EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.what;
}

}  // namespace
