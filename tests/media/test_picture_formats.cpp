// The list of picture formats is the one every consumer follows: file names,
// the shell completion and the desktop entry offer what the list says.
#include "media/picture_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_files.h"

namespace {

const std::filesystem::path PACKAGING = std::filesystem::path(INSIGNIO_SOURCE_DIR) / "packaging";

std::string text_of(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "bmp|BMP|dib|DIB|...": every extension in both cases, as the completion
// writes its patterns.
std::string extension_alternatives()
{
    std::string words;
    for (const PictureFormatInfo& format : PictureFormats())
        for (const char* extension : format.extensions)
            words += (words.empty() ? "" : "|") + std::string(extension) + "|" + upper(extension);
    return words;
}

TEST(PictureFormats, EveryExtensionNamesAPictureInAnyCase)
{
    std::set<std::string> seen;
    for (const PictureFormatInfo& format : PictureFormats()) {
        ASSERT_FALSE(format.extensions.empty()) << format.name;
        for (const char* extension : format.extensions) {
            EXPECT_TRUE(seen.insert(extension).second) << extension;
            EXPECT_TRUE(HasPictureExtension(std::string("logo.") + extension));
            EXPECT_TRUE(HasPictureExtension("LOGO." + upper(extension)));
            EXPECT_FALSE(HasPictureExtension(std::string("logo.") + extension + ".txt"));
        }
    }
    EXPECT_FALSE(HasPictureExtension("logo.m2v"));
    EXPECT_EQ(PictureFormatsText(), "BMP, PNG, JPEG, GIF, TIFF, WebP");
}

TEST(PictureFormats, CompletionOffersEveryExtension)
{
    const std::string script = text_of(PACKAGING / "completion/insignio");
    const std::string pictures = extension_alternatives();
    EXPECT_NE(script.find("_insignio_picture_files='@(" + pictures + ")'\n"), std::string::npos) << pictures;
    EXPECT_NE(script.find("_insignio_logo_files='@(" + pictures + "|m2v|M2V)'\n"), std::string::npos);
    EXPECT_NE(script.find("_insignio_openable_files='@(bin|BIN|abs|ABS|" + pictures + "|m2v|M2V)'\n"),
              std::string::npos);
}

TEST(PictureFormats, DesktopEntryOpensEveryFormat)
{
    const std::string entry = text_of(PACKAGING / "insignio.desktop");
    std::string types = "MimeType=application/x-insignio-firmware;";
    for (const PictureFormatInfo& format : PictureFormats())
        types += std::string(format.mimeType) + ";";
    EXPECT_NE(entry.find(types + "\n"), std::string::npos) << types;
}

}  // namespace
