// A file-open dialog for tests: answers from a script and keeps the filters
// it was asked with.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_open_dialog.h"

class ScriptedFileDialog : public CFileOpenDialog {
public:
    // The next answer: a chosen path, or nothing for a cancelled dialog.
    void answer(std::optional<std::string> path) { answers.push_back(std::move(path)); }

    std::optional<std::string> GetOpenFileName(const std::string& filter, const std::string& folder) override
    {
        filters.push_back(filter);
        folders.push_back(folder);
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> path = answers.front();
        answers.pop_front();
        return path;
    }

    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> filters;
    std::vector<std::string> folders;
};
