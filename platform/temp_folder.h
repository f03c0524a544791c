// Temporary files and folders that never outlive the program's work.
//
// A private folder for work files is made with mkdtemp under $TMPDIR (or
// /tmp) and removed with everything in it when its object is destroyed.
// Every temporary path is also registered with the process, so that SIGINT,
// SIGTERM, SIGHUP or SIGPIPE remove it before the program ends with exit code
// 128 + the signal's number. Folders left behind by a program that could not
// clean up (SIGKILL, power cut) carry its process number in their name and
// are removed by the next program that makes one, once that process is gone.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

class CTempFolder {
public:
    // Nothing when the folder cannot be made.
    static std::optional<CTempFolder> Create();

    CTempFolder(CTempFolder&& other) noexcept;
    CTempFolder& operator=(CTempFolder&& other) noexcept;
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    ~CTempFolder();

    // The folder's path, ending with '/'.
    const std::string& Path() const { return m_strPath; }

private:
    explicit CTempFolder(std::string path);
    void Remove();

    std::string m_strPath;
};

// Makes a new file or folder from PATTERN, a path ending in "XXXXXX" which
// is replaced by random letters and digits, registered for removal by a
// terminating signal before it exists, so that no moment is left in which a
// signal could end the program with it left behind. The handlers are installed
// first. A file is opened for reading and writing with mode 0600 and its
// descriptor returned; a folder gets mode 0700 and 0 is returned. On failure
// -1 with errno set. PATTERN holds the name made.
int CreateRegisteredTemporary(std::string& pattern, bool isFolder);

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove the
// registered paths, write the interruption report and end the program with
// exit code 128 + the signal's number. Installed once; signals that the
// program was started with ignored stay ignored.
void InstallTerminationHandlers();

// Gives the signals those handlers take their default actions again, in a
// forked child, which must not remove its parent's files (async-signal-safe).
void RestoreDefaultTerminationActions();

// The line a terminating signal writes to standard error from now on, chosen
// when the signal comes: DONE_LINE once the file at TARGET is the one whose
// descriptor was given to ReportReplacementOnInterruption (its replacement
// is in place), NOT_WRITTEN_LINE before. Each line ends with a newline. Lines
// longer than the room kept for them are cut.
void SetInterruptionReport(const std::string& target, const std::string& notWrittenLine, const std::string& doneLine);
// Names the file (open as FD) that replaces TARGET of the report.
void ReportReplacementOnInterruption(int fd);
// From now on a terminating signal that comes before the report's target
// has been replaced takes back PLACED, a file put in place for that
// replacement (a backup copy of the target): KEPT, the file PLACED replaced,
// kept meanwhile under that name, is renamed back over it, or PLACED is
// removed when KEPT is empty. One file at a time: false when another is
// set already (or a path is too long), and nothing is then taken back.
bool SetRevocationOnInterruption(const std::string& placed, const std::string& kept);
void ClearRevocationOnInterruption();
// From now on, while the names TEMPORARY (a registered temporary file, the
// file PLACED) and TARGET (expected to lead to the file EXPECTED) are
// exchanged and the exchange is checked, a terminating signal that finds
// under TEMPORARY a file that is neither exchanges the two names back
// before TEMPORARY is removed: another program's file that had taken
// TARGET's name goes back to it instead of being removed.
void SetExchangeOnInterruption(const std::string& temporary, const std::string& target, const struct stat& placed,
                               const struct stat& expected);
void ClearExchangeOnInterruption();

// Registers PATH (a file, or a folder of files when IS_FOLDER) to be removed
// when a terminating signal ends the program; the first registration installs
// the handlers (see InstallTerminationHandlers). Safe from any thread. When
// every slot is taken the path is simply not covered.
void RegisterTemporaryPath(const std::string& path, bool isFolder);
// Ends the registration of PATH (it has been removed or renamed into place).
void UnregisterTemporaryPath(const std::string& path);

// Removes the work folders in the temporary folder (TMP_ROOT, ending with '/')
// that a program of ours left behind and that no running process owns.
// Returns the number removed.
int RemoveStaleTempFolders(const std::string& tmpRoot);

// Whether no process of number PID runs any more (one of another user's
// still runs).
bool ProcessIsGone(pid_t pid);
