/*
 * Starts programs with the dynamic loader's log switched on and searches that log for loaded
 * objects. For an interactive start the child's standard error goes to a temporary file, which is
 * read again in each polling round until has_initialised finds the module, the child ends or the
 * deadline passes. A child that has not ended by then is killed and waited for before the file is
 * read a last time for the result.
 */
#include "tests/support/loader_log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tests/support/scoped_environment.h"

extern char** environ;

namespace {

// The loader writes this before the initialisers of each object it loaded,
// after every symbol of it was bound.
constexpr const char* INIT_LINE = "calling init: ";
constexpr auto START_LIMIT = std::chrono::minutes(2);
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);

bool has_initialised(const std::string& log, const std::string& module_file)
{
    for (size_t at = log.find(INIT_LINE); at != std::string::npos; at = log.find(INIT_LINE, at + 1)) {
        // If the last line is still being written, end is npos and the path runs to the end of the
        // text. The slash in the comparison makes the whole file name count: "/lib/libab.so" does
        // not match "b.so".
        const size_t end = log.find('\n', at);
        const std::string path = log.substr(at + std::strlen(INIT_LINE), end - at - std::strlen(INIT_LINE));
        if (path.ends_with("/" + module_file))
            return true;
    }
    return false;
}

std::string read_text(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

ProgramResult run_with_loader_log(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const std::filesystem::path& working_dir)
{
    ScopedEnvironment environment;
    environment.set("LD_DEBUG", "libs");
    return run_program(program, args, working_dir);
}

bool loads_qt(const std::string& log)
{
    // Any mention counts, also a line that only reports a search for the library.
    return log.find("libQt6") != std::string::npos;
}

InteractiveStart start_interactive_mode(const std::filesystem::path& program, const std::string& module_file,
                                        const std::vector<std::string>& args)
{
    TempDir dir;
    const std::string err_path = dir.file("err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    ScopedEnvironment environment;
    // Set before the spawn, because the child receives this process's environ as it is at that
    // moment.
    environment.set("LD_DEBUG", "libs").set("QT_QPA_PLATFORM", "offscreen");
    const std::string program_path = program.string();
    std::vector<char*> argv{const_cast<char*>(program_path.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program_path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "cannot start " + program_path);

    InteractiveStart start;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        // The child's end is checked before the log is read: once it has ended the log is
        // complete, so a module initialised just before the exit is still found.
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (has_initialised(read_text(err_path), module_file)) {
            start.module_initialised = true;
            break;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    if (!ended) {
        // After a timeout this can be true while module_initialised stays false.
        start.still_running = waitpid(pid, &status, WNOHANG) == 0;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        // A child ended by a signal leaves exit_code at -1.
        start.exit_code = WEXITSTATUS(status);
    }
    start.err = read_text(err_path);
    return start;
}
