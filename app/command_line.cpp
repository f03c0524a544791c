#include "app/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "firmware/chunk_format.h"
#include "firmware/chunk_kinds.h"
#include "firmware/chunk_rewriting.h"
#include "logo/picture_fit.h"
#include "media/picture_file.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

using Field = std::string CLogoJobFields::*;

// The option of a chunk kind: its words from the kind's row, its value into
// FIELD.
constexpr CommandLineOption ChunkOption(ChunkKind kind, Field field)
{
    const ChunkKindInfo& info = ChunkKindOf(kind);
    return {.name = info.option, .value = info.optionValue, .text = field, .updateOnly = true,
            .help = info.optionHelp};
}

// To add an option: give it a row here (a value option names the job field
// that takes its word, a flag the field it sets) and a help line;
// the parser and the usage take it from this table. The options of the chunk
// kinds come first, in the order of CHUNK_KINDS.
constexpr CommandLineOption OPTIONS[] = {
    ChunkOption(ChunkKind::BootLogo, &CLogoJobFields::m_strBootName),
    ChunkOption(ChunkKind::MenuLogo, &CLogoJobFields::m_strMenuName),
    ChunkOption(ChunkKind::RadioLogo, &CLogoJobFields::m_strRadioName),
    ChunkOption(ChunkKind::BlockData, &CLogoJobFields::m_strBlockDataName),
    ChunkOption(ChunkKind::DefaultLang, &CLogoJobFields::m_strLangName),
    ChunkOption(ChunkKind::DefaultDb, &CLogoJobFields::m_strDbName),
    {.name = "-c", .flag = &CLogoJobFields::m_bConvertOnly,
     .help = "convert-only: every word after it that is not an option is a picture"},
    {.name = "--fit", .value = "MODE", .text = &CLogoJobFields::m_strFit,
     .help = "fit pictures of other sizes: letterbox, crop or stretch"},
    {.name = "--ntsc", .flag = &CLogoJobFields::m_bNtsc, .help = "fit them to 720 x 480 instead of 720 x 576"},
    {.name = "--best", .flag = &CLogoJobFields::m_bBest,
     .help = "best quality: search the encoder's settings for the sharpest stream that fits"},
    {.name = "--room", .value = "BYTES", .text = &CLogoJobFields::m_strRoom,
     .help = "with -c: the most bytes each stream may have (30,592 unless given);\n"
             "                a picture whose stream does not fit is not converted"},
    {.name = "--preview", .value = "DIR", .text = &CLogoJobFields::m_strPreviewFolder,
     .help = "write each encoded logo as the receiver will show it to DIR/boot.png,\n"
             "                menu.png, radio.png (with -c: DIR/PICTURE.png) and print its bytes\n"
             "                used of the room, the attempts and the luma PSNR against the picture"},
    {.name = "--backup", .value = "[=CONTROL]", .text = &CLogoJobFields::m_strBackupWord,
     .flag = &CLogoJobFields::m_bBackup, .updateOnly = true, .valueAttached = true,
     .help = "keep a copy of the image as it was beside it: CONTROL is none (off),\n"
             "                numbered (t), existing (nil) or simple (never); VERSION_CONTROL's, else\n"
             "                existing, when left out"},
    {.name = "--suffix", .value = "=SUFFIX", .text = &CLogoJobFields::m_strBackupSuffix,
     .flag = &CLogoJobFields::m_bBackup, .updateOnly = true, .valueAttached = true,
     .help = "a simple copy's suffix (SIMPLE_BACKUP_SUFFIX's, else ~); implies --backup"},
    {.name = "-h", .request = CommandLineRequest::Help},
    {.name = "--help", .request = CommandLineRequest::Help, .help = "show this text (also -h)"},
    {.name = "--version", .request = CommandLineRequest::Version, .help = "show the program's version"},
};

static_assert([] {
    for (size_t i = 0; i < CHUNK_KIND_COUNT; ++i)
        if (std::string_view(OPTIONS[i].name) != CHUNK_KINDS[i].option)
            return false;
    return true;
}(), "the chunk kinds' options come first, in the table's order");

// A stream and its chunk header must fit the chunk's 32-bit signed room.
constexpr uint64_t MAX_STREAM_ROOM = INT32_MAX - CHUNK_HEADER_SIZE;

// Width of the option column in the usage.
constexpr size_t OPTION_COLUMN = 13;

const CommandLineOption* FindOption(const std::string& word)
{
    const std::string name = ToLowerAscii(word);
    const auto found = std::find_if(std::begin(OPTIONS), std::end(OPTIONS),
                                    [&](const CommandLineOption& option) { return name == option.name; });
    return found == std::end(OPTIONS) ? nullptr : found;
}

bool NamesImage(const std::string& word)
{
    return EndsWithNoCase(word, "bin") || EndsWithNoCase(word, "abs");
}

// A picture or a ready stream, by its name.
bool NamesLogo(const std::string& word)
{
    return HasPictureExtension(word) || EndsWithNoCase(word, ".m2v");
}

// WORD with its control characters written as escapes, so that a usage error
// stays on one line whatever bytes the word holds.
std::string Printable(const std::string& word)
{
    constexpr const char* HEX = "0123456789abcdef";
    std::string text;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            text += "\\x";
            text += HEX[byte >> 4];
            text += HEX[byte & 0xf];
        } else {
            text += c;
        }
    }
    return text;
}

// The stream room --room gives, or none when TEXT is not a whole number of
// bytes from 1 to the most a chunk can hold.
std::optional<uint32_t> ParseStreamRoom(const std::string& text)
{
    uint64_t room = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || room > MAX_STREAM_ROOM)
            return std::nullopt;
        room = room * 10 + static_cast<uint64_t>(c - '0');
    }
    if (room == 0 || room > MAX_STREAM_ROOM)
        return std::nullopt;
    return static_cast<uint32_t>(room);
}

// The usage error of a convert-only command line, or nothing.
std::string ConvertOnlyError(const CommandLine& commandLine, const CLogoJobFields& job,
                             const CommandLineOption* updateOption)
{
    if (!job.m_strImageName.empty())
        return "-c converts pictures and updates no image, but the image " + Quoted(job.m_strImageName) +
               " is named";
    if (updateOption)
        return std::string("option ") + updateOption->name + " updates an image and cannot go with -c";
    if (commandLine.pictures.empty())
        return "-c needs the pictures to convert";
    return {};
}

// The dialog field that WORD, the command line's only argument, opens with:
// an existing image, picture or ready stream; None for any other word, which
// the ordinary rules then read.
DialogFile BareFile(const std::string& word)
{
    if (word.empty() || word.front() == '-')
        return DialogFile::None;
    const std::string path = ResolveName(word);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return DialogFile::None;
    if (NamesImage(word))
        return DialogFile::Image;
    if (NamesLogo(word) || SniffPictureFile(path) != PictureFormat::Unknown)
        return DialogFile::BootLogo;
    return DialogFile::None;
}

// Each name field of a job beside its path field.
constexpr std::pair<Field, Field> NAME_AND_PATH[] = {
    {&CLogoJobFields::m_strBootName, &CLogoJobFields::m_strBootPath},
    {&CLogoJobFields::m_strMenuName, &CLogoJobFields::m_strMenuPath},
    {&CLogoJobFields::m_strRadioName, &CLogoJobFields::m_strRadioPath},
    {&CLogoJobFields::m_strImageName, &CLogoJobFields::m_strImagePath},
    {&CLogoJobFields::m_strBlockDataName, &CLogoJobFields::m_strBlockDataPath},
    {&CLogoJobFields::m_strLangName, &CLogoJobFields::m_strLangPath},
    {&CLogoJobFields::m_strDbName, &CLogoJobFields::m_strDbPath},
};

void ResolvePath(std::string& name, std::string& path)
{
    if (!name.empty()) {
        name = ResolveName(name);
        path = name;
    }
}

// "-t, -m, -r, -b, -d or -db".
std::string ChunkOptionNames()
{
    std::string names;
    for (size_t i = 0; i < CHUNK_KINDS.size(); ++i)
        names += std::string(i == 0 ? "" : i + 1 == CHUNK_KINDS.size() ? " or " : ", ") + CHUNK_KINDS[i].option;
    return names;
}

// "[-t BOOT] [-m MENU] [-r RADIO] [-b BLOCK] [-d LANG] [-db DB]".
std::string ChunkOptionsSynopsis()
{
    std::string synopsis;
    for (const ChunkKindInfo& kind : CHUNK_KINDS)
        synopsis += std::string(synopsis.empty() ? "" : " ") + "[" + kind.option + " " + kind.optionValue + "]";
    return synopsis;
}

std::string OptionLine(const CommandLineOption& option)
{
    std::string line = std::string("  ") + option.name;
    if (option.value)
        line += std::string(option.valueAttached ? "" : " ") + option.value;
    line += std::string(std::max(OPTION_COLUMN, line.size() + 1) - line.size(), ' ');
    return line + option.help + "\n";
}

}  // namespace

std::string Quoted(const std::string& word)
{
    return "'" + Printable(word) + "'";
}

std::span<const CommandLineOption> CommandLineOptions()
{
    return OPTIONS;
}

CommandLine ReadCommandLine(const std::vector<std::string>& arguments, CLogoJobFields& job)
{
    CommandLine commandLine;
    const CommandLineOption* updateOption = nullptr;
    const auto fail = [&](std::string error) {
        commandLine.error = std::move(error);
        return commandLine;
    };
    if (arguments.size() == 2) {
        commandLine.dialogFile = BareFile(arguments[1]);
        switch (commandLine.dialogFile) {
        case DialogFile::Image: job.m_strImageName = arguments[1]; return commandLine;
        case DialogFile::BootLogo: job.m_strBootName = arguments[1]; return commandLine;
        case DialogFile::None: break;
        }
    }
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word.empty())
            return fail("unexpected empty word");
        const size_t equals = word.find('=');
        const CommandLineOption* attached = equals == std::string::npos ? nullptr : FindOption(word.substr(0, equals));
        const CommandLineOption* option = attached && attached->valueAttached ? attached : FindOption(word);
        if (!option) {
            if (word.front() == '-')
                return fail("unknown option " + Printable(word));
            if (job.m_bConvertOnly) {
                commandLine.pictures.push_back(word);
            } else if (arguments.size() == 2 && NamesLogo(word)) {
                return fail("no file " + Quoted(word) + " in the program's folder or the working directory");
            } else if (!NamesImage(word)) {
                return fail("unexpected word " + Quoted(word) + " (an image name ends in .bin or .abs)");
            } else if (!job.m_strImageName.empty()) {
                return fail("two images named, " + Quoted(job.m_strImageName) + " and " + Quoted(word));
            } else {
                job.m_strImageName = word;
            }
            continue;
        }
        if (option->request != CommandLineRequest::Run) {
            commandLine.request = option->request;
            return commandLine;
        }
        if (option->updateOnly && !updateOption)
            updateOption = option;
        if (!option->value) {
            job.*(option->flag) = true;
            continue;
        }
        if (option->valueAttached) {
            job.*(option->flag) = true;
            if (option != attached)
                continue;
            if (equals + 1 == word.size())
                return fail(std::string("option ") + option->name + " has an empty value");
            job.*(option->text) = word.substr(equals + 1);
            continue;
        }
        if (i + 1 == arguments.size() || FindOption(arguments[i + 1]))
            return fail(std::string("option ") + option->name + " needs a value (" + option->value + ")");
        const std::string& value = arguments[++i];
        if (value.empty())
            return fail(std::string("option ") + option->name + " has an empty value");
        std::string& field = job.*(option->text);
        if (!field.empty())
            return fail(std::string("option ") + option->name + " is given twice");
        field = value;
    }
    // --backup without a word takes VERSION_CONTROL's, as GNU tools do.
    if (job.m_bBackup) {
        if (job.m_strBackupWord.empty()) {
            const Result<BackupControl> control = DefaultBackupControl(std::getenv("VERSION_CONTROL"));
            if (!control)
                return fail(control.Error().reason);
            job.m_backupControl = *control;
        } else if (const std::optional<BackupControl> named = ParseBackupControl(job.m_strBackupWord)) {
            job.m_backupControl = *named;
        } else {
            return fail("unknown backup type " + Quoted(job.m_strBackupWord) +
                        " (none, off, numbered, t, existing, nil, simple or never)");
        }
    }
    if (!job.m_strFit.empty() && !ParseFitMode(job.m_strFit))
        return fail("unknown fit mode " + Quoted(job.m_strFit) + " (letterbox, crop or stretch)");
    if (!job.m_strRoom.empty()) {
        if (!job.m_bConvertOnly)
            return fail("--room is for -c: an image's chunks have rooms of their own");
        const std::optional<uint32_t> room = ParseStreamRoom(job.m_strRoom);
        if (!room)
            return fail("--room takes a number of bytes from 1 to " + Thousands(MAX_STREAM_ROOM) + ", not " +
                        Quoted(job.m_strRoom));
        commandLine.streamRoom = *room;
    }
    if (job.m_bConvertOnly)
        commandLine.error = ConvertOnlyError(commandLine, job, updateOption);
    else if (!job.m_strPreviewFolder.empty() && job.m_strImageName.empty())
        commandLine.error = "--preview is for the command-line modes: name an image or use -c";
    else if (!job.m_strImageName.empty() && !updateOption && arguments.size() > 2)
        commandLine.error = "nothing to write into " + Quoted(job.m_strImageName) +
                            " (name a logo or data file: " + ChunkOptionNames() + ")";
    return commandLine;
}

std::string ResolveName(const std::string& name)
{
    if (IsAbsolutePath(name))
        return name;
    const std::string inProgramFolder = GetProgramFolder() + name;
    std::error_code error;
    if (std::filesystem::exists(inProgramFolder, error))
        return inProgramFolder;
    return GetWorkingFolder() + name;
}

void ResolvePaths(CLogoJobFields& job)
{
    for (const auto& [name, path] : NAME_AND_PATH)
        ResolvePath(job.*name, job.*path);
}

void ResolveDialogPaths(CLogoJobFields& job)
{
    for (const auto& [name, pathField] : NAME_AND_PATH) {
        std::string& nameField = job.*name;
        if (nameField.empty())
            continue;
        const std::string& path = job.*pathField = ResolveName(nameField);
        // A name ending in '/' stays whole rather than showing nothing.
        if (const size_t nameStart = path.rfind('/') + 1; nameStart < path.size())
            nameField = path.substr(nameStart);
    }
}

std::string UsageText()
{
    std::string options;
    for (const CommandLineOption& option : OPTIONS) {
        if (option.help)
            options += OptionLine(option);
    }
    const std::string chunkOptions = ChunkOptionsSynopsis();
    return "Usage:\n"
           "  insignio IMAGE " + chunkOptions + "\n"
           "      update the firmware image IMAGE (a name ending in .bin or .abs) and exit\n"
           "  insignio -c PICTURE... [--room BYTES]\n"
           "      encode pictures (" + PictureFormatsText() + ") into .m2v streams beside them, in order,\n"
           "      each to fit 30,592 bytes or BYTES, and exit\n"
           "  insignio " + chunkOptions + "\n"
           "      open the dialog window, with the files named filled in\n"
           "  insignio FILE\n"
           "      open the dialog window with FILE, an existing image in the image field\n"
           "      or a picture or .m2v stream in the boot logo field\n"
           "  insignio -h | --help | --version\n"
           "      show this text or the program's version and exit\n"
           "\n"
           "Options:\n" +
           options +
           "\n"
           "Each argument is one word as the shell passes it: quote a name with spaces.\n"
           "Options may be written in any letter case; file names keep theirs.\n"
           "A relative file name is taken from the program's folder when the file is\n"
           "there, and from the working directory otherwise.\n"
           "\n"
           "Exit codes:\n"
           "  0  the update ran to its end (warnings about absent logo chunks included),\n"
           "     every picture was converted, or this text or the version was shown\n"
           "  1  the update stopped on a failure (a file named for a chunk the image does\n"
           "     not have included), a picture was not converted (its stream too large for\n"
           "     the room included), or the encoder failed\n"
           "  2  a usage error (a file the run would write is one of its other files, or\n"
           "     an image is named with nothing to write into it included), or the dialog\n"
           "     window asked for and no display to show it on\n"
           "Nothing is written after a usage error.\n";
}
