// Small text helpers for names and command-line words (ASCII letters only),
// and the character set of the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::string ToLowerAscii(std::string text);

// A count with its thousands grouped by commas, as messages show sizes and
// limits: "30,592".
std::string Thousands(uint64_t value);

// True when TEXT ends with SUFFIX, letters compared without regard to case.
bool EndsWithNoCase(const std::string& text, const std::string& suffix);

// The columns TEXT takes on a UTF-8 terminal: one per character, two for the
// wide characters of East Asian scripts, none for combining marks. A byte
// that does not belong to a valid UTF-8 sequence (a name in another character
// set) takes one column.
size_t DisplayWidth(const std::string& text);

// The character set of the locale the environment names for character
// handling (LC_ALL, LC_CTYPE, LANG), as nl_langinfo spells it: "UTF-8",
// "CP1251", "ANSI_X3.4-1968" for the C and POSIX locales. Empty when the
// environment names a locale this system does not have.
std::string LocaleCharset();

// The program's own text UTF8 as the console of CHARSET shows it. UTF-8 and
// the C/POSIX locale's ASCII (where the Linux console convention is UTF-8)
// take it unchanged; every other character set gets it converted with iconv.
// Text the character set cannot represent, or an unknown character set, keeps
// the UTF-8 bytes. File names are bytes of the file system and are written as
// they are, never through this.
std::string ToConsoleCharset(const std::string& utf8, const std::string& charset);

// ToConsoleCharset for the locale of the environment.
std::string ConsoleText(const std::string& utf8);

// TEXT followed by spaces up to WIDTH columns (DisplayWidth); as it is when it
// is that wide already.
std::string PaddedToWidth(const std::string& text, size_t width);

// What a command-line program says about a usage error, as GNU programs do:
// "PROGRAM: ERROR" and "Try 'PROGRAM --help' for more information.", each
// with its line break.
std::string UsageErrorLines(const std::string& program, const std::string& error);
