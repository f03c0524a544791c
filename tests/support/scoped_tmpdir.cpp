/*
 * Swaps TMPDIR for the given folder and puts the old value back, or removes the variable if it had
 * none.
 */
#include "tests/support/scoped_tmpdir.h"

#include <cstdlib>

ScopedTmpdir::ScopedTmpdir(const std::filesystem::path& folder)
{
    if (const char* old = std::getenv("TMPDIR"))
        saved_ = old;
    std::filesystem::create_directories(folder);
    setenv("TMPDIR", folder.c_str(), 1);
}

ScopedTmpdir::~ScopedTmpdir()
{
    if (saved_)
        setenv("TMPDIR", saved_->c_str(), 1);
    else
        unsetenv("TMPDIR");
}
