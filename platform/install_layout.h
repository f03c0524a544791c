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

// The full path of a file the user names, NAME: as it is when absolute; a
// relative one from the working directory when such a file is there, else
// from PROGRAM_FOLDER when it is there (so that a portable folder with the
// program and the user's files keeps working from anywhere), else from the
// working directory, where a message then says it is missing. The working
// directory comes first: an installed program's folder is no place for the
// user's files, and a file there must not stand in for the user's own.
std::string FindNamedFile(const std::string& name, const std::string& programFolder = GetProgramFolder());

// A parameter file the user names (insignio-encode's PARFILE), looked for as
// FindNamedFile does and then in the installed data folder, where
// FindParameterFile finds the program's own ("pal.par"). A name that is in
// the working directory, or in none of them, comes back as it is, so that
// the encoder's messages name it as the user wrote it.
std::string FindNamedParameterFile(const std::string& name, const std::string& programFolder = GetProgramFolder());

// The folders that may hold the program's loadable modules, in the order they
// are tried, each ending with '/': PROGRAM_FOLDER, then the installed module
// folder from it (../lib/<multiarch triplet>/insignio).
std::vector<std::string> ModuleFolders(const std::string& programFolder = GetProgramFolder());

// The folder of the window's translation files, ending with '/': "translations"
// in PROGRAM_FOLDER when there is one, else the installed one in
// ../share/insignio/translations from there.
std::string FindTranslationsFolder(const std::string& programFolder = GetProgramFolder());
