// Small text helpers for names and command-line words (ASCII letters only).
#pragma once

#include <string>

std::string ToLowerAscii(std::string text);

// True when TEXT ends with SUFFIX, letters compared without regard to case.
bool EndsWithNoCase(const std::string& text, const std::string& suffix);
