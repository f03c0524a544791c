// Choosing a file to open. The filter is in the framework's form: description
// and pattern pairs separated by vertical bars, e.g.
// "boot logo bmp(*.bmp)|*.bmp||".
#pragma once

#include <optional>
#include <string>

class CFileOpenDialog {
public:
    virtual ~CFileOpenDialog() = default;
    // The full path of the file the user confirmed, or nothing when the user
    // cancelled. The dialog opens in FOLDER ("" for the working directory).
    virtual std::optional<std::string> GetOpenFileName(const std::string& filter, const std::string& folder) = 0;
};
