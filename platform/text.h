// Small text helpers for names and command-line words (ASCII letters only),
// and the character set of the console.
#pragma once

#include <string>
#include <string_view>

std::string ToLowerAscii(std::string text);

// True when TEXT ends with SUFFIX, letters compared without regard to case.
bool EndsWithNoCase(const std::string& text, const std::string& suffix);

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

// How many columns a terminal gives TEXT, read as UTF-8: one per character,
// none for a combining mark, two for the wide characters of East Asian
// scripts; a byte that is no part of a UTF-8 character takes one.
size_t DisplayWidth(std::string_view text);

// TEXT followed by spaces up to WIDTH columns (DisplayWidth); as it is when it
// is that wide already.
std::string PaddedToWidth(const std::string& text, size_t width);

// What a command-line program says about a usage error, as GNU programs do:
// "PROGRAM: ERROR" and "Try 'PROGRAM --help' for more information.", each
// with its line break.
std::string UsageErrorLines(const std::string& program, const std::string& error);
