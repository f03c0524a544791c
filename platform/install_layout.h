// Where the program's own files lie. In the build folder they are beside the
// programs; in an installed copy they are in the usual folders of the same
// prefix (share/insignio, lib/<multiarch triplet>/insignio), found from the program's folder so
// that the copy works under any prefix it is installed to.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

// The parameter file NAME ("pal.par", "ntsc.par"): the copy in PROGRAM_FOLDER
// when there is one, else the installed one in ../share/insignio from there.
// When neither exists, the path in the program folder, so that the error the
// reader gives names the first place looked at.
std::string FindParameterFile(const std::string& name, const std::string& programFolder = GetProgramFolder());

// The folders that may hold the program's loadable modules, in the order they
// are tried, each ending with '/': PROGRAM_FOLDER, then the installed module
// folder from it (../lib/<multiarch triplet>/insignio).
std::vector<std::string> ModuleFolders(const std::string& programFolder = GetProgramFolder());

// The folder of the window's translation files, ending with '/': "translations"
// in PROGRAM_FOLDER when there is one, else the installed one in
// ../share/insignio/translations from there.
std::string FindTranslationsFolder(const std::string& programFolder = GetProgramFolder());
