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

// One option of the command line. An option either takes the next word as
// its value, stored in the job field TEXT, or takes none and sets the job
// field FLAG to 1 (or asks for REQUEST).
struct CommandLineOption {
    const char* name;  // in lower case; the user may write it in any case
    const char* value = nullptr;  // the value's name in the usage, or none when the option takes no value
    std::string CLogoJobFields::* text = nullptr;
    bool CLogoJobFields::* flag = nullptr;
    CommandLineRequest request = CommandLineRequest::Run;
    // Belongs to the update of an image (the logos and data files), so it
    // cannot go with convert-only mode.
    bool updateOnly = false;
    // The value is written in the same word, NAME=VALUE; with FLAG as well,
    // NAME alone sets the flag and the value may be left out.
    bool valueAttached = false;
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
    // The most bytes each stream of convert-only mode may have: --room, or
    // CONVERT_ONLY_STREAM_ROOM.
    uint32_t streamRoom = CONVERT_ONLY_STREAM_ROOM;
    // What is wrong with the command line, one line without a line break;
    // empty when it is valid.
    std::string error;
};

// Reads ARGUMENTS (the program's path first, each argument one word as the
// shell passed it) into the job's name fields and flags, and checks all of
// it before anything is read or written. Options are compared in lower case;
// names and values keep their case and bytes. A word ending in "bin" or "abs"
// (any case) names the image; after -c every word that is not an option is a
// picture to convert. -h, --help and --version end the reading at once.
// A lone argument that names an existing file (see ResolveName) is the
// bare-file form when the file is an image (by its name, as above) or a logo
// (a picture by its extension or content, or a .m2v stream); any other lone
// word is read by the rules above.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments, CLogoJobFields& job);

// The full path the command-line modes take NAME as: an absolute name as it
// is; a relative one from the program's folder when such a file exists there,
// and from the working directory otherwise.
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
