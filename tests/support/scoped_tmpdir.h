// Points $TMPDIR at a folder of the test's own while it lives, so that every
// private work folder made meanwhile, also by programs the test runs, can be
// seen and checked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class ScopedTmpdir {
public:
    // Makes FOLDER if it is not there yet.
    explicit ScopedTmpdir(const std::filesystem::path& folder);
    ~ScopedTmpdir();
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::optional<std::string> saved_;
};
