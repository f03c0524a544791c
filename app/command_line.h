// Reading the command line into the fields of an update job.
#pragma once

#include <string>
#include <vector>

class CLogoJob;

// Trims leading white space off REST (in place) and sets WORD to the
// characters of REST from its start up to, not including, the first space (or
// to its end). Only the space character ends a word; tabs and quotation marks
// are ordinary characters. REST itself is not shortened.
void ExtractWord(std::string& rest, std::string& word);

// The words of the whole command line, the program's path first: line feeds
// and carriage returns are deleted, the line is trimmed, and words are taken
// one after the other with ExtractWord.
std::vector<std::string> CommandLineWords(const std::string& commandLine);

// Fills the job's name fields and its convert-only flag from the command
// line. Words are compared with the options in lower case; names keep their
// case.
//   -c          convert-only; from here on every word also goes to the first
//               empty one of the boot, menu and radio names
//   -t -m -r    the next word is the boot, menu or radio logo
//   -b -d -db   the next word is the block data, default language or default
//               database file
// A word ending in "bin" or "abs" (any case) names the image, unless it is the
// value of an option other than -d.
void ReadCommandLine(const std::string& commandLine, CLogoJob& job);

// Makes the seven names of a batch job absolute against the program folder
// and copies each into its path field; an absolute name is copied as it is,
// an empty one leaves both fields alone.
void ResolvePaths(CLogoJob& job);
