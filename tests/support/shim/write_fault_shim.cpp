// A library preloaded (LD_PRELOAD) into a program under test to make
// chosen calls on chosen files fail, as a full disk, a failing disk or a
// crash would. Set in the environment:
//   INSIGNIO_FAULT_MATCH   part of the path of the files concerned
//   INSIGNIO_FAULT_CALL    write, fsync, rename (rename or renameat2: the
//                          path renamed) or link (the new name); a list
//                          ("link,rename") counts the calls of each kind
//                          together
//   INSIGNIO_FAULT_INDEX   which call on such files fails, counted from 1;
//                          a list ("2,3") names several
//   INSIGNIO_FAULT_ACTION  ENOSPC, EIO, EDQUOT, EINVAL or EPERM (the call
//                          fails with that error; EINVAL for renameat2: a
//                          file system without the exchange of names; EPERM
//                          for link: one without hard links, as vfat), FLIP (write: one byte is written wrong),
//                          KILL (the process is killed with SIGKILL
//                          instead of making the call), INT (SIGINT is
//                          sent to the process, whose handler then runs),
//                          or STOP (the process stops with SIGSTOP, and
//                          makes the call once continued, so that a test
//                          can act at that moment); a list ("EIO,INT")
//                          gives each index of INSIGNIO_FAULT_INDEX its own
//                          action, one action stands for all of them
//   INSIGNIO_FAULT_LOG     a file that gets one line when the fault is made
// Without INSIGNIO_FAULT_CALL every call goes through unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::atomic<long> g_calls{0};

const char* Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether CALL is one of INSIGNIO_FAULT_CALL's (a comma-separated list).
bool IsChosenKind(const char* call)
{
    const std::string calls = std::string(",") + Setting("INSIGNIO_FAULT_CALL") + ",";
    return calls.find(std::string(",") + call + ",") != std::string::npos;
}

bool Concerns(const char* call, const char* path)
{
    return IsChosenKind(call) && *Setting("INSIGNIO_FAULT_MATCH") != '\0' &&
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

// The item at POSITION of the comma-separated LIST, or the last one when
// the list is shorter; empty for an empty list.
std::string ListItem(const std::string& list, size_t position)
{
    size_t start = 0;
    for (size_t i = 0; i < position; ++i) {
        const size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return list.substr(start, list.find(',', start) - start);
}

// The action of this concerned call when it is one chosen to fail (its
// number in INSIGNIO_FAULT_INDEX); empty when it goes through.
std::string ChosenAction()
{
    const long call = ++g_calls;
    const std::string indexes = Setting("INSIGNIO_FAULT_INDEX");
    for (size_t position = 0, start = 0; start <= indexes.size(); ++position) {
        const size_t comma = std::min(indexes.find(',', start), indexes.size());
        if (std::atol(indexes.substr(start, comma - start).c_str()) == call)
            return ListItem(Setting("INSIGNIO_FAULT_ACTION"), position);
        start = comma + 1;
    }
    return {};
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

// Makes ACTION of a chosen call; the error the call fails with, 0 for the
// actions that are no error.
int ChosenError(const std::string& action)
{
    if (action == "KILL")
        kill(getpid(), SIGKILL);
    if (action == "INT")
        kill(getpid(), SIGINT);
    if (action == "STOP")
        kill(getpid(), SIGSTOP);
    if (action == "ENOSPC")
        return ENOSPC;
    if (action == "EIO")
        return EIO;
    if (action == "EDQUOT")
        return EDQUOT;
    if (action == "EINVAL")
        return EINVAL;
    if (action == "EPERM")
        return EPERM;
    return 0;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Makes the chosen action of a call that CONCERNS the chosen call, if it
// does: true when the call is to fail then, with errno set.
bool FailsAsChosen(bool concerns)
{
    const std::string action = concerns ? ChosenAction() : "";
    if (action.empty())
        return false;
    NoteFault();
    const int error = ChosenError(action);
    if (error != 0)
        errno = error;
    return error != 0;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (const std::string action = ConcernsDescriptor("write", fd) ? ChosenAction() : ""; !action.empty()) {
        NoteFault();
        if (const int error = ChosenError(action)) {
            errno = error;
            return -1;
        }
        if (action == "FLIP" && count > 0) {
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
    if (FailsAsChosen(ConcernsDescriptor("fsync", fd)))
        return -1;
    return real(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    if (FailsAsChosen(Concerns("rename", from)))
        return -1;
    return real(from, to);
}

// The exchange of two names counts as a rename of FROM.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (FailsAsChosen(Concerns("rename", from)))
        return -1;
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int link(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("link");
    if (FailsAsChosen(Concerns("link", to)))
        return -1;
    return real(from, to);
}
