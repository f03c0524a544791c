// Process services the application needs from the system: its command line,
// its own folder and how it ends.
#pragma once

#include <string>
#include <vector>

// The program's arguments, each one word exactly as the shell passed it
// (spaces, quotes and any other bytes inside it kept), the program's path first.
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

// The folder of the running program (/proc/self/exe), ending with '/'.
// Empty when the system cannot tell.
std::string GetProgramFolder();

// The working directory, ending with '/'. Empty when the system cannot tell
// (it was removed, or its path is out of reach).
std::string GetWorkingFolder();

// A name is absolute when it begins with '/'; every other name is taken
// relative to some folder by its user.
bool IsAbsolutePath(const std::string& name);

// Flushes the standard streams and hands back CODE for main to return.
int EndProcess(int code);
