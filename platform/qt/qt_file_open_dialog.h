// The file-open dialog of dialog mode: Qt's own, with the framework's filter
// strings translated to Qt's name filters.
#pragma once

#include <optional>
#include <string>

#include "platform/file_open_dialog.h"

// Opens QFileDialog::getOpenFileName with no owner, no caption of our own, in
// the folder given and with the translated filter. The path comes back in the file
// system's own bytes.
class CQtFileOpenDialog : public CFileOpenDialog {
public:
    std::optional<std::string> GetOpenFileName(const std::string& filter, const std::string& folder) override;
};

// Translates "desc|pattern|desc|pattern|" into Qt's "desc (pattern);;desc (pattern)".
// Patterns are trimmed, and several patterns in one ("*.bmp;*.dib") are
// separated by spaces as Qt wants. A pattern list at the end of a description
// ("boot logo bmp(*.bmp)") is left out, so that the patterns show once. The list ends at the first pair whose
// description or pattern is empty, as the "||" ending marks it.
std::string QtNameFilters(const std::string& filter);
