// Small helpers for tests that work with files and run the built programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/temp_folder.h"

// A fresh folder made with mkdtemp under $TMPDIR (or /tmp), removed with all
// its contents when the object goes out of scope. Throws std::runtime_error
// when the folder cannot be made.
class TempDir {
public:
    TempDir();

    const std::filesystem::path& path() const { return path_; }
    // The path of NAME inside the folder (the file is not created).
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    CTempFolder folder_;
    std::filesystem::path path_;
};

// The whole content of a file; throws std::runtime_error when it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path);

// Writes BYTES as the whole content of a file (created or truncated); throws
// std::runtime_error when the file cannot be written completely.
void write_file_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void write_file_bytes(const std::filesystem::path& path, const std::string& text);

// The number of a process that has ended (started, ended and waited for
// here), for names of files that a killed run of a program leaves.
int ended_process_number();

struct ProgramResult {
    int exit_code = -1;  // the exit status, or 128 + signal number when killed
    std::string out;     // everything written to standard output
    std::string err;     // everything written to standard error
    long peak_kib = 0;   // the most memory the program held at once (its peak resident size), KiB
};

// Runs the program at PATH with ARGS (no shell involved, argv[0] is PATH),
// optionally in WORKING_DIR, with standard input empty, and collects both
// output streams. Throws std::runtime_error when the program cannot be started.
ProgramResult run_program(const std::filesystem::path& path, const std::vector<std::string>& args,
                          const std::optional<std::filesystem::path>& working_dir = std::nullopt);
