// The kinds of chunk the program replaces, one row each: the id the scan
// looks for and every word the rest of the program uses for the kind (the
// command line's option, the dialog's row, insignio-image's KIND, the
// messages of an update). The shell completion is checked against this table
// by a test.
//
// To add a kind: a row here and a ChunkKind before COUNT; then the job's name
// and path fields (logo/logo_job.h) with the command line's row that fills
// them (app/command_line.cpp), and a row in the dialog's template.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class ChunkKind { BootLogo, MenuLogo, RadioLogo, BlockData, DefaultLang, DefaultDb };

inline constexpr size_t CHUNK_KIND_COUNT = 6;

struct ChunkKindInfo {
    ChunkKind kind;
    uint32_t chunkId;
    // The word insignio-image takes for the kind ("boot") and the job's own
    // name for its file.
    const char* toolName;
    // The kind in messages: "IMAGE has no boot logo chunk".
    const char* name;
    // The command-line option that names the file, its value in the usage
    // and its line there.
    const char* option;
    const char* optionValue;
    const char* optionHelp;
    // The extension of a data file, without its dot; none for a logo, which
    // is a picture in any format the program reads or a ready stream.
    const char* dataExtension;
    // The label of the kind's row in the dialog, and the file filter of its
    // browse button (a logo's is made from its name and the picture formats).
    const char* dialogLabel;
    const char* dialogFilter;
    // Messages of the update, shown in message boxes: the kind's chunk could
    // not be written; a logo's picture could not be encoded; the image has no
    // logo chunk of this kind (a warning, the update goes on).
    const char* updateFailMessage;
    const char* convertFailMessage;
    const char* noChunkMessage;

    bool IsLogo() const { return dataExtension == nullptr; }
};

// In the order of the dialog's rows and the usage, which is also the order
// of the sample image of insignio-image.
inline constexpr std::array<ChunkKindInfo, CHUNK_KIND_COUNT> CHUNK_KINDS = {{
    {ChunkKind::BootLogo, 0x02FD0100, "boot", "boot logo", "-t", "BOOT",
     "boot logo: a 720 x 576 or 720 x 480 picture, or a ready .m2v stream", nullptr, "Эмблема  ЗАГРУЗКИ",
     nullptr, "Update boot logo fail", "Convert boot logo fail", "can't seek boot logo address"},
    {ChunkKind::MenuLogo, 0x02FD0200, "menu", "menu logo", "-m", "MENU", "menu logo, likewise", nullptr,
     "Эмблема  МЕНЮ", nullptr, "Update menu logo fail", "Convert menu logo fail", "can't seek menu logo address"},
    {ChunkKind::RadioLogo, 0x02FD0300, "radio", "radio logo", "-r", "RADIO", "radio logo, likewise", nullptr,
     "Эмблема  РАДИО", nullptr, "Update radio logo fail", "Convert radio logo fail",
     "can't seek radio logo address"},
    {ChunkKind::BlockData, 0x08F79990, "blockdata", "block data", "-b", "BLOCK", "block data file (.bin)", "bin",
     "Данные блока", "block data(*.bin)|*.bin||", "Update block data fail", nullptr, nullptr},
    {ChunkKind::DefaultLang, 0x08F78080, "lang", "default language", "-d", "LANG", "default language file (.txt)",
     "txt", "Язык по умолчанию", "default lang(*.txt)|*.txt", "Update default language fail", nullptr, nullptr},
    {ChunkKind::DefaultDb, 0x03FC0100, "db", "default database", "-db", "DB", "default channel database file (.df2)",
     "df2", "Default DB", "Default DB(*.df2)|*.df2|", "Update default database fail", nullptr, nullptr},
}};

constexpr const ChunkKindInfo& ChunkKindOf(ChunkKind kind)
{
    return CHUNK_KINDS[static_cast<size_t>(kind)];
}

// The row whose id is CHUNK_ID, or null for a chunk of no kind the program replaces.
constexpr const ChunkKindInfo* ChunkKindWithId(uint32_t chunkId)
{
    for (const ChunkKindInfo& info : CHUNK_KINDS)
        if (info.chunkId == chunkId)
            return &info;
    return nullptr;
}

// The row whose insignio-image word is NAME, or null.
constexpr const ChunkKindInfo* ChunkKindNamed(std::string_view toolName)
{
    for (const ChunkKindInfo& info : CHUNK_KINDS)
        if (toolName == info.toolName)
            return &info;
    return nullptr;
}

// Each row sits at its kind's index, so that ChunkKindOf is a lookup.
static_assert([] {
    for (size_t i = 0; i < CHUNK_KINDS.size(); ++i)
        if (static_cast<size_t>(CHUNK_KINDS[i].kind) != i)
            return false;
    return true;
}());
