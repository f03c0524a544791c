#include "app/command_line.h"

#include <gtest/gtest.h>

#include "logo/logo_job.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace {

using Words = std::vector<std::string>;

struct ExtractCase {
    const char* name;
    std::string rest;
    std::string rest_after;
    std::string word;
};

class ExtractWordCase : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractWordCase, TrimsRestAndTakesTheWord)
{
    std::string rest = GetParam().rest;
    std::string word = "old";
    ExtractWord(rest, word);
    EXPECT_EQ(rest, GetParam().rest_after);
    EXPECT_EQ(word, GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractWordCase,
    testing::Values(ExtractCase{"Plain", "abc def", "abc def", "abc"},
                    ExtractCase{"LeadingWhiteSpace", " \t abc def", "abc def", "abc"},
                    ExtractCase{"TabsBelongToTheWord", "a\tb c", "a\tb c", "a\tb"},
                    ExtractCase{"QuotesBelongToTheWord", "\"my fw.abs\"", "\"my fw.abs\"", "\"my"},
                    ExtractCase{"LastWord", "abc", "abc", "abc"},
                    ExtractCase{"OnlyWhiteSpace", " \t ", "", ""},
                    ExtractCase{"Empty", "", "", ""}),
    [](const testing::TestParamInfo<ExtractCase>& info) { return std::string(info.param.name); });

TEST(CommandLineWords, DeletesLineBreaksAndTrims)
{
    EXPECT_EQ(CommandLineWords("  /bin/insignio  fw\r\n.abs   -t\tx  \n"),
              (Words{"/bin/insignio", "fw.abs", "-t\tx"}));
    EXPECT_EQ(CommandLineWords(" \t "), Words{});
}

struct JobFields {
    std::string image, boot, menu, radio, block, lang, db;
    int convert_only = 0;
};

struct ParseCase {
    const char* name;
    std::string line;
    JobFields expected;
};

class ReadCommandLineCase : public testing::TestWithParam<ParseCase> {};

TEST_P(ReadCommandLineCase, FillsTheJobFields)
{
    CConsoleInterface ui(std::cerr);
    CLogoJob job(ui);
    ReadCommandLine("/opt/insignio/insignio " + GetParam().line, job);
    const JobFields& e = GetParam().expected;
    EXPECT_EQ(job.m_strImageName, e.image);
    EXPECT_EQ(job.m_strBootName, e.boot);
    EXPECT_EQ(job.m_strMenuName, e.menu);
    EXPECT_EQ(job.m_strRadioName, e.radio);
    EXPECT_EQ(job.m_strBlockDataName, e.block);
    EXPECT_EQ(job.m_strLangName, e.lang);
    EXPECT_EQ(job.m_strDbName, e.db);
    EXPECT_EQ(job.m_bConvertOnly, e.convert_only);
    EXPECT_TRUE(job.m_strImagePath.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLineCase,
    testing::Values(
        ParseCase{"FullBatchJob", "fw.abs -t boot.bmp -m menu.m2v -r radio.bmp -b block.bin -d lang.txt -db chan.df2", {"fw.abs", "boot.bmp", "menu.m2v", "radio.bmp", "block.bin", "lang.txt", "chan.df2", 0}},
        ParseCase{"ConvertThreeBitmapsInOrder", "-c a.bmp b.bmp c.bmp", {"", "a.bmp", "b.bmp", "c.bmp", "", "", "", 1}},
        ParseCase{"ConvertAffectsOnlyLaterWords", "a.bmp -c", {"", "", "", "", "", "", "", 1}},
        ParseCase{"ConvertNonBitmap", "-c x.txt", {"", "x.txt", "", "", "", "", "", 1}},
        ParseCase{"ConvertWithOptionFillsBothRules", "-c -t a.bmp", {"", "a.bmp", "a.bmp", "", "", "", "", 1}},
        ParseCase{"ExtraNamesInConvertModeGoNowhere", "-c a.bmp b.bmp c.bmp d.bmp", {"", "a.bmp", "b.bmp", "c.bmp", "", "", "", 1}},
        ParseCase{"NamesKeepTheirCase", "fw.ABS -t Boot.BMP", {"fw.ABS", "Boot.BMP", "", "", "", "", "", 0}},
        ParseCase{"UppercaseOptions", "FW.BIN -T a.m2v -DB X.df2 -C", {"FW.BIN", "a.m2v", "", "", "", "", "X.df2", 1}},
        ParseCase{"LanguageValueAlsoNamesTheImage", "-d lang.bin", {"lang.bin", "", "", "", "", "lang.bin", "", 0}},
        ParseCase{"OtherValuesDoNotNameTheImage", "-b block.bin -t x.abs -db y.bin", {"", "x.abs", "", "", "block.bin", "", "y.bin", 0}},
        ParseCase{"LastImageNameWins", "a.bin b.abs", {"b.abs", "", "", "", "", "", "", 0}},
        ParseCase{"ImageSuffixIsTheLastThreeCharacters", "firmwarebin -t xabs", {"firmwarebin", "xabs", "", "", "", "", "", 0}},
        ParseCase{"OptionAtTheEndIsLeftPending", "fw.bin -m", {"fw.bin", "", "", "", "", "", "", 0}},
        ParseCase{"SingleOptionAlone", "-m", {"", "", "", "", "", "", "", 0}},
        ParseCase{"OptionAsValueIsAlsoAnOption", "fw.bin -t -m menu.bmp", {"fw.bin", "-m", "menu.bmp", "", "", "", "", 0}},
        ParseCase{"OtherWordsAreIgnored", "--verbose fw.abs junk", {"fw.abs", "", "", "", "", "", "", 0}},
        ParseCase{"QuotedNameIsSplitAtTheSpace", "\"/tmp/my fw.abs\" -t \"/tmp/a b.m2v\"", {"", "\"/tmp/a", "", "", "", "", "", 0}},
        ParseCase{"UnquotedNameWithASpace", "/tmp/my fw.abs", {"fw.abs", "", "", "", "", "", "", 0}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ResolvePaths, RelativeNamesAreTakenFromTheProgramFolder)
{
    CConsoleInterface ui(std::cerr);
    CLogoJob job(ui);
    job.m_strImageName = "fw.ABS";
    job.m_strBootName = "/abs/boot.bmp";
    job.m_strMenuName = "logos/menu.m2v";
    job.m_strLangName = "lang.txt";
    job.m_strDbPath = "kept";
    ResolvePaths(job);
    const std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(job.m_strImageName, folder + "fw.ABS");
    EXPECT_EQ(job.m_strImagePath, folder + "fw.ABS");
    EXPECT_EQ(job.m_strBootName, "/abs/boot.bmp");
    EXPECT_EQ(job.m_strBootPath, "/abs/boot.bmp");
    EXPECT_EQ(job.m_strMenuPath, folder + "logos/menu.m2v");
    EXPECT_EQ(job.m_strLangPath, folder + "lang.txt");
    EXPECT_EQ(job.m_strRadioName, "");
    EXPECT_EQ(job.m_strRadioPath, "");
    EXPECT_EQ(job.m_strDbName, "");
    EXPECT_EQ(job.m_strDbPath, "kept");
}

}  // namespace
