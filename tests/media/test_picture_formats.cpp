// The list of picture formats is the one every consumer follows: file names,
// the shell completion and the desktop entry offer what the list says.
#include "media/picture_file.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "media/png_file.h"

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

namespace {

// Limits this process's address space to what it takes now and MORE bytes.
void LimitAddressSpaceTo(std::size_t more)
{
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + more;
    const rlimit wanted{limit, limit};
    if (::setrlimit(RLIMIT_AS, &wanted) != 0)
        std::exit(2);
}

}  // namespace

// A picture whose pixels do not fit in the memory left is a Failure with its
// reason, not an exception that ends the program: a 16-million-pixel PNG of a
// few kilobytes, decoded where 16 MB are left for its 48 MB of pixels.
TEST(DecodePicture, APictureLargerThanTheMemoryLeftIsAFailure)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    RgbPicture black;
    black.Resize(4000, 4000);
    const Result<std::vector<uint8_t>> png = EncodePng(black);
    ASSERT_TRUE(png) << png.Error().reason;
    black.Resize(0, 0);
    EXPECT_EXIT(
        {
            LimitAddressSpaceTo(std::size_t{16} << 20);
            const Result<RgbPicture> decoded = DecodePicture(png->data(), png->size());
            const bool refused = !decoded && decoded.Error().reason == REASON_PICTURE_OUT_OF_MEMORY;
            std::fprintf(stderr, "%s\n", decoded ? "decoded" : decoded.Error().reason.c_str());
            std::exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // With the memory there, the same file decodes.
    const Result<RgbPicture> decoded = DecodePicture(png->data(), png->size());
    ASSERT_TRUE(decoded) << decoded.Error().reason;
    EXPECT_EQ(decoded->width, 4000);
}
