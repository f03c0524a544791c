/*
 * Forks a child that runs the given work on a pipe's write end, while the parent gathers the bytes
 * and then the exit status. One deadline, fixed before the fork, covers both phases. The pipe is
 * drained before the child is waited for, because a child blocked on a full pipe would never exit.
 * Running out of time in either phase gets the child killed and reaped.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "platform/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// The child keeps descriptors 0 to 2 and FD: pipes of other children that
// other threads are making at the same time must not stay open in it.
void CloseOtherDescriptors(int fd)
{
    constexpr int FIRST_AFTER_STANDARD_ONES = 3;
    // With FD 7 this closes 3 to 6 and the next call 8 upwards; with FD 3 there is nothing
    // between, and the range 3 to 2 would be invalid.
    if (fd > FIRST_AFTER_STANDARD_ONES)
        ::close_range(FIRST_AFTER_STANDARD_ONES, static_cast<unsigned>(fd - 1), 0);
    ::close_range(static_cast<unsigned>(fd + 1), ~0U, 0);
}

// Ends by _exit, so that exit handlers and standard I/O buffers copied from the program are not
// run or flushed a second time.
[[noreturn]] void BeTheChild(int fd, const std::function<bool(int)>& work)
{
    RestoreDefaultTerminationActions();
    CloseOtherDescriptors(fd);
    ::_exit(work(fd) ? 0 : 1);
}

int MillisecondsLeft(Clock::time_point deadline)
{
    // The cast drops fractions: with 0.9 ms left the result is 0, and poll returns at once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads FD until its writer closes it; false when DEADLINE comes first.
bool ReadUntilEnd(int fd, Clock::time_point deadline, std::vector<uint8_t>& bytes)
{
    uint8_t buffer[65536];
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A read error ends the output just as the end of the pipe does; the exit status then
        // decides the outcome.
        if (n <= 0)
            return true;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// How the child ended; nothing when DEADLINE comes first. A child that is no
// longer there to wait for counts as failed.
std::optional<ChildProcessEnd::How> WaitUntil(pid_t child, Clock::time_point deadline)
{
    constexpr auto POLL_INTERVAL = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildProcessEnd::How::Finished
                                                                 : ChildProcessEnd::How::Failed;
        if (ended < 0 && errno != EINTR)
            return ChildProcessEnd::How::Failed;
        if (Clock::now() >= deadline)
            return std::nullopt;
        ::usleep(static_cast<useconds_t>(std::chrono::microseconds(POLL_INTERVAL).count()));
    }
}

void KillAndReap(pid_t child)
{
    ::kill(child, SIGKILL);
    int status = 0;
    // This wait has no deadline, as SIGKILL cannot be caught or ignored.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

Result<ChildProcessEnd> RunInChildProcess(const std::function<bool(int fd)>& work, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return Failure{"", std::strerror(errno)};
    const pid_t child = ::fork();
    if (child < 0) {
        // Kept first, since close may change errno.
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return Failure{"", std::strerror(error)};
    }
    // Each side closes the end it does not use: while the parent held a write end, its own read
    // would never meet the end of the pipe.
    if (child == 0) {
        ::close(fds[0]);
        BeTheChild(fds[1], work);
    }
    ::close(fds[1]);
    ChildProcessEnd end;
    const bool readToEnd = ReadUntilEnd(fds[0], deadline, end.output);
    ::close(fds[0]);
    const std::optional<ChildProcessEnd::How> how = readToEnd ? WaitUntil(child, deadline) : std::nullopt;
    if (!how)
        KillAndReap(child);
    // A child that timed out still hands over the output read so far.
    end.how = how.value_or(ChildProcessEnd::How::TimedOut);
    return end;
}
