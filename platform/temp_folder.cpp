#include "platform/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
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

constexpr int TERMINATING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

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

extern "C" void RemoveTemporaryPathsAndExit(int signalNumber)
{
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

bool ProcessIsGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

void RegisterTemporaryPath(const std::string& path, bool isFolder)
{
    std::call_once(g_handlersInstalled, InstallSignalHandlers);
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
    std::string pattern = root + WORK_FOLDER_PREFIX + std::to_string(::getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return std::nullopt;
    RegisterTemporaryPath(pattern, true);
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
