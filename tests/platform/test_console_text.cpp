// The program's own text on the console, in the character set of the locale.
#include <gtest/gtest.h>

#include "platform/text.h"
#include "tests/support/scoped_environment.h"

namespace {

const std::string DONE = "ГОТОВО!!";

struct CharsetCase {
    const char* charset;
    std::string text;
    std::string expected;
};

TEST(ToConsoleCharset, ConvertsTheProgramsTextToTheConsolesCharacterSet)
{
    const CharsetCase cases[] = {
        {"UTF-8", DONE, DONE},
        // The C and POSIX locales: UTF-8, as Linux programs write such text there.
        {"ANSI_X3.4-1968", DONE, DONE},
        {"CP1251", DONE, "\xC3\xCE\xD2\xCE\xC2\xCE!!"},
        {"KOI8-R", DONE, "\xE7\xEF\xF4\xEF\xF7\xEF!!"},
        {"KOI8-R", "convert /tmp/a.bmp", "convert /tmp/a.bmp"},
        // Latin-1 has no Cyrillic letters: the text stays whole in UTF-8.
        {"ISO-8859-1", DONE, DONE},
        {"ISO-8859-1", "Größe", "Gr\xF6\xDF" "e"},
        {"NO-SUCH-CHARSET", DONE, DONE},
        {"", DONE, DONE},
        {"CP1251", "", ""},
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(ToConsoleCharset(c.text, c.charset), c.expected) << c.charset << " " << c.text;
}

// Columns as a terminal gives them, which the update's summary pads to.
TEST(DisplayWidth, CountsCharactersNotBytes)
{
    const std::pair<std::string, size_t> cases[] = {
        {"", 0},
        {"logo.bmp", 8},
        {"лого boot.m2v", 13},
        {"ünï", 3},
        {"e\xCC\x81", 1},          // e and a combining acute accent
        {"\xE5\x9B\xBE.png", 6},  // a CJK ideograph takes two columns
        {"\xFF\xD0", 2},           // bytes of no UTF-8 character take one each
        {"\xD0", 1},                // a character cut short
    };
    for (const auto& [text, width] : cases)
        EXPECT_EQ(DisplayWidth(text), width) << text;
    EXPECT_EQ(PaddedToWidth("лого", 6), "лого  ");
    EXPECT_EQ(PaddedToWidth("logo.bmp", 4), "logo.bmp");
}

TEST(LocaleCharset, FollowsTheEnvironment)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C", "ANSI_X3.4-1968"},
        {"POSIX", "ANSI_X3.4-1968"},
        {"C.UTF-8", "UTF-8"},
        {"xx_NOWHERE.NOTHING", ""},
    };
    for (const auto& [locale, charset] : cases) {
        ScopedEnvironment environment;
        environment.unset("LANG").unset("LC_CTYPE").set("LC_ALL", locale);
        EXPECT_EQ(LocaleCharset(), charset) << locale;
    }
    ScopedEnvironment environment;
    environment.unset("LC_ALL").unset("LC_CTYPE").set("LANG", "C.UTF-8");
    EXPECT_EQ(LocaleCharset(), "UTF-8");
    environment.set("LC_ALL", "C.UTF-8").set("LANG", "C");
    EXPECT_EQ(ConsoleText(DONE), DONE);
}

}  // namespace
