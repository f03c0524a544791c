// Running the built programs with the dynamic loader's log on (LD_DEBUG=libs),
// to see which shared libraries and modules a mode loads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

// Runs PROGRAM with ARGS in WORKING_DIR with LD_DEBUG=libs; the loader's log is
// part of the result's err.
ProgramResult run_with_loader_log(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const std::filesystem::path& working_dir);

// Whether the loader's LOG shows a Qt library loaded.
bool loads_qt(const std::string& log);

// Starts PROGRAM with ARGS (none: interactive mode) on Qt's offscreen
// platform with LD_DEBUG=libs, and waits until the loader has initialised a
// module whose path ends in MODULE_FILE, or the program ended, or two minutes
// passed; then ends the program. Returns the loader's log and the program's
// standard error, whether the program was still running when the module had
// been initialised, and its exit code when it ended by itself.
struct InteractiveStart {
    bool module_initialised = false;
    bool still_running = false;
    int exit_code = -1;
    std::string err;
};
InteractiveStart start_interactive_mode(const std::filesystem::path& program, const std::string& module_file,
                                        const std::vector<std::string>& args = {});
