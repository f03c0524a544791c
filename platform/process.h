// Process services the application needs from the system: its command line,
// its own folder and how it ends.
#pragma once

#include <string>

// The whole command line as one string: the arguments joined with single
// spaces, the program's path first. The application splits it into words itself.
std::string JoinCommandLine(int argc, const char* const* argv);

// The folder of the running program (/proc/self/exe), ending with '/'.
// Empty when the system cannot tell.
std::string GetProgramFolder();

// A name is absolute when it begins with '/'; every other name is taken
// relative to some folder by its user.
bool IsAbsolutePath(const std::string& name);

// Flushes the standard streams and hands back CODE for main to return.
int EndProcess(int code);
