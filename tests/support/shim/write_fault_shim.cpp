// A library preloaded (LD_PRELOAD) into a program under test to make one
// chosen call on chosen files fail, as a full disk, a failing disk or a
// crash would. Set in the environment:
//   INSIGNIO_FAULT_MATCH   part of the path of the files concerned
//   INSIGNIO_FAULT_CALL    write, fsync or rename (rename or renameat2: the
//                          path renamed)
//   INSIGNIO_FAULT_INDEX   which call on such files fails, counted from 1
//   INSIGNIO_FAULT_ACTION  ENOSPC, EIO or EDQUOT (the call fails with that
//                          error), FLIP (write: one byte is written wrong),
//                          KILL (the process is killed with SIGKILL
//                          instead of making the call), INT (SIGINT is
//                          sent to the process, whose handler then runs),
//                          or STOP (the process stops with SIGSTOP, and
//                          makes the call once continued, so that a test
//                          can act at that moment)
//   INSIGNIO_FAULT_LOG     a file that gets one line when the fault is made
// Without INSIGNIO_FAULT_CALL every call goes through unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::atomic<long> g_calls{0};

const char* Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool Concerns(const char* call, const char* path)
{
    return std::strcmp(Setting("INSIGNIO_FAULT_CALL"), call) == 0 && *Setting("INSIGNIO_FAULT_MATCH") != '\0' &&
           std::strstr(path, Setting("INSIGNIO_FAULT_MATCH")) != nullptr;
}

bool ConcernsDescriptor(const char* call, int fd)
{
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return Concerns(call, path);
}

// True when this concerned call is the one chosen to fail.
bool IsChosenCall()
{
    return ++g_calls == std::atol(Setting("INSIGNIO_FAULT_INDEX"));
}

void NoteFault()
{
    const char* log = Setting("INSIGNIO_FAULT_LOG");
    if (*log == '\0')
        return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const char line[] = "fault\n";
        using WriteFunction = ssize_t (*)(int, const void*, size_t);
        reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"))(fd, line, sizeof line - 1);
        close(fd);
    }
}

// The error the chosen call fails with; 0 for the actions that are no error.
int ChosenError()
{
    const char* action = Setting("INSIGNIO_FAULT_ACTION");
    if (std::strcmp(action, "KILL") == 0)
        kill(getpid(), SIGKILL);
    if (std::strcmp(action, "INT") == 0)
        kill(getpid(), SIGINT);
    if (std::strcmp(action, "STOP") == 0)
        kill(getpid(), SIGSTOP);
    if (std::strcmp(action, "ENOSPC") == 0)
        return ENOSPC;
    if (std::strcmp(action, "EIO") == 0)
        return EIO;
    if (std::strcmp(action, "EDQUOT") == 0)
        return EDQUOT;
    return 0;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (ConcernsDescriptor("write", fd) && IsChosenCall()) {
        NoteFault();
        if (const int error = ChosenError()) {
            errno = error;
            return -1;
        }
        if (std::strcmp(Setting("INSIGNIO_FAULT_ACTION"), "FLIP") == 0 && count > 0) {
            std::vector<char> wrong(static_cast<const char*>(buffer), static_cast<const char*>(buffer) + count);
            wrong[count / 2] ^= 0x40;
            return real(fd, wrong.data(), count);
        }
    }
    return real(fd, buffer, count);
}

extern "C" int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    if (ConcernsDescriptor("fsync", fd) && IsChosenCall()) {
        NoteFault();
        if (const int error = ChosenError()) {
            errno = error;
            return -1;
        }
    }
    return real(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    if (Concerns("rename", from) && IsChosenCall()) {
        NoteFault();
        if (const int error = ChosenError()) {
            errno = error;
            return -1;
        }
    }
    return real(from, to);
}

// The exchange of two names counts as a rename of FROM.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (Concerns("rename", from) && IsChosenCall()) {
        NoteFault();
        if (const int error = ChosenError()) {
            errno = error;
            return -1;
        }
    }
    return real(fromFolder, from, toFolder, to, flags);
}
