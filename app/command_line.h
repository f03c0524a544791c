// Reading the command line into the fields of an update job.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "logo/logo_job.h"

// What each convert-only stream must fit unless --room says otherwise: a
// logo chunk of 0x7800 bytes less its 128-byte header, 30,592 bytes.
inline constexpr uint32_t CONVERT_ONLY_STREAM_ROOM = 0x7800 - 128;

// What a valid command line asks for besides the job it describes.
enum class CommandLineRequest { Run, Help, Version };

// Where an option may stand.
enum class OptionScope {
    Any,
    // Names a file to write into an image (the chunk kinds' options): it
    // cannot go with convert-only mode, and an image named with none of them
    // has nothing to write into it.
    ChunkFile,
    // Changes how an image is updated but names nothing to write (--dry-run,
    // --backup, --suffix): it needs an image and cannot go with convert-only mode.
    ImageUpdate,
};

// One option of the command line, one row of the table. The parser knows the
// forms GNU programs take: a flag alone ("--best"); a value as the next word
// ("-t BOOT", "--fit crop") or, for a long option, in the same word after
// '=' ("--fit=crop"); an optional value only after '=' ("--backup" or
// "--backup=numbered", as VALUE_OPTIONAL says). A flag's row names the job
// field FLAG it sets; a value's row the field TEXT that takes its word (an
// optional value's row both: FLAG says it was given, TEXT holds the value
// when there is one). Every option may be given once.
struct CommandLineOption {
    const char* name;  // in lower case; the user may write it in any case
    // A second name of the same option, shown before it in the usage
    // ("-n" of "--dry-run"); none for most.
    const char* alias = nullptr;
    const char* value = nullptr;  // the value's name in the usage, or none when the option takes no value
    std::string CLogoJobFields::* text = nullptr;
    bool CLogoJobFields::* flag = nullptr;
    // The value may only be given in the same word, after '='.
    bool valueOptional = false;
    // The value is a keyword ("crop"), taken in any letter case and stored in
    // lower case.
    bool keyword = false;
    CommandLineRequest request = CommandLineRequest::Run;
    OptionScope scope = OptionScope::Any;
    const char* help = nullptr;  // its line in the usage, or none to leave it out
};

// Every option, in the order the usage lists them.
std::span<const CommandLineOption> CommandLineOptions();

// The field of the dialog window that the lone file of `insignio FILE` fills.
enum class DialogFile { None, Image, BootLogo };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::Run;
    // The bare-file form: the only argument names an existing file, which
    // the dialog window opens with (its name is in the job's image or boot
    // logo name field).
    DialogFile dialogFile = DialogFile::None;
    // The pictures convert-only mode converts, in the order named.
    std::vector<std::string> pictures;
    // The images a batch update writes into, in the order named (the first
    // is also the job's image name).
    std::vector<std::string> images;
    // The most bytes each stream of convert-only mode may have: --room, or
    // CONVERT_ONLY_STREAM_ROOM.
    uint32_t streamRoom = CONVERT_ONLY_STREAM_ROOM;
    // What is wrong with the command line, one line without a line break;
    // empty when it is valid.
    std::string error;
};

// Reads ARGUMENTS (the program's path first, each argument one word as the
// shell passed it) into the job's name fields and flags, and checks all of
// it before anything is read or written. Option names are compared in lower
// case; names and values keep their case and bytes (keyword values are
// lower-cased). "--" ends the options: every word after it is a name. A word
// ending in "bin" or "abs" (any case) names an image, and several may be
// named; after -c every word that is not an option is a picture to convert.
// -h, --help and --version end the reading at once.
// A lone argument that names an existing file (see ResolveName) is the
// bare-file form when the file is an image (by its name, as above) or a logo
// (a picture by its extension or content, or a .m2v stream); any other lone
// word is read by the rules above.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments, CLogoJobFields& job);

// The full path the command-line modes take NAME as (FindNamedFile): an
// absolute name as it is; a relative one from the working directory when such
// a file exists there, else from the program's folder when it exists there,
// else from the working directory.
std::string ResolveName(const std::string& name);

// Resolves the seven names of a job for the dialog window: each path field
// gets the name's full path (ResolveName), and the name field keeps only the
// file's name, as when the file is chosen with its browse button.
void ResolveDialogPaths(CLogoJobFields& job);

// Resolves the seven names of a batch job with ResolveName and copies each
// into its path field; an empty name leaves both fields alone.
void ResolvePaths(CLogoJobFields& job);

// WORD in single quotes, its control characters written as escapes, so that
// a message naming it stays on one line.
std::string Quoted(const std::string& word);

// What the program accepts on its command line, with the exit codes and where
// relative names are looked up.
std::string UsageText();
