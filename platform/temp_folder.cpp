#include "platform/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

// Work folders are named "insignio-<process number>-XXXXXX".
constexpr const char* WORK_FOLDER_PREFIX = "insignio-";
constexpr size_t MKDTEMP_SUFFIX_LENGTH = 6;

// ---- paths removed by a terminating signal ----
//
// The handler may run at any moment in any thread, so the registry is a fixed
// table of slots whose state is changed with atomic operations only, and the
// handler uses nothing but system calls.

enum SlotState : int { SLOT_FREE, SLOT_BUSY, SLOT_FILE, SLOT_FOLDER };

// An update holds its temporary image and each logo's work folder; previews
// computed in the background may hold a few more.
constexpr size_t SLOT_COUNT = 64;
constexpr size_t SLOT_PATH_SIZE = 4096;  // PATH_MAX on Linux

struct Slot {
    std::atomic<int> state{SLOT_FREE};
    char path[SLOT_PATH_SIZE];
};

std::array<Slot, SLOT_COUNT> g_slots;
std::once_flag g_handlersInstalled;

// The interruption report, kept twice: a new one is written into the copy
// the handler does not read and then published with one store, so that a
// signal at any moment finds a whole report (or none before the first).
constexpr size_t REPORT_LINE_SIZE = 2 * SLOT_PATH_SIZE;
struct InterruptionReport {
    std::atomic<bool> hasReplacement{false};
    std::atomic<dev_t> replacementDevice{0};
    std::atomic<ino_t> replacementInode{0};
    char target[SLOT_PATH_SIZE];
    char notWrittenLine[REPORT_LINE_SIZE];
    size_t notWrittenLength = 0;
    char doneLine[REPORT_LINE_SIZE];
    size_t doneLength = 0;
};
std::array<InterruptionReport, 2> g_reports;
std::atomic<int> g_publishedReport{-1};

// A file put in place for the update of the report's target that a signal
// takes back while that target is not replaced (see
// SetRevocationOnInterruption). Its paths are written only while it is not
// armed.
struct InterruptionRevocation {
    std::atomic<bool> armed{false};
    char placed[SLOT_PATH_SIZE];
    char kept[SLOT_PATH_SIZE];
};
InterruptionRevocation g_revocation;

// An exchange of a replacement's temporary name with its target's name
// that is under way (see SetExchangeOnInterruption). Its paths are written
// only while it is not armed.
struct InterruptedExchange {
    std::atomic<bool> armed{false};
    char temporary[SLOT_PATH_SIZE];
    char target[SLOT_PATH_SIZE];
    dev_t placedDevice = 0;
    ino_t placedInode = 0;
    dev_t expectedDevice = 0;
    ino_t expectedInode = 0;
};
InterruptedExchange g_exchange;

// The characters mkstemp puts in place of the Xs.
constexpr char NAME_CHARACTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr const char* PATTERN_SUFFIX = "XXXXXX";
constexpr int CREATE_ATTEMPTS = 100;

// SIGPIPE too: standard output a pipe whose reader has gone (a script's
// "| head") ends the program at its next line, in the middle of an update.
constexpr int TERMINATING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Removes the files directly inside the folder at PATH, then the folder.
// Work folders hold no subfolders.
void RemoveFolderWithSystemCalls(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char entries[4096];
        // Entries removed while reading may shift the rest: read again from
        // the start until only "." and ".." are left.
        for (bool removedAny = true; removedAny;) {
            removedAny = false;
            ::lseek(fd, 0, SEEK_SET);
            for (;;) {
                const long count = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
                if (count <= 0)
                    break;
                for (long at = 0; at < count;) {
                    // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
                    unsigned short recordLength;
                    std::memcpy(&recordLength, entries + at + 16, sizeof recordLength);
                    const char* name = entries + at + 19;
                    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && ::unlinkat(fd, name, 0) == 0)
                        removedAny = true;
                    at += recordLength;
                }
            }
        }
        ::close(fd);
    }
    ::rmdir(path);
}

// write(2) only: the handler may not use stdio or allocate.
void WriteToStandardError(const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Writes the report's line and returns whether its target has been
// replaced (true when there is no report: nothing to take back then).
bool WriteInterruptionReport()
{
    const int published = g_publishedReport.load();
    if (published < 0)
        return true;
    const InterruptionReport& report = g_reports[static_cast<size_t>(published)];
    struct stat st {};
    const bool done = report.hasReplacement.load() && ::stat(report.target, &st) == 0 &&
                      st.st_dev == report.replacementDevice.load() && st.st_ino == report.replacementInode.load();
    if (done)
        WriteToStandardError(report.doneLine, report.doneLength);
    else
        WriteToStandardError(report.notWrittenLine, report.notWrittenLength);
    return done;
}

void RevokeWhatWasPlaced()
{
    if (!g_revocation.armed.load())
        return;
    if (g_revocation.kept[0] != '\0')
        ::rename(g_revocation.kept, g_revocation.placed);
    else
        ::unlink(g_revocation.placed);
}

// An exchange that put under the temporary name a file that is neither the
// one made nor the one expected (another program's, saved under the
// target's name) is made again, which puts that file back before the
// temporary name is removed; a rename of it over the new file when the
// exchange back fails, as the update itself does.
void UndoForeignExchange()
{
    if (!g_exchange.armed.load())
        return;
    struct stat st {};
    if (::lstat(g_exchange.temporary, &st) != 0)
        return;
    const bool placed = st.st_dev == g_exchange.placedDevice && st.st_ino == g_exchange.placedInode;
    const bool expected = st.st_dev == g_exchange.expectedDevice && st.st_ino == g_exchange.expectedInode;
    if (!placed && !expected &&
        ::renameat2(AT_FDCWD, g_exchange.temporary, AT_FDCWD, g_exchange.target, RENAME_EXCHANGE) != 0)
        ::rename(g_exchange.temporary, g_exchange.target);
}

size_t CopyCut(char* to, size_t room, const std::string& from)
{
    const size_t length = std::min(from.size(), room - 1);
    std::memcpy(to, from.data(), length);
    to[length] = '\0';
    return length;
}

extern "C" void RemoveTemporaryPathsAndExit(int signalNumber)
{
    const int savedErrno = errno;
    UndoForeignExchange();
    if (!WriteInterruptionReport())
        RevokeWhatWasPlaced();
    errno = savedErrno;
    for (Slot& slot : g_slots) {
        const int state = slot.state.load();
        if (state == SLOT_FILE)
            ::unlink(slot.path);
        else if (state == SLOT_FOLDER)
            RemoveFolderWithSystemCalls(slot.path);
    }
    ::_exit(128 + signalNumber);
}

void InstallSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryPathsAndExit;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : TERMINATING_SIGNALS)
        sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : TERMINATING_SIGNALS) {
        // A signal the program was started with ignored stays ignored (nohup).
        struct sigaction previous {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

// ---- work folders ----

std::string TempRoot()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string root = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    if (root.back() != '/')
        root += '/';
    return root;
}

// The process number in a work folder's name, or 0 when NAME is not one.
pid_t OwnerOfWorkFolder(const std::string& name)
{
    const size_t prefixLength = std::strlen(WORK_FOLDER_PREFIX);
    if (name.compare(0, prefixLength, WORK_FOLDER_PREFIX) != 0)
        return 0;
    const size_t dash = name.find('-', prefixLength);
    if (dash == std::string::npos || dash == prefixLength || name.size() != dash + 1 + MKDTEMP_SUFFIX_LENGTH)
        return 0;
    long pid = 0;
    for (size_t i = prefixLength; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 99999999)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return static_cast<pid_t>(pid);
}

}  // namespace

bool ProcessIsGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void InstallTerminationHandlers()
{
    std::call_once(g_handlersInstalled, InstallSignalHandlers);
}

void RestoreDefaultTerminationActions()
{
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (const int signalNumber : TERMINATING_SIGNALS)
        ::sigaction(signalNumber, &plain, nullptr);
}

void SetInterruptionReport(const std::string& target, const std::string& notWrittenLine, const std::string& doneLine)
{
    const size_t next = g_publishedReport.load() == 0 ? 1 : 0;
    InterruptionReport& report = g_reports[next];
    report.hasReplacement.store(false);
    CopyCut(report.target, sizeof report.target, target);
    report.notWrittenLength = CopyCut(report.notWrittenLine, sizeof report.notWrittenLine, notWrittenLine);
    report.doneLength = CopyCut(report.doneLine, sizeof report.doneLine, doneLine);
    g_publishedReport.store(static_cast<int>(next));
    // Only now: a handler installed before would end the program without a
    // word in between.
    InstallTerminationHandlers();
}

bool SetRevocationOnInterruption(const std::string& placed, const std::string& kept)
{
    if (g_revocation.armed.load() || placed.size() >= SLOT_PATH_SIZE || kept.size() >= SLOT_PATH_SIZE)
        return false;
    CopyCut(g_revocation.placed, sizeof g_revocation.placed, placed);
    CopyCut(g_revocation.kept, sizeof g_revocation.kept, kept);
    g_revocation.armed.store(true);
    InstallTerminationHandlers();
    return true;
}

void ClearRevocationOnInterruption()
{
    g_revocation.armed.store(false);
}

void SetExchangeOnInterruption(const std::string& temporary, const std::string& target, const struct stat& placed,
                               const struct stat& expected)
{
    if (g_exchange.armed.load() || temporary.size() >= SLOT_PATH_SIZE || target.size() >= SLOT_PATH_SIZE)
        return;
    CopyCut(g_exchange.temporary, sizeof g_exchange.temporary, temporary);
    CopyCut(g_exchange.target, sizeof g_exchange.target, target);
    g_exchange.placedDevice = placed.st_dev;
    g_exchange.placedInode = placed.st_ino;
    g_exchange.expectedDevice = expected.st_dev;
    g_exchange.expectedInode = expected.st_ino;
    g_exchange.armed.store(true);
    InstallTerminationHandlers();
}

void ClearExchangeOnInterruption()
{
    g_exchange.armed.store(false);
}

void ReportReplacementOnInterruption(int fd)
{
    struct stat st {};
    const int published = g_publishedReport.load();
    if (published < 0 || ::fstat(fd, &st) != 0)
        return;
    InterruptionReport& report = g_reports[static_cast<size_t>(published)];
    report.replacementDevice.store(st.st_dev);
    report.replacementInode.store(st.st_ino);
    report.hasReplacement.store(true);
}

int CreateRegisteredTemporary(std::string& pattern, bool isFolder)
{
    InstallTerminationHandlers();
    const size_t suffixLength = std::strlen(PATTERN_SUFFIX);
    if (pattern.size() < suffixLength || pattern.compare(pattern.size() - suffixLength, suffixLength, PATTERN_SUFFIX) != 0 ||
        pattern.size() >= SLOT_PATH_SIZE) {
        errno = EINVAL;
        return -1;
    }
    Slot* slot = nullptr;
    for (Slot& candidate : g_slots) {
        int expected = SLOT_FREE;
        if (candidate.state.compare_exchange_strong(expected, SLOT_BUSY)) {
            slot = &candidate;
            break;
        }
    }
    if (!slot) {
        errno = EMFILE;
        return -1;
    }
    std::memcpy(slot->path, pattern.c_str(), pattern.size() + 1);
    char* suffix = slot->path + pattern.size() - suffixLength;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            break;
        for (size_t i = 0; i < suffixLength; ++i)
            suffix[i] = NAME_CHARACTERS[random[i] % (sizeof NAME_CHARACTERS - 1)];
        // Registered before it exists: a signal now removes a name that may
        // not be there yet, which does no harm.
        slot->state.store(isFolder ? SLOT_FOLDER : SLOT_FILE);
        const int made = isFolder ? ::mkdir(slot->path, 0700)
                                  : ::open(slot->path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0) {
            pattern = slot->path;
            return isFolder ? 0 : made;
        }
        const int error = errno;
        slot->state.store(SLOT_BUSY);
        if (error != EEXIST) {
            slot->state.store(SLOT_FREE);
            errno = error;
            return -1;
        }
    }
    slot->state.store(SLOT_FREE);
    errno = EEXIST;
    return -1;
}

void RegisterTemporaryPath(const std::string& path, bool isFolder)
{
    InstallTerminationHandlers();
    if (path.size() >= SLOT_PATH_SIZE)
        return;
    for (Slot& slot : g_slots) {
        int expected = SLOT_FREE;
        if (slot.state.compare_exchange_strong(expected, SLOT_BUSY)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.state.store(isFolder ? SLOT_FOLDER : SLOT_FILE);
            return;
        }
    }
}

void UnregisterTemporaryPath(const std::string& path)
{
    for (Slot& slot : g_slots) {
        int state = slot.state.load();
        if ((state == SLOT_FILE || state == SLOT_FOLDER) && path == slot.path &&
            slot.state.compare_exchange_strong(state, SLOT_BUSY)) {
            slot.state.store(SLOT_FREE);
            return;
        }
    }
}

int RemoveStaleTempFolders(const std::string& tmpRoot)
{
    DIR* folder = ::opendir(tmpRoot.c_str());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const pid_t owner = OwnerOfWorkFolder(name);
        if (owner <= 0 || owner == ::getpid() || !ProcessIsGone(owner))
            continue;
        struct stat st {};
        const std::string path = tmpRoot + name;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        std::error_code ignored;
        if (std::filesystem::remove_all(path, ignored) > 0)
            ++removed;
    }
    ::closedir(folder);
    return removed;
}

std::optional<CTempFolder> CTempFolder::Create()
{
    const std::string root = TempRoot();
    static std::once_flag staleFoldersRemoved;
    std::call_once(staleFoldersRemoved, [&root] { RemoveStaleTempFolders(root); });
    std::string pattern = root + WORK_FOLDER_PREFIX + std::to_string(::getpid()) + "-" + PATTERN_SUFFIX;
    if (CreateRegisteredTemporary(pattern, true) != 0)
        return std::nullopt;
    return CTempFolder(pattern + '/');
}

CTempFolder::CTempFolder(std::string path) : m_strPath(std::move(path)) {}

CTempFolder::CTempFolder(CTempFolder&& other) noexcept : m_strPath(std::exchange(other.m_strPath, {})) {}

CTempFolder& CTempFolder::operator=(CTempFolder&& other) noexcept
{
    if (this != &other) {
        Remove();
        m_strPath = std::exchange(other.m_strPath, {});
    }
    return *this;
}

CTempFolder::~CTempFolder()
{
    Remove();
}

void CTempFolder::Remove()
{
    if (m_strPath.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_strPath, ignored);
    UnregisterTemporaryPath(m_strPath.substr(0, m_strPath.size() - 1));
    m_strPath.clear();
}
