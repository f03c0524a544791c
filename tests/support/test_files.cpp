/*
 * Gives tests scratch folders, whole-file reading and writing, and child processes with captured
 * output. run_program forks, connects the child to pipes, drains them until both close, then
 * collects the exit status and peak memory. A third pipe tells a program that could not be started
 * from one that ran and failed. Failed system calls mostly surface as exceptions carrying errno.
 */
#include "tests/support/test_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// Reads errno as it stands, so call it directly after the failing call.
[[noreturn]] void throw_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Owns both ends of a pipe. Close-on-exec keeps the original descriptors out of the started
// program; the copies dup2 makes for its standard streams lack that flag and stay open.
class Pipe {
public:
    Pipe()
    {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            throw_errno("pipe2");
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close_fd(fds_[0]); }
    void close_write() { close_fd(fds_[1]); }

private:
    static void close_fd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        // Marks the end as closed, so the destructor cannot close a number that has since been
        // given to another file.
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

// Reads both pipes until both reach end of file, so that neither child
// stream can fill up and block the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw_errno("poll");
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a closed writer may raise only POLLHUP, and the
            // read must then run to see end of file.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll ignores entries with a negative descriptor, so the other stream can go on
                // alone.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

// wait4 reaps the child and returns its own resource usage in one call; Linux gives ru_maxrss in
// KiB. A child killed by signal 9 yields 137.
int wait_for(pid_t pid, long& peak_kib)
{
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw_errno("waitpid");
    }
    peak_kib = usage.ru_maxrss;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

namespace {

CTempFolder make_temp_folder()
{
    std::optional<CTempFolder> folder = CTempFolder::Create();
    if (!folder)
        throw std::runtime_error("cannot make a temporary folder");
    return std::move(*folder);
}

}  // namespace

// folder_ is declared before path_ and so is already made when path_ is derived from it.
TempDir::TempDir()
    : folder_(make_temp_folder()), path_(std::filesystem::path(folder_.Path()).parent_path())
{
}

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

void write_file_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a failure such as a full disk shows in the check that
    // follows.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void write_file_bytes(const std::filesystem::path& path, const std::string& text)
{
    write_file_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

ProgramResult run_program(const std::filesystem::path& path, const std::vector<std::string>& args,
                          const std::optional<std::filesystem::path>& working_dir)
{
    // argv points into these strings, so they must not change afterwards. Everything is built
    // before fork, leaving the child little but system calls to make.
    std::vector<std::string> argv_strings{path.string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_strings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = working_dir ? working_dir->string() : std::string();

    Pipe out_pipe;
    Pipe err_pipe;
    Pipe exec_error;  // carries errno from the child when chdir or exec fails
    const pid_t pid = fork();
    if (pid < 0)
        throw_errno("fork");
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0)
            dup2(null_fd, STDIN_FILENO);
        dup2(out_pipe.write_end(), STDOUT_FILENO);
        dup2(err_pipe.write_end(), STDERR_FILENO);
        // chdir comes first, so a relative program path is resolved inside the working directory.
        if (dir.empty() || chdir(dir.c_str()) == 0)
            execv(argv[0], argv.data());
        // Reached only when chdir or execv failed. _exit then ends the child without running the
        // parent's exit handlers or flushing its copied stdio buffers.
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(exec_error.write_end(), &error, sizeof error);
        _exit(127);
    }
    // The parent must drop its write ends, or the reads below would never see end of file.
    out_pipe.close_write();
    err_pipe.close_write();
    exec_error.close_write();

    ProgramResult result;
    // Drain before waiting: a child blocked on a full pipe would never exit.
    drain(out_pipe.read_end(), err_pipe.read_end(), result.out, result.err);
    result.exit_code = wait_for(pid, result.peak_kib);

    int child_errno = 0;
    // A successful exec closes the child's write end, so this read returns 0; a full int means the
    // start failed.
    if (::read(exec_error.read_end(), &child_errno, sizeof child_errno) == sizeof child_errno)
        throw std::system_error(child_errno, std::generic_category(), "cannot start " + path.string());
    return result;
}

int ended_process_number()
{
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(errno));
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, the ended child still occupies its number as a zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return static_cast<int>(child);
}
