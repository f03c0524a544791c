// Plain file access for the image code. Only regular files are opened: a
// directory, a device or a pipe named as an image or data file is refused
// instead of being read without end or blocking the program.
//
// A file is replaced whole and never rewritten in place: the new content is
// written to a temporary file beside it, flushed to the disk, read back, and
// only then renamed over the old one, so that a crash, a full disk or a kill
// at any moment leaves either the old file or the new one, never a mixture.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/large_buffer.h"
#include "platform/result.h"

// A Failure about PATH with the system's text for the error number ERROR.
Failure SystemFailure(const std::string& path, int error);

// The reason given for a path that names something other than a regular file.
inline constexpr const char* REASON_NOT_REGULAR_FILE = "not a regular file";

// What shows whether a file has been written since it was looked at: which
// file it is (device and inode), its length, and its modification and change
// times to the nanosecond.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t length = 0;
    timespec modified{};
    timespec changed{};

    bool IsSameFile(const FileState& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileState& other) const;
};

// The state of the file PATH names (links followed); nothing when it cannot be looked at.
std::optional<FileState> StateOfPath(const std::string& path);

// A file opened for reading at chosen offsets; closed by Close or on destruction.
class CFileReader {
public:
    CFileReader() = default;
    ~CFileReader();
    CFileReader(CFileReader&& other) noexcept;
    CFileReader& operator=(CFileReader&& other) noexcept;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    // Opens PATH, a regular file; the Failure gives the reason when it
    // cannot be opened.
    Status Open(const std::string& path);
    void Close();
    uint64_t Length() const;
    // Reads up to COUNT bytes at POS; fewer come back at the end of the file
    // or on a read error.
    size_t ReadAt(uint64_t pos, void* buffer, size_t count) const;
    // The whole content, read through this descriptor.
    Result<std::vector<uint8_t>> ReadAll(const std::string& pathForMessages) const;
    // The COUNT bytes at POS, or why they cannot all be read.
    Result<std::vector<uint8_t>> ReadRange(uint64_t pos, uint64_t count, const std::string& pathForMessages) const;
    // The open file's state; nothing when the system cannot tell.
    std::optional<FileState> State() const;
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

struct StdioFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

// A regular file opened for reading as a stdio stream. Anything else (a pipe,
// a folder, a device) is refused at once with REASON_NOT_REGULAR_FILE, without
// waiting for a pipe's writer; other failures carry the system's reason.
Result<StdioFile> OpenRegularStdioFile(const std::string& path);

// Writes COUNT bytes of DATA to the descriptor FD, again after interruptions;
// on failure ERROR is the system's error number.
bool WriteAll(int fd, const void* data, size_t count, int& error);

// The whole content of a regular file, or why it cannot be read completely.
Result<std::vector<uint8_t>> ReadFileContents(const std::string& path);
// The same in a large buffer, for files that may take megabytes (pictures).
Result<LargeVector<uint8_t>> ReadLargeFileContents(const std::string& path);

// The folder part of PATH, without the slash after it: "." for a bare name,
// "/" for a name in the root folder.
std::string FolderOfPath(const std::string& path);
// The last part of PATH, after its last slash.
std::string NameOfPath(const std::string& path);

// The path with every symbolic link followed: the file that a replacement
// must replace. Fails when the file does not exist.
Result<std::string> ResolveFilePath(const std::string& path);

// The file that writing PATH whole must make or replace: PATH with every
// symbolic link followed, also when the last link leads to a file not made
// yet (the link stays and its target is made, as a shell's redirection
// does); PATH itself when it is no link.
std::string PathToWrite(const std::string& path);

// An exclusive advisory lock (flock) on a regular file for the life of the
// object, so that two programs that both lock before they replace the file
// take turns. The file stays open for reading through Reader().
class CFileLock {
public:
    enum class Outcome { Locked, Busy, Failed };

    // Opens PATH (a regular file, links already followed) and locks it,
    // waiting up to PATIENCE while another program holds the lock. When the
    // file has been replaced while this waited, the new file is locked instead.
    // Busy: another program still held it after PATIENCE.
    static Outcome Acquire(const std::string& path, std::chrono::milliseconds patience, CFileLock& lock,
                           Failure& failure);

    const CFileReader& Reader() const { return m_reader; }
    // The permission bits, owner and group of the locked file.
    mode_t Mode() const { return m_mode; }
    uid_t Owner() const { return m_owner; }
    gid_t Group() const { return m_group; }
    // The names the locked file had (hard links): a replacement gives only
    // the one renamed over the new file, the others keep the old one.
    nlink_t LinkCount() const { return m_links; }

private:
    CFileReader m_reader;
    mode_t m_mode = 0;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    nlink_t m_links = 1;
};

// A file that CFileReplacement::CommitRevocably put in place, for a file
// that must land together with another one: Revoke puts back the file it
// replaced (kept meanwhile as a second link under a temporary name beside
// it, which a terminating signal removes) or removes the new file when
// there was none. Without Revoke the new file stays and the kept link goes.
class CRevocableCommit {
public:
    CRevocableCommit(CRevocableCommit&& other) noexcept;
    CRevocableCommit& operator=(CRevocableCommit&&) = delete;
    CRevocableCommit(const CRevocableCommit&) = delete;
    CRevocableCommit& operator=(const CRevocableCommit&) = delete;
    ~CRevocableCommit();

    // Returns the target to what it was before the commit, as far as it can:
    // where the file system could not keep a second link to the earlier
    // file, the new file stays, unless a signal revokes the commit too (the
    // earlier file was then moved aside instead).
    void Revoke();

private:
    friend class CFileReplacement;
    explicit CRevocableCommit(std::string target) : m_strTarget(std::move(target)) {}
    // Keeps the target's file as it is now under a temporary name beside it
    // (a second name; moved there where the file system has no hard links
    // and MAYMOVEASIDE, the commit then revoked by a signal).
    void KeepEarlier(bool mayMoveAside);
    bool MoveEarlierAside(const std::string& keptPath);
    // From now until Revoke or the end of this object, a terminating signal
    // that comes before the interruption report's target has been replaced
    // revokes this commit too (see SetRevocationOnInterruption).
    void RevokeOnInterruption();

    std::string m_strTarget;
    std::string m_strKeptPath;
    bool m_bTargetWasNew = false;
    // The kept file is the only name of the earlier one (no hard links).
    bool m_bMovedAside = false;
    bool m_bRevokedOnInterruption = false;
};

// The new content of a file while it is being made: a temporary file in the
// target's own folder, removed on destruction (and by a terminating signal)
// unless Commit renamed it over the target. Write failures (a full disk, an
// I/O error, a quota) leave the target as it was.
class CFileReplacement {
public:
    // Checks that TARGET (links already followed) can be written and makes
    // the temporary file beside it with the target's permission bits, its
    // extended attributes (an access control list among them) and its owner
    // and group, where allowed. Call it while holding the target's lock, after
    // RemoveStaleReplacements.
    static Result<CFileReplacement> Begin(const std::string& target, const CFileLock& lock);

    // Begin for a file that nothing locks and that need not exist yet: a
    // TARGET that exists must be a writable regular file and gives its
    // permission bits; a new one gets those files are made with (0666 less
    // the umask).
    static Result<CFileReplacement> BeginUnlocked(const std::string& target);

    // BeginUnlocked for a copy of the open file SOURCE (a backup): the copy
    // gets SOURCE's permission bits, and its extended attributes, owner and
    // group where allowed,
    // whatever a file of TARGET's name had, so that a copy of a private file
    // is as private as the file.
    static Result<CFileReplacement> BeginCopyOf(const std::string& target, const CFileReader& source);

    CFileReplacement(CFileReplacement&& other) noexcept;
    CFileReplacement& operator=(CFileReplacement&&) = delete;
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;
    ~CFileReplacement();

    // Writes BYTES as the whole content of the temporary file and flushes it
    // to the disk.
    Status Write(const std::vector<uint8_t>& bytes);
    // Writes HEAD, then the bytes of SOURCE from HEAD's end up to
    // SOURCE_LENGTH, as the whole content, and flushes it to the disk. The
    // copied bytes are never held in memory but a piece at a time, and where
    // SOURCE has holes (SEEK_DATA, SEEK_HOLE) the new file has them too.
    Status WriteWithTail(std::span<const uint8_t> head, const CFileReader& source, uint64_t sourceLength);
    // The temporary file's content as it now reads.
    Result<std::vector<uint8_t>> ReadBack() const;
    // Whether the temporary file as it now reads is SOURCE_LENGTH bytes long
    // and holds SOURCE's bytes from FROM on: a failure says where it is not.
    // Only SOURCE's data is compared; its holes read as zeros in both.
    Status CheckTailReadsBack(const CFileReader& source, uint64_t from, uint64_t sourceLength) const;
    // Gives the temporary file the access and modification times of SOURCE,
    // flushed to the disk: a copy that is to look like its source (a backup
    // is the file as it was, of the time it was last written).
    Status TakeTimesOf(const CFileReader& source);
    // Renames the temporary file over the target and flushes the folder. A
    // folder that cannot be flushed is no failure of the rename, which has
    // been made: FolderNotFlushed then says why.
    Status Commit();
    // Commit for the target that LOCK holds: the new file takes the target's
    // name only while that name still leads to the locked file, which is
    // looked at in the same step (an exchange of the two names, put back
    // when the name led elsewhere). False: another program had put a file of
    // its own under the name, which keeps it; nothing is replaced. On file
    // systems without an exchange of names, a plain Commit.
    Result<bool> CommitOverLocked(const CFileLock& lock);
    // After Commit: why the folder's new entry may not be on the disk yet,
    // so that a power cut could bring the earlier file back under the
    // target's name; nothing when it is on the disk.
    const std::optional<Failure>& FolderNotFlushed() const { return m_folderNotFlushed; }
    // Commit, keeping what it replaces until the result is dropped, so that
    // a later step's failure can revoke it; with InterruptionRevokes::Yes a
    // terminating signal before the interruption report's target has been
    // replaced revokes it too, from before the rename on.
    enum class InterruptionRevokes { No, Yes };
    Result<CRevocableCommit> CommitRevocably(InterruptionRevokes interruption = InterruptionRevokes::No);

    const std::string& TemporaryPath() const { return m_strTempPath; }
    // From now on an interruption reports the update as complete once this
    // file has replaced the target (see SetInterruptionReport).
    void ReportCompletionOnInterruption() const;

private:
    CFileReplacement(std::string target, std::string tempPath, int fd);
    // A new temporary file beside TARGET with MODE, removed again on a
    // signal, on failure or when not committed.
    static Result<CFileReplacement> CreateBeside(const std::string& target, mode_t mode);
    // CreateBeside, the new file then given OWNER and GROUP where this user
    // may give them: root both, any user GROUP when it is a member of it, and
    // OWNER only when that is itself.
    static Result<CFileReplacement> CreateOwnedBeside(const std::string& target, mode_t mode, uid_t owner,
                                                      gid_t group);
    // The permission bits of TARGET when it is a regular file this user may
    // write; nothing when there is no such file; a failure for anything else.
    static Result<std::optional<mode_t>> ModeOfWritableTarget(const std::string& target);
    void Discard();
    void FlushFolder();
    // The names exchanged for CommitOverLocked, and exchanged back when the
    // target's name did not lead to the file LOCKED; the temporary name
    // still registered.
    Result<bool> ExchangeWithLocked(const struct stat& locked);
    Status CopyTail(const CFileReader& source, uint64_t from, uint64_t to);

    std::string m_strTarget;
    std::string m_strTempPath;
    int m_fd = -1;
    std::optional<Failure> m_folderNotFlushed;
};

// PATH (symbolic links followed) made or replaced whole with BYTES through a
// CFileReplacement: the old file or the whole new one, never a part of it,
// also when a write fails or a signal ends the program.
Status WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);

// WriteFileReplacing, but a device or pipe that PATH names is written to
// directly (a stream extracted to /dev/stdout, say): nothing can replace
// it, and what it takes cannot be taken back.
Status WriteFileOrDevice(const std::string& path, const std::vector<uint8_t>& bytes);

// Removes what replacements of TARGET left behind when their program was
// killed before it could clean up: temporary files beside TARGET with the
// name a replacement gives them (".NAME.insignio-PID-XXXXXX"), owned by this
// user, whose process PID has ended. A file of another name (a user's
// ".NAME.insignio-backup") or of a process still running is left alone.
// With OfTargetAndItsCopies those of the files whose names begin with
// TARGET's name go too, its backup copies ("fw.abs~", "fw.abs.~3~") among
// them, each numbered one of a name of its own. Returns the number of files
// removed.
enum class StaleFiles { OfTarget, OfTargetAndItsCopies };
int RemoveStaleReplacements(const std::string& target, StaleFiles which = StaleFiles::OfTarget);
