// The display check made before the toolkit is loaded: displays that answer
// pass it, whatever the form of the environment that names them (the
// unreachable ones are tried through the built program).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/display.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// A socket listening at PATH, as a Wayland compositor's.
class ListeningSocket {
public:
    // The kernel completes connections to a listening Unix socket by itself and queues them in the
    // backlog, so a client's connect succeeds although nobody calls accept here. The checks are
    // EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    explicit ListeningSocket(const fs::path& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // At most one byte less than the array is copied, and the zeroed address supplies the
        // terminator.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
    }
    // Closing ends the listening but leaves the socket's file in its folder, so the folder's owner
    // has to outlive this object.
    ~ListeningSocket() { close(fd_); }

private:
    int fd_ = -1;
};

TEST(DisplayCheck, DisplaysThatAnswerOrNeedNoServerPass)
{
    TempDir dir;
    ListeningSocket compositor(dir.file("wayland-7"));
    // Each entry is set on top of a cleared environment. A Wayland name may be relative to
    // XDG_RUNTIME_DIR or an absolute path, which needs no such folder. In a platform list one
    // usable entry is enough: "xcb;offscreen" passes although :4711 does not answer, and
    // "wayland:option" must still be taken as wayland.
    const struct {
        std::vector<std::pair<const char*, std::string>> variables;
    } cases[] = {
        {{{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", dir.path().string()}}},
        {{{"WAYLAND_DISPLAY", dir.file("wayland-7").string()}}},
        // The X display does not answer, the Wayland one does.
        {{{"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", dir.file("wayland-7").string()}}},
        {{{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":4711"}}},
        {{{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":4711"}}},
        {{{"QT_QPA_PLATFORM", "wayland:option;xcb"}, {"DISPLAY", ":4711"},
          {"WAYLAND_DISPLAY", dir.file("wayland-7").string()}}},
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.without_display().unset("XDG_RUNTIME_DIR");
        std::string trace;
        for (const auto& [name, value] : c.variables) {
            environment.set(name, value);
            trace += std::string(name) + "=" + value + " ";
        }
        SCOPED_TRACE(trace);
        const Status reachable = CheckDisplayReachable();
        EXPECT_TRUE(reachable) << reachable.Error().Describe();
    }
}

TEST(DisplayCheck, TheFirstFailureOfAListIsTold)
{
    ScopedEnvironment environment;
    // Both entries of the list fail. WAYLAND_DISPLAY is not set, so the name falls back to
    // wayland-0, and without XDG_RUNTIME_DIR there is no folder to look for it in. The message
    // must be about that, not about :4711.
    environment.without_display().unset("XDG_RUNTIME_DIR").set("QT_QPA_PLATFORM", "wayland;xcb").set("DISPLAY", ":4711");
    const Status reachable = CheckDisplayReachable();
    ASSERT_FALSE(reachable);
    EXPECT_EQ(reachable.Error().Describe(),
              "the display 'wayland-0' named by WAYLAND_DISPLAY cannot be reached (XDG_RUNTIME_DIR is not set)");
    environment.without_display();
    EXPECT_EQ(CheckDisplayReachable().Error().Describe(), "DISPLAY and WAYLAND_DISPLAY are not set");
}

// A real X server, with its authorisation as a desktop has it off.
TEST(DisplayCheck, AnXServerThatRunsPasses)
{
    const fs::path server = "/usr/bin/Xvfb";
    if (!fs::exists(server))
        GTEST_SKIP() << "no Xvfb";
    // The number depends on the process, so test runs side by side seldom want the same display:
    // process 12345 gives 4800 + 345 = 5145. The range 4800 to 5799 also keeps clear of :4711,
    // which other cases expect to be dead.
    const std::string number = std::to_string(4800 + getpid() % 1000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(server.c_str(), "Xvfb", (":" + number).c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit keeps the forked copy from going on with the
        // remaining tests.
        _exit(127);
    }
    const fs::path socket = "/tmp/.X11-unix/X" + number;
    // Waits at most 200 x 25 ms = 5 s for the server's socket to appear. If it never does, the
    // check below runs anyway and the test fails there.
    for (int i = 0; i < 200 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ScopedEnvironment environment;
    environment.without_display().set("DISPLAY", ":" + number);
    const Status reachable = CheckDisplayReachable();
    // The status is already held, so the server is ended and reaped before the result is judged.
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(reachable) << reachable.Error().Describe();
}

}  // namespace
