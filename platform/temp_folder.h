// Temporary files and folders that never outlive the program's work.
//
// A private folder for work files is made with mkdtemp under $TMPDIR (or
// /tmp) and removed with everything in it when its object is destroyed.
// Every temporary path is also registered with the process, so that SIGINT,
// SIGTERM or SIGHUP remove it before the program ends with exit code
// 128 + the signal's number. Folders left behind by a program that could not
// clean up (SIGKILL, power cut) carry its process number in their name and
// are removed by the next program that makes one, once that process is gone.
#pragma once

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

// Registers PATH (a file, or a folder of files when IS_FOLDER) to be removed
// when a terminating signal ends the program; the first registration installs
// the handlers for SIGINT, SIGTERM and SIGHUP. Safe from any thread. When
// every slot is taken the path is simply not covered.
void RegisterTemporaryPath(const std::string& path, bool isFolder);
// Ends the registration of PATH (it has been removed or renamed into place).
void UnregisterTemporaryPath(const std::string& path);

// Removes the work folders in the temporary folder (TMP_ROOT, ending with '/')
// that a program of ours left behind and that no running process owns.
// Returns the number removed.
int RemoveStaleTempFolders(const std::string& tmpRoot);
