/*
 * Locates files by probing candidate paths in a fixed order and returning the first hit; a miss
 * still yields a path, so a caller learns of a missing file only on opening it. Names are appended
 * to folders by plain concatenation, so programFolder must end with '/'. ModuleFolders alone
 * probes nothing.
 */
#include "platform/install_layout.h"

#include <filesystem>
#include <system_error>

// INSIGNIO_DATA_FROM_BIN and INSIGNIO_MODULES_FROM_BIN are the installed
// folders relative to the installed programs' folder, given by the build
// from its install folders ("../share/insignio", "../lib/insignio").

namespace {

// Works on the text alone, without touching the disk: "/opt/x/bin/" with "../share/insignio" gives
// "/opt/x/share/insignio/". The added '/' lets callers append a name directly.
std::string InstalledFolder(const std::string& programFolder, const char* fromProgramFolder)
{
    return (std::filesystem::path(programFolder) / fromProgramFolder).lexically_normal().string() + "/";
}

bool IsFile(const std::string& path)
{
    // With an error_code the test yields false instead of throwing, so an unreadable folder counts
    // as a miss.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string FindParameterFile(const std::string& name, const std::string& programFolder)
{
    const std::string besideProgram = programFolder + name;
    if (IsFile(besideProgram))
        return besideProgram;
    const std::string installed = InstalledFolder(programFolder, INSIGNIO_DATA_FROM_BIN) + name;
    return IsFile(installed) ? installed : besideProgram;
}

std::string FindNamedFile(const std::string& name, const std::string& programFolder)
{
    if (IsAbsolutePath(name))
        return name;
    const std::string inWorkingFolder = GetWorkingFolder() + name;
    std::error_code error;
    // Tests bare existence, so a directory of that name also ends the search.
    if (std::filesystem::exists(inWorkingFolder, error))
        return inWorkingFolder;
    const std::string inProgramFolder = programFolder + name;
    if (std::filesystem::exists(inProgramFolder, error))
        return inProgramFolder;
    return inWorkingFolder;
}

std::string FindNamedParameterFile(const std::string& name, const std::string& programFolder)
{
    std::error_code error;
    // The relative name is tested unprefixed, so the system resolves it against the working
    // directory.
    if (IsAbsolutePath(name) || std::filesystem::exists(name, error))
        return name;
    if (const std::string inProgramFolder = programFolder + name; IsFile(inProgramFolder))
        return inProgramFolder;
    const std::string installed = InstalledFolder(programFolder, INSIGNIO_DATA_FROM_BIN) + name;
    return IsFile(installed) ? installed : name;
}

std::vector<std::string> ModuleFolders(const std::string& programFolder)
{
    return {programFolder, InstalledFolder(programFolder, INSIGNIO_MODULES_FROM_BIN)};
}

std::string FindTranslationsFolder(const std::string& programFolder)
{
    constexpr const char* TRANSLATIONS = "translations/";
    const std::string besideProgram = programFolder + TRANSLATIONS;
    std::error_code error;
    if (std::filesystem::is_directory(besideProgram, error))
        return besideProgram;
    // Returned without a probe, so the folder may not exist.
    return InstalledFolder(programFolder, INSIGNIO_DATA_FROM_BIN) + TRANSLATIONS;
}
