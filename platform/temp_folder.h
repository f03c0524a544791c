// A private folder for work files, made with mkdtemp under $TMPDIR (or /tmp)
// and removed with everything in it when the object is destroyed.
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
