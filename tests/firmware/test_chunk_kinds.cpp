// The table of chunk kinds holds together, and the shell completion, which
// is a script of its own, offers what the table says.
#include "firmware/chunk_kinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_files.h"

namespace {

const std::filesystem::path COMPLETION = std::filesystem::path(INSIGNIO_SOURCE_DIR) / "packaging/completion/insignio";

std::string completion_script()
{
    const std::vector<uint8_t> bytes = read_file_bytes(COMPLETION);
    return std::string(bytes.begin(), bytes.end());
}

// "boot menu radio blockdata lang db", each word followed by SUFFIX.
std::string tool_names(const std::string& suffix = "")
{
    std::string words;
    for (const ChunkKindInfo& kind : CHUNK_KINDS)
        words += (words.empty() ? "" : " ") + std::string(kind.toolName) + suffix;
    return words;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(ChunkKinds, EveryWordAndIdIsTheKindsOwn)
{
    std::set<uint32_t> ids;
    std::set<std::string> words;
    for (const ChunkKindInfo& kind : CHUNK_KINDS) {
        SCOPED_TRACE(kind.toolName);
        EXPECT_TRUE(ids.insert(kind.chunkId).second);
        for (const char* word : {kind.toolName, kind.name, kind.option, kind.dialogLabel})
            EXPECT_TRUE(words.insert(word).second) << word;
        // The scan takes a chunk after the first only when byte 1 of its id
        // is the complement of byte 0: a kind without that is never found.
        EXPECT_EQ(((kind.chunkId >> 24) & 0xFF) + ((kind.chunkId >> 16) & 0xFF), 255u);
        EXPECT_EQ(ChunkKindWithId(kind.chunkId), &kind);
        EXPECT_EQ(ChunkKindNamed(kind.toolName), &kind);
        // A logo is encoded and may be missing with a warning; a data file is
        // taken by its extension and chosen with its own filter.
        EXPECT_EQ(kind.convertFailMessage != nullptr, kind.IsLogo());
        EXPECT_EQ(kind.noChunkMessage != nullptr, kind.IsLogo());
        EXPECT_EQ(kind.dialogFilter != nullptr, !kind.IsLogo());
    }
    EXPECT_EQ(ChunkKindWithId(0x06F90000), nullptr);
    EXPECT_EQ(ChunkKindNamed("Boot"), nullptr);
}

TEST(ChunkKinds, CompletionOffersTheTablesWords)
{
    const std::string script = completion_script();
    EXPECT_NE(script.find("_insignio_kinds='" + tool_names() + "'\n"), std::string::npos);
    EXPECT_NE(script.find("--room) compopt -o nospace 2>/dev/null; _insignio_words '" + tool_names("=") + "'"),
              std::string::npos);

    std::string options;
    std::string logo_options;
    for (const ChunkKindInfo& kind : CHUNK_KINDS) {
        options += std::string(kind.option) + " ";
        if (kind.IsLogo()) {
            logo_options += (logo_options.empty() ? "" : "|") + std::string(kind.option);
        } else {
            const std::string extension = kind.dataExtension;
            const std::string line = std::string("        ") + kind.option + ") _insignio_files '@(" + extension + "|" +
                                     upper(extension) + ")' \"$cur\" ;;\n";
            EXPECT_NE(script.find(line), std::string::npos) << line;
        }
    }
    EXPECT_NE(script.find("        " + logo_options + ") _insignio_files \"$_insignio_logo_files\" \"$cur\" ;;\n"),
              std::string::npos)
        << logo_options;
    EXPECT_NE(script.find("_insignio_words '" + options + "-c "), std::string::npos) << options;
}

}  // namespace
