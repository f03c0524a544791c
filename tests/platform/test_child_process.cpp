// Work in a child process: what it writes comes back whole, however long;
// a child that fails, crashes or hangs is reported as such and never left
// behind, and the program goes on unharmed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/child_process.h"
#include "platform/file_io.h"

namespace {

using namespace std::chrono_literals;
using How = ChildProcessEnd::How;

// More than a pipe holds (64 KiB), so the parent must read while the child
// writes.
const std::vector<uint8_t>& large_output()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(3 << 20);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<uint8_t>(i * 7 + i / 251);
        return b;
    }();
    return bytes;
}

// The children write without allocating, as children of a program with
// threads must.
bool write_bytes(int fd, const uint8_t* bytes, size_t size)
{
    int error = 0;
    return WriteAll(fd, bytes, size, error);
}

bool write_bytes(int fd, const std::vector<uint8_t>& bytes)
{
    return write_bytes(fd, bytes.data(), bytes.size());
}

bool write_bytes(int fd, std::initializer_list<uint8_t> bytes)
{
    return write_bytes(fd, bytes.begin(), bytes.size());
}

// The children that hang get a limit long enough that even a busy machine
// lets them write first.
struct ChildCase {
    const char* name;
    std::function<bool(int)> work;
    std::chrono::milliseconds limit;
    How how;
    std::vector<uint8_t> output;
};

void PrintTo(const ChildCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunInChildProcessCase : public testing::TestWithParam<ChildCase> {};

TEST_P(RunInChildProcessCase, EndsAsExpectedWithWhatTheChildWrote)
{
    const ChildCase& c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    const Result<ChildProcessEnd> end = RunInChildProcess(c.work, c.limit);
    ASSERT_TRUE(end.Ok()) << end.Error().reason;
    EXPECT_EQ(end->how, c.how);
    EXPECT_EQ(end->output, c.output);
    // The child is reaped: no child of this process is left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    if (c.how == How::TimedOut) {
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + 20s);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunInChildProcessCase,
    testing::Values(
        ChildCase{"writesNothing", [](int) { return true; }, 30s, How::Finished, {}},
        ChildCase{"writesMoreThanAPipeHolds", [](int fd) { return write_bytes(fd, large_output()); }, 30s,
                  How::Finished, large_output()},
        ChildCase{"saysItFailed", [](int fd) { return write_bytes(fd, {1, 2, 3}) && false; }, 30s, How::Failed,
                  {1, 2, 3}},
        ChildCase{"crashes",
                  [](int fd) {
                      write_bytes(fd, {4});
                      ::raise(SIGKILL);
                      return true;
                  },
                  30s, How::Failed, {4}},
        ChildCase{"hangsAfterWriting",
                  [](int fd) -> bool {
                      write_bytes(fd, {5, 6});
                      for (;;)
                          ::pause();
                  },
                  2s, How::TimedOut, {5, 6}},
        ChildCase{"hangsAfterClosingItsPipe",
                  [](int fd) -> bool {
                      ::close(fd);
                      for (;;)
                          ::pause();
                  },
                  2s, How::TimedOut, {}}),
    [](const testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.name); });

// The child cannot reach the program's memory: what it changes stays its own.
TEST(RunInChildProcess, TheChildsChangesStayInTheChild)
{
    std::vector<uint8_t> memory(4096, 7);
    const Result<ChildProcessEnd> end = RunInChildProcess(
        [&memory](int fd) {
            std::fill(memory.begin(), memory.end(), uint8_t{9});
            return write_bytes(fd, memory.data(), 1);
        },
        30s);
    ASSERT_TRUE(end.Ok());
    EXPECT_EQ(end->output, std::vector<uint8_t>{9});
    EXPECT_EQ(memory, std::vector<uint8_t>(4096, 7));
}

// Descriptors the program has open (another decode's pipe, a file being
// written) are not held open by the child.
TEST(RunInChildProcess, TheChildKeepsOnlyTheStandardDescriptorsAndItsPipe)
{
    int other[2];
    ASSERT_EQ(::pipe(other), 0);
    const Result<ChildProcessEnd> end = RunInChildProcess(
        [&other](int fd) {
            const uint8_t open[] = {static_cast<uint8_t>(::fcntl(other[0], F_GETFD) != -1),
                                    static_cast<uint8_t>(::fcntl(other[1], F_GETFD) != -1),
                                    static_cast<uint8_t>(::fcntl(STDERR_FILENO, F_GETFD) != -1)};
            return write_bytes(fd, open, sizeof open);
        },
        30s);
    ::close(other[0]);
    ::close(other[1]);
    ASSERT_TRUE(end.Ok());
    EXPECT_EQ(end->output, (std::vector<uint8_t>{0, 0, 1}));
}

}  // namespace
