/*
 * Asks Linux for the program's path and the working directory, doubling a buffer until the answer
 * fits; both folders end with '/' so that a file name can be appended directly.
 */
#include "platform/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <vector>

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::string GetProgramFolder()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error, so a completely filled buffer counts as too
        // small: 256 bytes returned means another try with 512.
        if (static_cast<size_t>(n) < buffer.size()) {
            const std::string exe(buffer.data(), static_cast<size_t>(n));
            return exe.substr(0, exe.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetWorkingFolder()
{
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    std::string folder(buffer.data());
    // Linux may report a directory outside the process's root with the prefix "(unreachable)".
    if (folder.empty() || folder.front() != '/')
        return {};
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

bool IsAbsolutePath(const std::string& name)
{
    return !name.empty() && name.front() == '/';
}

int EndProcess(int code)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    return code;
}
