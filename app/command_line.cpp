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
#include "platform/install_layout.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

using Field = std::string CLogoJobFields::*;

// The option of a chunk kind: its words from the kind's row, its value into
// FIELD.
constexpr CommandLineOption ChunkOption(ChunkKind kind, Field field)
{
    const ChunkKindInfo& info = ChunkKindOf(kind);
    return {.name = info.option, .value = info.optionValue, .text = field, .scope = OptionScope::ChunkFile,
            .help = info.optionHelp};
}

// To add an option: give it a row here (a value option names the job field
// that takes its word, a flag the field it sets, an option with an optional
// value such as --backup[=CONTROL] both) and a help line; the parser and the
// usage take it from this table. The options of the chunk kinds come first,
// in the order of CHUNK_KINDS.
constexpr CommandLineOption OPTIONS[] = {
    ChunkOption(ChunkKind::BootLogo, &CLogoJobFields::m_strBootName),
    ChunkOption(ChunkKind::MenuLogo, &CLogoJobFields::m_strMenuName),
    ChunkOption(ChunkKind::RadioLogo, &CLogoJobFields::m_strRadioName),
    ChunkOption(ChunkKind::BlockData, &CLogoJobFields::m_strBlockDataName),
    ChunkOption(ChunkKind::DefaultLang, &CLogoJobFields::m_strLangName),
    ChunkOption(ChunkKind::DefaultDb, &CLogoJobFields::m_strDbName),
    {.name = "-c", .flag = &CLogoJobFields::m_bConvertOnly,
     .help = "convert-only: every word after it that is not an option is a picture"},
    {.name = "--fit", .value = "MODE", .text = &CLogoJobFields::m_strFit, .keyword = true,
     .help = "fit pictures of other sizes: letterbox, crop or stretch"},
    {.name = "--ntsc", .flag = &CLogoJobFields::m_bNtsc, .help = "fit them to 720 x 480 instead of 720 x 576"},
    {.name = "--best", .flag = &CLogoJobFields::m_bBest,
     .help = "best quality: search the encoder's settings for the sharpest stream that fits"},
    {.name = "--room", .value = "BYTES", .text = &CLogoJobFields::m_strRoom,
     .help = "with -c: the most bytes each stream may have (30,592 unless given);\n"
             "a picture whose stream does not fit is not converted"},
    {.name = "--preview", .value = "DIR", .text = &CLogoJobFields::m_strPreviewFolder,
     .help = "write each encoded logo as the receiver will show it to DIR/boot.png,\n"
             "menu.png, radio.png (with -c: DIR/PICTURE.png) and print its bytes\n"
             "used of the room, the attempts and the luma PSNR against the picture"},
    {.name = "--dry-run", .alias = "-n", .flag = &CLogoJobFields::m_bDryRun, .scope = OptionScope::ImageUpdate,
     .help = "do all of the update (encoding, writing the new image beside the old,\n"
             "reading it back and checking it) but leave the image as it was"},
    {.name = "--backup", .value = "CONTROL", .text = &CLogoJobFields::m_strBackupWord,
     .flag = &CLogoJobFields::m_bBackup, .valueOptional = true, .keyword = true, .scope = OptionScope::ImageUpdate,
     .help = "keep a copy of the image as it was beside it: CONTROL is none (off),\n"
             "numbered (t), existing (nil) or simple (never); VERSION_CONTROL's, else\n"
             "existing, when left out"},
    {.name = "--suffix", .value = "SUFFIX", .text = &CLogoJobFields::m_strBackupSuffix,
     .scope = OptionScope::ImageUpdate,
     .help = "a simple copy's suffix (SIMPLE_BACKUP_SUFFIX's, else ~); implies --backup"},
    {.name = "--help", .alias = "-h", .request = CommandLineRequest::Help, .help = "show this text"},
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

// Width of the option column in the usage; the help lines begin after it.
constexpr size_t OPTION_COLUMN = 22;

// The word that ends the options: every word after it is a name.
constexpr std::string_view END_OF_OPTIONS = "--";

// An option word as written: the option's name and, for a long option
// written "--name=VALUE", the value after the '='.
struct OptionWord {
    std::string name;
    std::optional<std::string> attachedValue;
};

OptionWord SplitOptionWord(const std::string& word)
{
    const size_t equals = word.find('=');
    if (!word.starts_with("--") || equals == std::string::npos)
        return {ToLowerAscii(word), std::nullopt};
    return {ToLowerAscii(word.substr(0, equals)), word.substr(equals + 1)};
}

const CommandLineOption* FindOptionNamed(const std::string& name)
{
    const auto found = std::find_if(std::begin(OPTIONS), std::end(OPTIONS), [&](const CommandLineOption& option) {
        return name == option.name || (option.alias && name == option.alias);
    });
    return found == std::end(OPTIONS) ? nullptr : found;
}

// The option WORD is, in any of its forms, or none.
const CommandLineOption* FindOption(const std::string& word)
{
    return FindOptionNamed(SplitOptionWord(word).name);
}

// Whether WORD cannot be the value of the option before it: another option
// or the end of the options.
bool IsOptionWord(const std::string& word)
{
    return word == END_OF_OPTIONS || FindOption(word);
}

// Whether the option has been given already, by the field it fills.
bool AlreadyGiven(const CommandLineOption& option, const CLogoJobFields& job)
{
    return option.flag ? job.*(option.flag) : !(job.*(option.text)).empty();
}

// The ending is tested without its dot, so a name such as "cabin" counts as an image as well as
// "firmware.BIN".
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
        // Through the unsigned value, bytes from 0x80 up stay out of the control range even where
        // char is signed, so UTF-8 names pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            text += "\\x";
            // High half first: byte 0x1b becomes "\x1b".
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
                             const CommandLineOption* updateOption, const CommandLineOption* imageOption)
{
    if (!job.m_strImageName.empty())
        return "-c converts pictures and updates no image, but the image " + Quoted(job.m_strImageName) +
               " is named";
    if (updateOption)
        return std::string("option ") + updateOption->name + " updates an image and cannot go with -c";
    if (imageOption)
        return std::string("option ") + imageOption->name + " is for the update of an image and cannot go with -c";
    if (commandLine.pictures.empty())
        return "-c needs the pictures to convert";
    return {};
}

// "'a.abs'" or "'a.abs', 'b.abs' and 'c.bin'".
std::string QuotedList(const std::vector<std::string>& words)
{
    std::string list;
    for (size_t i = 0; i < words.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + Quoted(words[i]);
    return list;
}

// The dialog field that WORD, the command line's only argument, opens with:
// an existing image, picture or ready stream; None for any other word, which
// the ordinary rules then read.
DialogFile BareFile(const std::string& word)
{
    // Empty words and anything that looks like an option are left to the parser, even if a file of
    // that name exists.
    if (word.empty() || word.front() == '-')
        return DialogFile::None;
    const std::string path = ResolveName(word);
    // With an error code the test gives false for a path that cannot be examined, where the other
    // overload would throw.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return DialogFile::None;
    // The name decides before the content: a picture stored as "x.bin" still opens as an image.
    // Sniffing comes last, for files whose name tells nothing.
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

// Afterwards both fields hold the same full path. An empty name has to be skipped, because
// ResolveName would turn it into a bare folder and an option that was not given would look given.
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

// "  -t BOOT", "  --fit=MODE", "  --backup[=CONTROL]", "  -n, --dry-run".
std::string OptionForms(const CommandLineOption& option)
{
    std::string forms = "  " + (option.alias ? std::string(option.alias) + ", " : std::string()) + option.name;
    if (option.value) {
        const bool isLong = std::string_view(option.name).starts_with("--");
        forms += option.valueOptional ? std::string("[=") + option.value + "]"
                                      : (isLong ? "=" : " ") + std::string(option.value);
    }
    return forms;
}

// The option's forms, then its help, each further line of it indented to
// the help column.
std::string OptionLine(const CommandLineOption& option)
{
    std::string line = OptionForms(option);
    line += std::string(std::max(OPTION_COLUMN, line.size() + 1) - line.size(), ' ');
    for (const char* c = option.help; *c; ++c)
        line += *c == '\n' ? "\n" + std::string(OPTION_COLUMN, ' ') : std::string(1, *c);
    return line + "\n";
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
    const CommandLineOption* imageOption = nullptr;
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
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word.empty())
            return fail("unexpected empty word");
        if (!optionsEnded && word == END_OF_OPTIONS) {
            optionsEnded = true;
            continue;
        }
        const OptionWord written = optionsEnded ? OptionWord{} : SplitOptionWord(word);
        const CommandLineOption* option = optionsEnded ? nullptr : FindOptionNamed(written.name);
        if (!option) {
            if (!optionsEnded && word.front() == '-')
                return fail("unknown option " + Printable(written.attachedValue ? written.name : word));
            if (job.m_bConvertOnly) {
                commandLine.pictures.push_back(word);
            } else if (arguments.size() == 2 && NamesLogo(word)) {
                return fail("no file " + Quoted(word) + " in the working directory or the program's folder");
            } else if (!NamesImage(word)) {
                return fail("unexpected word " + Quoted(word) + " (an image name ends in .bin or .abs)");
            } else {
                if (job.m_strImageName.empty())
                    job.m_strImageName = word;
                commandLine.images.push_back(word);
            }
            continue;
        }
        if (option->request != CommandLineRequest::Run) {
            if (written.attachedValue)
                return fail(std::string("option ") + option->name + " takes no value");
            commandLine.request = option->request;
            return commandLine;
        }
        if (option->scope == OptionScope::ChunkFile && !updateOption)
            updateOption = option;
        if (option->scope == OptionScope::ImageUpdate && !imageOption)
            imageOption = option;
        if (AlreadyGiven(*option, job))
            return fail(std::string("option ") + option->name + " is given twice");
        if (!option->value && written.attachedValue)
            return fail(std::string("option ") + option->name + " takes no value");
        if (option->flag)
            job.*(option->flag) = true;
        if (!option->value || (option->valueOptional && !written.attachedValue))
            continue;
        if (!written.attachedValue && (i + 1 == arguments.size() || IsOptionWord(arguments[i + 1])))
            return fail(std::string("option ") + option->name + " needs a value (" + option->value + ")");
        const std::string& value = written.attachedValue ? *written.attachedValue : arguments[++i];
        if (value.empty())
            return fail(std::string("option ") + option->name + " has an empty value");
        job.*(option->text) = option->keyword ? ToLowerAscii(value) : value;
    }
    // --suffix implies --backup, and --backup without a word takes
    // VERSION_CONTROL's, as GNU cp has them.
    if (!job.m_strBackupSuffix.empty())
        job.m_bBackup = true;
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
        commandLine.error = ConvertOnlyError(commandLine, job, updateOption, imageOption);
    else if (!job.m_strPreviewFolder.empty() && job.m_strImageName.empty())
        commandLine.error = "--preview is for the command-line modes: name an image or use -c";
    else if (imageOption && job.m_strImageName.empty())
        commandLine.error = std::string("option ") + imageOption->name + " is for the update of an image: name one";
    else if (!job.m_strImageName.empty() && !updateOption && arguments.size() > 2)
        commandLine.error = "nothing to write into " + QuotedList(commandLine.images) +
                            " (name a logo or data file: " + ChunkOptionNames() + ")";
    return commandLine;
}

std::string ResolveName(const std::string& name)
{
    return FindNamedFile(name);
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
        // An empty name must not reach ResolveName, which would give it a folder as its path.
        if (nameField.empty())
            continue;
        // With "logos/boot.png" found under "/home/u/", the path field gets
        // "/home/u/logos/boot.png" and the name field "boot.png". Without any slash, rfind gives
        // npos, and adding 1 wraps to 0, so the whole path is the name.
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
           "  insignio IMAGE... [-n] " + chunkOptions + "\n"
           "      update each firmware image IMAGE (a name ending in .bin or .abs) with the\n"
           "      same logos and data files, each image all or nothing, and exit\n"
           "  insignio -c PICTURE... [--room=BYTES]\n"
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
           "Options and keyword values may be written in any letter case; file names keep\n"
           "theirs. A long option's value follows it after '=' or as the next word\n"
           "(--fit=crop or --fit crop), --backup's only after '='. Each option may be\n"
           "given once. -- ends the options: every word after it is a name, even one\n"
           "beginning with '-'.\n"
           "A relative file name is taken from the working directory when the file is\n"
           "there, and from the program's folder otherwise.\n"
           "\n"
           "Exit codes:\n"
           "  0  the update of every image ran to its end (warnings about absent logo\n"
           "     chunks included), every picture was converted, or this text or the\n"
           "     version was shown\n"
           "  1  the update of an image stopped on a failure (a file named for a chunk\n"
           "     the image does not have included), a picture was not converted (its\n"
           "     stream too large for the room included), or the encoder failed\n"
           "  2  a usage error (a file the run would write is one of its other files, or\n"
           "     an image is named with nothing to write into it included), or the dialog\n"
           "     window asked for and no display to show it on\n"
           "Nothing is written after a usage error.\n";
}
