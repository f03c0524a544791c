#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "platform/temp_folder.h"

namespace {

// A replacement's temporary file is named
// ".<target's name>.insignio-<process number>-XXXXXX", hidden beside its
// target. The process number tells a file left by a run that has ended from
// one still being written, and from a file of the user's of a like name.
constexpr const char* REPLACEMENT_INFIX = ".insignio-";
constexpr size_t MKSTEMP_SUFFIX_LENGTH = 6;
// The most digits a process number has (pid_t is 32 bits).
constexpr size_t PROCESS_NUMBER_DIGITS = 10;
// The piece in which a file's bytes are copied or compared, so that a long
// file never has to be in memory.
constexpr size_t COPY_PIECE_SIZE = size_t{1} << 20;
// The most symbolic links followed to the file a write makes, as the
// system's own limit (MAXSYMLINKS) has it.
constexpr int MAX_LINKS_FOLLOWED = 40;
// How often a waiting lock is tried again.
constexpr std::chrono::milliseconds LOCK_RETRY_INTERVAL{50};

// Non-blocking open, so that naming a pipe cannot hang the program before the
// file type has been checked. On failure errno holds the reason, or
// NOT_REGULAR is set for anything but a regular file or a folder.
int OpenRegularFile(const std::string& path, int flags, bool& notRegular)
{
    notRegular = false;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // Saved because close may overwrite the errno that the caller is going to read.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        notRegular = !S_ISDIR(st.st_mode);
        ::close(fd);
        // A folder is reported through errno as EISDIR. For other kinds there is no system error,
        // so errno is 0 and notRegular alone carries the reason.
        errno = S_ISDIR(st.st_mode) ? EISDIR : 0;
        return -1;
    }
    // Non-blocking mode was wanted only for the opening; later reads and writes get an ordinary
    // descriptor.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

Failure OpenFailure(const std::string& path, bool notRegular, int error)
{
    // Checked first because errno is 0 in this case and would give no useful text.
    if (notRegular)
        return Failure{path, REASON_NOT_REGULAR_FILE};
    return SystemFailure(path, error);
}

// The target's name is cut where the whole name would pass the longest a
// file name may be (NAME_MAX), so that a file of a name of any length can be
// replaced; the cut name still tells which file the temporary one is for.
std::string CutName(const std::string& target)
{
    constexpr size_t NAME_ROOM = NAME_MAX - 1 - std::char_traits<char>::length(REPLACEMENT_INFIX) -
                                 PROCESS_NUMBER_DIGITS - 1 - MKSTEMP_SUFFIX_LENGTH;
    return NameOfPath(target).substr(0, NAME_ROOM);
}

std::string ReplacementPrefix(const std::string& target)
{
    return "." + CutName(target) + REPLACEMENT_INFIX;
}

// The mkstemp pattern of this process's temporary files beside TARGET.
std::string ReplacementPattern(const std::string& target)
{
    return FolderOfPath(target) + "/" + ReplacementPrefix(target) + std::to_string(::getpid()) + "-XXXXXX";
}

// A replacement's temporary file as its name tells: the process that made
// it and the (cut) name of its target.
struct ReplacementName {
    pid_t maker = 0;
    std::string target;
};

// What NAME tells when it is the name a replacement gives its temporary file
// (read from its end: ".insignio-", the process number, "-" and mkstemp's
// six letters and digits); nothing for any other name.
std::optional<ReplacementName> ReadReplacementName(const std::string& name)
{
    const size_t infixLength = std::char_traits<char>::length(REPLACEMENT_INFIX);
    if (name.size() < 2 + infixLength + 2 + MKSTEMP_SUFFIX_LENGTH || name[0] != '.')
        return std::nullopt;
    const size_t dash = name.size() - MKSTEMP_SUFFIX_LENGTH - 1;
    const size_t infix = name.rfind(REPLACEMENT_INFIX, dash);
    if (name[dash] != '-' || infix == std::string::npos || infix == 0)
        return std::nullopt;
    const bool letters = std::all_of(name.begin() + static_cast<ptrdiff_t>(dash) + 1, name.end(),
                                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    const size_t digits = infix + infixLength;
    pid_t maker = 0;
    const char* end = name.data() + dash;
    const auto [last, error] = std::from_chars(name.data() + digits, end, maker);
    if (!letters || dash - digits > PROCESS_NUMBER_DIGITS || error != std::errc() || last != end ||
        name[digits] == '0' || maker <= 0)
        return std::nullopt;
    return ReplacementName{maker, name.substr(1, infix - 1)};
}

// The data ranges of the file FD from FROM up to TO, in order, as the file
// system reports them; everything counts as data where it cannot tell.
// VISIT(start, end) returns false to stop; ForEachDataRange then returns false.
template <typename Visit>
bool ForEachDataRange(int fd, uint64_t from, uint64_t to, Visit visit)
{
    uint64_t at = from;
    while (at < to) {
        const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            return true;  // only a hole up to the end of the file
        if (data < 0)
            return visit(at, to);
        if (static_cast<uint64_t>(data) >= to)
            return true;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        const uint64_t end = hole < 0 ? to : std::min<uint64_t>(static_cast<uint64_t>(hole), to);
        if (!visit(static_cast<uint64_t>(data), end))
            return false;
        at = end;
    }
    return true;
}

// Gives the file TO the extended attributes of the file FROM, as far as the
// file system and this user's rights allow: an access control list (kept as
// one) grants others what the permission bits alone do not tell.
void CopyExtendedAttributes(int from, int to)
{
    const ssize_t listLength = ::flistxattr(from, nullptr, 0);
    if (listLength <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(listLength));
    const ssize_t namesLength = ::flistxattr(from, names.data(), names.size());
    std::vector<char> value;
    for (ssize_t at = 0; at < namesLength; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        const ssize_t valueLength = ::fgetxattr(from, name, nullptr, 0);
        if (valueLength < 0)
            continue;
        value.resize(static_cast<size_t>(valueLength));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0)
            (void)::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0);
    }
}

bool TimesEqual(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileState StateOf(const struct stat& st)
{
    return FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

}  // namespace

std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOfPath(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

bool FileState::operator==(const FileState& other) const
{
    return IsSameFile(other) && length == other.length && TimesEqual(modified, other.modified) &&
           TimesEqual(changed, other.changed);
}

std::optional<FileState> StateOfPath(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return StateOf(st);
}

Failure SystemFailure(const std::string& path, int error)
{
    return Failure{path, error != 0 ? std::strerror(error) : "unknown error"};
}

// ---- CFileReader ----

CFileReader::~CFileReader()
{
    Close();
}

// The source is left with -1, so the descriptor has one owner and is closed once.
CFileReader::CFileReader(CFileReader&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CFileReader& CFileReader::operator=(CFileReader&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Status CFileReader::Open(const std::string& path)
{
    Close();
    bool notRegular = false;
    m_fd = OpenRegularFile(path, O_RDONLY, notRegular);
    if (m_fd < 0)
        return OpenFailure(path, notRegular, errno);
    return Success();
}

void CFileReader::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Gives 0 for a reader that is not open or a failing fstat as well as for an empty file.
uint64_t CFileReader::Length() const
{
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Repeats short reads until COUNT bytes are there. A smaller result means the end of the file, an
// error or a reader that is not open. pread leaves the descriptor's own position alone, so calls
// do not disturb each other.
size_t CFileReader::ReadAt(uint64_t pos, void* buffer, size_t count) const
{
    size_t done = 0;
    while (done < count && m_fd >= 0) {
        const ssize_t n = pread(m_fd, static_cast<char*>(buffer) + done, count - done,
                                static_cast<off_t>(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

namespace {

template <typename Bytes>
Result<Bytes> ReadWhole(const CFileReader& file, const std::string& pathForMessages)
{
    try {
        // The length is taken once: bytes appended later are not read, and a file that shrinks
        // meanwhile gives a failure instead of a tail of zeros.
        Bytes bytes(static_cast<size_t>(file.Length()));
        // Reaching the end of the file does not set errno, so it is cleared here to tell a
        // shortened file from a read error.
        errno = 0;
        if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size())
            return errno != 0 ? SystemFailure(pathForMessages, errno)
                              : Failure{pathForMessages, "the file became shorter while it was read"};
        return bytes;
    } catch (const std::bad_alloc&) {
        // A file too large for the memory becomes an ordinary Failure instead of an exception.
        return SystemFailure(pathForMessages, ENOMEM);
    }
}

template <typename Bytes>
Result<Bytes> ReadContentsOf(const std::string& path)
{
    CFileReader file;
    if (Status opened = file.Open(path); !opened)
        return opened.Error();
    return ReadWhole<Bytes>(file, path);
}

}  // namespace

Result<std::vector<uint8_t>> CFileReader::ReadAll(const std::string& pathForMessages) const
{
    return ReadWhole<std::vector<uint8_t>>(*this, pathForMessages);
}

Result<std::vector<uint8_t>> CFileReader::ReadRange(uint64_t pos, uint64_t count,
                                                     const std::string& pathForMessages) const
{
    try {
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        errno = 0;
        if (ReadAt(pos, bytes.data(), bytes.size()) != bytes.size())
            return errno != 0 ? SystemFailure(pathForMessages, errno)
                              : Failure{pathForMessages, "the file became shorter while it was read"};
        return bytes;
    } catch (const std::bad_alloc&) {
        return SystemFailure(pathForMessages, ENOMEM);
    }
}

std::optional<FileState> CFileReader::State() const
{
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return std::nullopt;
    return StateOf(st);
}

Result<std::vector<uint8_t>> ReadFileContents(const std::string& path)
{
    return ReadContentsOf<std::vector<uint8_t>>(path);
}

Result<LargeVector<uint8_t>> ReadLargeFileContents(const std::string& path)
{
    return ReadContentsOf<LargeVector<uint8_t>>(path);
}

// Repeats partial writes until everything is out; ERROR is set only when the result is false. Work
// in a child process may call this after a fork, so it must not come to allocate memory or take
// locks.
bool WriteAll(int fd, const void* data, size_t count, int& error)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        // Writing nothing without an error would otherwise keep the loop going for ever.
        if (n == 0) {
            error = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

Result<StdioFile> OpenRegularStdioFile(const std::string& path)
{
    bool notRegular = false;
    const int fd = OpenRegularFile(path, O_RDONLY, notRegular);
    // Unlike OpenFailure, this gives a folder the same reason as other files that are not regular.
    if (fd < 0)
        return notRegular || errno == EISDIR ? Failure{path, REASON_NOT_REGULAR_FILE} : SystemFailure(path, errno);
    std::FILE* file = ::fdopen(fd, "rb");
    // fdopen takes the descriptor over only when it succeeds; after a failure it still has to be
    // closed here.
    if (!file) {
        const int error = errno;
        ::close(fd);
        return SystemFailure(path, error);
    }
    return StdioFile(file);
}

// Follows symbolic links to the real file. It fails when the file does not exist yet.
Result<std::string> ResolveFilePath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return SystemFailure(path, errno);
    return std::string(resolved);
}

std::string PathToWrite(const std::string& path)
{
    std::string target = path;
    for (int hop = 0; hop < MAX_LINKS_FOLLOWED; ++hop) {
        if (const Result<std::string> resolved = ResolveFilePath(target))
            return *resolved;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0)
            return target;
        const std::string next(link, static_cast<size_t>(length));
        target = next.starts_with('/') ? next : FolderOfPath(target) + "/" + next;
    }
    return target;
}

// ---- CFileLock ----

CFileLock::Outcome CFileLock::Acquire(const std::string& path, std::chrono::milliseconds patience, CFileLock& lock,
                                      Failure& failure)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        CFileReader reader;
        if (Status opened = reader.Open(path); !opened) {
            failure = opened.Error();
            return Outcome::Failed;
        }
        while (::flock(reader.Descriptor(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                failure = SystemFailure(path, errno);
                return Outcome::Failed;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                failure = Failure{path, "is being updated by another program"};
                return Outcome::Busy;
            }
            std::this_thread::sleep_for(LOCK_RETRY_INTERVAL);
        }
        // The program that held the lock may have renamed a new file over
        // PATH: the lock then guards a file that is no longer the image.
        struct stat locked {};
        struct stat current {};
        if (fstat(reader.Descriptor(), &locked) != 0) {
            failure = SystemFailure(path, errno);
            return Outcome::Failed;
        }
        if (::stat(path.c_str(), &current) == 0 && current.st_dev == locked.st_dev &&
            current.st_ino == locked.st_ino) {
            lock.m_reader = std::move(reader);
            lock.m_mode = locked.st_mode & 07777;
            lock.m_owner = locked.st_uid;
            lock.m_group = locked.st_gid;
            lock.m_links = locked.st_nlink;
            return Outcome::Locked;
        }
    }
}

// ---- CFileReplacement ----

Result<CFileReplacement> CFileReplacement::Begin(const std::string& target, const CFileLock& lock)
{
    // Renaming would replace a file that the user may not write; refuse it as
    // writing it in place would have been refused.
    bool notRegular = false;
    const int probe = OpenRegularFile(target, O_WRONLY, notRegular);
    if (probe < 0)
        return OpenFailure(target, notRegular, errno);
    ::close(probe);
    Result<CFileReplacement> replacement = CreateOwnedBeside(target, lock.Mode(), lock.Owner(), lock.Group());
    if (replacement)
        CopyExtendedAttributes(lock.Reader().Descriptor(), replacement->m_fd);
    return replacement;
}

Result<std::optional<mode_t>> CFileReplacement::ModeOfWritableTarget(const std::string& target)
{
    bool notRegular = false;
    const int probe = OpenRegularFile(target, O_WRONLY, notRegular);
    if (probe < 0) {
        if (notRegular || errno != ENOENT)
            return OpenFailure(target, notRegular, errno);
        return std::optional<mode_t>();
    }
    struct stat st {};
    const bool known = fstat(probe, &st) == 0;
    const int error = errno;
    ::close(probe);
    if (!known)
        return SystemFailure(target, error);
    return std::optional<mode_t>(st.st_mode & 07777);
}

Result<CFileReplacement> CFileReplacement::BeginUnlocked(const std::string& target)
{
    const Result<std::optional<mode_t>> existing = ModeOfWritableTarget(target);
    if (!existing)
        return existing.Error();
    if (*existing)
        return CreateBeside(target, **existing);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return CreateBeside(target, 0666 & ~mask);
}

Result<CFileReplacement> CFileReplacement::BeginCopyOf(const std::string& target, const CFileReader& source)
{
    if (const Result<std::optional<mode_t>> existing = ModeOfWritableTarget(target); !existing)
        return existing.Error();
    struct stat st {};
    if (::fstat(source.Descriptor(), &st) != 0)
        return SystemFailure(target, errno);
    Result<CFileReplacement> replacement = CreateOwnedBeside(target, st.st_mode & 07777, st.st_uid, st.st_gid);
    if (replacement)
        CopyExtendedAttributes(source.Descriptor(), replacement->m_fd);
    return replacement;
}

Result<CFileReplacement> CFileReplacement::CreateOwnedBeside(const std::string& target, mode_t mode, uid_t owner,
                                                             gid_t group)
{
    Result<CFileReplacement> replacement = CreateBeside(target, mode);
    if (!replacement)
        return replacement;
    // Root gives the new file the owner too; another user can give it only
    // the group, one it is a member of, so that the others of that group
    // keep their rights to a file they share. Changing either may clear
    // set-id bits, which are then set again.
    const bool ownerCanBeGiven = ::geteuid() == 0 || owner == ::geteuid();
    const int fd = replacement.Value().m_fd;
    (void)!::fchown(fd, ownerCanBeGiven ? owner : static_cast<uid_t>(-1), group);
    if (::fchmod(fd, mode) != 0)
        return SystemFailure(target, errno);
    return replacement;
}

Result<CFileReplacement> CFileReplacement::CreateBeside(const std::string& target, mode_t mode)
{
    const std::string folder = FolderOfPath(target);
    std::string pattern = ReplacementPattern(target);
    const int fd = CreateRegisteredTemporary(pattern, false);
    if (fd < 0)
        return SystemFailure(folder, errno);
    CFileReplacement replacement(target, pattern, fd);
    if (::fchmod(fd, mode) != 0)
        return SystemFailure(target, errno);
    return replacement;
}

Status WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes)
{
    Result<CFileReplacement> replacement = CFileReplacement::BeginUnlocked(PathToWrite(path));
    if (!replacement)
        return replacement.Error();
    if (Status written = replacement->Write(bytes); !written)
        return written;
    return replacement->Commit();
}

Status WriteFileOrDevice(const std::string& path, const std::vector<uint8_t>& bytes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return WriteFileReplacing(path, bytes);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return SystemFailure(path, errno);
    int error = 0;
    const bool written = WriteAll(fd, bytes.data(), bytes.size(), error);
    if (::close(fd) != 0 && written)
        error = errno;
    if (!written || error != 0)
        return SystemFailure(path, error);
    return Success();
}

CFileReplacement::CFileReplacement(std::string target, std::string tempPath, int fd)
    : m_strTarget(std::move(target)), m_strTempPath(std::move(tempPath)), m_fd(fd)
{
}

CFileReplacement::CFileReplacement(CFileReplacement&& other) noexcept
    : m_strTarget(std::move(other.m_strTarget)),
      m_strTempPath(std::exchange(other.m_strTempPath, {})),
      m_fd(std::exchange(other.m_fd, -1)),
      m_folderNotFlushed(std::move(other.m_folderNotFlushed))
{
}

CFileReplacement::~CFileReplacement()
{
    Discard();
}

// Can be called repeatedly, and does nothing after a successful Commit, which leaves neither
// descriptor nor path. The path is unregistered only after the unlink, so the file stays
// registered while it exists.
void CFileReplacement::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_strTempPath.empty()) {
        ::unlink(m_strTempPath.c_str());
        UnregisterTemporaryPath(m_strTempPath);
        m_strTempPath.clear();
    }
}

Status CFileReplacement::Write(const std::vector<uint8_t>& bytes)
{
    int error = 0;
    // Starts from an empty file, so a second Write replaces the first instead of adding to it.
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return SystemFailure(m_strTarget, errno);
    if (!WriteAll(m_fd, bytes.data(), bytes.size(), error))
        return SystemFailure(m_strTarget, error);
    // The data must be on the disk before Commit renames the file; otherwise a power cut could
    // leave the new name with incomplete content.
    if (::fsync(m_fd) != 0)
        return SystemFailure(m_strTarget, errno);
    return Success();
}

Status CFileReplacement::WriteWithTail(std::span<const uint8_t> head, const CFileReader& source, uint64_t sourceLength)
{
    int error = 0;
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return SystemFailure(m_strTarget, errno);
    if (!WriteAll(m_fd, head.data(), head.size(), error))
        return SystemFailure(m_strTarget, error);
    if (sourceLength > head.size()) {
        if (Status copied = CopyTail(source, head.size(), sourceLength); !copied)
            return copied;
    }
    if (::fsync(m_fd) != 0)
        return SystemFailure(m_strTarget, errno);
    return Success();
}

// The data of SOURCE from FROM to TO at the same offsets; the holes between
// are skipped, and the length set at the end keeps a hole there too.
Status CFileReplacement::CopyTail(const CFileReader& source, uint64_t from, uint64_t to)
{
    std::vector<uint8_t> piece;
    try {
        piece.resize(COPY_PIECE_SIZE);
    } catch (const std::bad_alloc&) {
        return SystemFailure(m_strTarget, ENOMEM);
    }
    int error = 0;
    const bool copied = ForEachDataRange(source.Descriptor(), from, to, [&](uint64_t start, uint64_t end) {
        for (uint64_t at = start; at < end;) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(end - at, piece.size()));
            errno = 0;
            if (source.ReadAt(at, piece.data(), count) != count) {
                error = errno != 0 ? errno : EIO;
                return false;
            }
            if (::lseek(m_fd, static_cast<off_t>(at), SEEK_SET) < 0) {
                error = errno;
                return false;
            }
            if (!WriteAll(m_fd, piece.data(), count, error))
                return false;
            at += count;
        }
        return true;
    });
    if (!copied)
        return SystemFailure(m_strTarget, error);
    if (::ftruncate(m_fd, static_cast<off_t>(to)) != 0)
        return SystemFailure(m_strTarget, errno);
    return Success();
}

// Opens the temporary file afresh by its path, so it works only before a successful Commit.
Result<std::vector<uint8_t>> CFileReplacement::ReadBack() const
{
    return ReadFileContents(m_strTempPath);
}

Status CFileReplacement::CheckTailReadsBack(const CFileReader& source, uint64_t from, uint64_t sourceLength) const
{
    CFileReader file;
    if (Status opened = file.Open(m_strTempPath); !opened)
        return opened.Error();
    if (file.Length() != sourceLength)
        return Failure{m_strTarget, "its length differs"};
    std::vector<uint8_t> expected;
    std::vector<uint8_t> back;
    try {
        expected.resize(COPY_PIECE_SIZE);
        back.resize(COPY_PIECE_SIZE);
    } catch (const std::bad_alloc&) {
        return SystemFailure(m_strTarget, ENOMEM);
    }
    std::optional<Failure> fault;
    ForEachDataRange(source.Descriptor(), from, sourceLength, [&](uint64_t start, uint64_t end) {
        for (uint64_t at = start; at < end;) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(end - at, expected.size()));
            if (source.ReadAt(at, expected.data(), count) != count || file.ReadAt(at, back.data(), count) != count) {
                fault = Failure{m_strTarget, "the bytes after the last chunk cannot be read"};
                return false;
            }
            if (!std::equal(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(count), back.begin())) {
                fault = Failure{m_strTarget, "the bytes after the last chunk differ"};
                return false;
            }
            at += count;
        }
        return true;
    });
    if (fault)
        return *fault;
    return Success();
}

Status CFileReplacement::TakeTimesOf(const CFileReader& source)
{
    struct stat st {};
    if (::fstat(source.Descriptor(), &st) != 0)
        return SystemFailure(m_strTarget, errno);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(m_fd, times) != 0 || ::fsync(m_fd) != 0)
        return SystemFailure(m_strTarget, errno);
    return Success();
}

void CFileReplacement::ReportCompletionOnInterruption() const
{
    ReportReplacementOnInterruption(m_fd);
}

Status CFileReplacement::Commit()
{
    if (::close(std::exchange(m_fd, -1)) != 0)
        return SystemFailure(m_strTarget, errno);
    if (::rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0)
        return SystemFailure(m_strTarget, errno);
    UnregisterTemporaryPath(m_strTempPath);
    m_strTempPath.clear();
    FlushFolder();
    return Success();
}

Result<bool> CFileReplacement::CommitOverLocked(const CFileLock& lock)
{
    struct stat made {};
    struct stat locked {};
    if (::fstat(m_fd, &made) != 0 || ::fstat(lock.Reader().Descriptor(), &locked) != 0)
        return SystemFailure(m_strTarget, errno);
    if (::close(std::exchange(m_fd, -1)) != 0)
        return SystemFailure(m_strTarget, errno);
    // A signal between the exchange and the exchange back must not remove
    // another program's file with the temporary name.
    SetExchangeOnInterruption(m_strTempPath, m_strTarget, made, locked);
    const Result<bool> committed = ExchangeWithLocked(locked);
    ClearExchangeOnInterruption();
    if (committed && *committed) {
        UnregisterTemporaryPath(m_strTempPath);
        m_strTempPath.clear();
        FlushFolder();
    }
    return committed;
}

Result<bool> CFileReplacement::ExchangeWithLocked(const struct stat& locked)
{
    if (::renameat2(AT_FDCWD, m_strTempPath.c_str(), AT_FDCWD, m_strTarget.c_str(), RENAME_EXCHANGE) != 0) {
        // A file system without the exchange (EINVAL; ENOSYS: a kernel
        // without it) takes a plain rename,
        // which leaves the moment after the last look at the target open.
        if (errno != EINVAL && errno != ENOSYS)
            return SystemFailure(m_strTarget, errno);
        if (::rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0)
            return SystemFailure(m_strTarget, errno);
    } else {
        // The temporary name now leads to what the target's name led to.
        struct stat swapped {};
        const bool wasLocked = ::lstat(m_strTempPath.c_str(), &swapped) == 0 && swapped.st_dev == locked.st_dev &&
                               swapped.st_ino == locked.st_ino;
        if (!wasLocked) {
            if (::renameat2(AT_FDCWD, m_strTempPath.c_str(), AT_FDCWD, m_strTarget.c_str(), RENAME_EXCHANGE) == 0)
                return false;
            // Without the exchange back, that file takes the name by a
            // rename, which removes the new file instead.
            if (::rename(m_strTempPath.c_str(), m_strTarget.c_str()) == 0) {
                UnregisterTemporaryPath(m_strTempPath);
                m_strTempPath.clear();
                return false;
            }
            // What another program put under the target's name is kept
            // where it is now, never removed as a temporary file.
            const int error = errno;
            const std::string kept = std::exchange(m_strTempPath, {});
            UnregisterTemporaryPath(kept);
            return Failure{m_strTarget, "another program's file, which replaced it during the update, cannot be "
                                        "put back and is kept as " + kept + ": " + std::strerror(error)};
        }
        ::unlink(m_strTempPath.c_str());
    }
    return true;
}

// The rename is durable once the folder's entry is on the disk. The new
// content is in place by now whatever this says, so it is not a failure.
void CFileReplacement::FlushFolder()
{
    const std::string folderPath = FolderOfPath(m_strTarget);
    // A file system that has no flush of folders (EINVAL) keeps its entries
    // as it can; nothing is to be told of it.
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || (::fsync(folder) != 0 && errno != EINVAL))
        m_folderNotFlushed = SystemFailure(folderPath, errno);
    if (folder >= 0)
        ::close(folder);
}

Result<CRevocableCommit> CFileReplacement::CommitRevocably(InterruptionRevokes interruption)
{
    CRevocableCommit commit(m_strTarget);
    struct stat st {};
    if (::lstat(m_strTarget.c_str(), &st) == 0)
        commit.KeepEarlier(interruption == InterruptionRevokes::Yes);
    else
        commit.m_bTargetWasNew = errno == ENOENT;
    if (interruption == InterruptionRevokes::Yes)
        commit.RevokeOnInterruption();
    if (Status committed = Commit(); !committed) {
        if (commit.m_bMovedAside)
            commit.Revoke();
        return committed.Error();
    }
    return commit;
}

CRevocableCommit::CRevocableCommit(CRevocableCommit&& other) noexcept
    : m_strTarget(std::move(other.m_strTarget)),
      m_strKeptPath(std::exchange(other.m_strKeptPath, {})),
      m_bTargetWasNew(std::exchange(other.m_bTargetWasNew, false)),
      m_bMovedAside(std::exchange(other.m_bMovedAside, false)),
      m_bRevokedOnInterruption(std::exchange(other.m_bRevokedOnInterruption, false))
{
}

CRevocableCommit::~CRevocableCommit()
{
    if (m_bRevokedOnInterruption)
        ClearRevocationOnInterruption();
    if (m_strKeptPath.empty())
        return;
    ::unlink(m_strKeptPath.c_str());
    UnregisterTemporaryPath(m_strKeptPath);
}

// The kept name is made as a registered temporary file first, so that no
// moment is left in which a signal would leave it behind, and then becomes
// the second link.
void CRevocableCommit::KeepEarlier(bool mayMoveAside)
{
    std::string pattern = ReplacementPattern(m_strTarget);
    const int fd = CreateRegisteredTemporary(pattern, false);
    if (fd < 0)
        return;
    ::close(fd);
    const bool nameFree = ::unlink(pattern.c_str()) == 0;
    if (nameFree && ::link(m_strTarget.c_str(), pattern.c_str()) == 0) {
        m_strKeptPath = pattern;
        return;
    }
    if (nameFree && mayMoveAside && MoveEarlierAside(pattern))
        return;
    ::unlink(pattern.c_str());
    UnregisterTemporaryPath(pattern);
}

// A file system without hard links (vfat): the target's file is moved to
// the kept name instead, which leaves the target's name missing until the
// commit. A signal meanwhile moves it back, so only while that is armed.
bool CRevocableCommit::MoveEarlierAside(const std::string& keptPath)
{
    m_strKeptPath = keptPath;
    RevokeOnInterruption();
    if (m_bRevokedOnInterruption && ::rename(m_strTarget.c_str(), keptPath.c_str()) == 0) {
        m_bMovedAside = true;
        return true;
    }
    if (m_bRevokedOnInterruption)
        ClearRevocationOnInterruption();
    m_bRevokedOnInterruption = false;
    m_strKeptPath.clear();
    return false;
}

void CRevocableCommit::RevokeOnInterruption()
{
    if (!m_bRevokedOnInterruption && (!m_strKeptPath.empty() || m_bTargetWasNew))
        m_bRevokedOnInterruption = SetRevocationOnInterruption(m_strTarget, m_strKeptPath);
}

// A signal keeps taking the commit back until it has been taken back here:
// one that came between would otherwise remove the kept file as a
// temporary one.
void CRevocableCommit::Revoke()
{
    if (!m_strKeptPath.empty()) {
        if (::rename(m_strKeptPath.c_str(), m_strTarget.c_str()) == 0) {
            UnregisterTemporaryPath(m_strKeptPath);
            m_strKeptPath.clear();
        }
    } else if (m_bTargetWasNew) {
        ::unlink(m_strTarget.c_str());
        m_bTargetWasNew = false;
    }
    if (m_bRevokedOnInterruption)
        ClearRevocationOnInterruption();
    m_bRevokedOnInterruption = false;
}

int RemoveStaleReplacements(const std::string& target, StaleFiles which)
{
    const std::string folderPath = FolderOfPath(target);
    const std::string targetName = CutName(target);
    DIR* folder = ::opendir(folderPath.c_str());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const std::optional<ReplacementName> replacement = ReadReplacementName(name);
        if (!replacement ||
            !(which == StaleFiles::OfTargetAndItsCopies ? replacement->target.starts_with(targetName)
                                                        : replacement->target == targetName) ||
            replacement->maker == ::getpid() || !ProcessIsGone(replacement->maker))
            continue;
        const std::string path = folderPath + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(folder);
    return removed;
}
