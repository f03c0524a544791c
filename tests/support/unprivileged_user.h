// File permissions do not bind root: a test of what a refused permission
// does needs another user when it runs as root (as CI and a fresh machine's
// test command do).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

// While it lives, a test run as root acts as the unprivileged user "nobody",
// and so do the programs it starts; the paths given (with everything below
// them) are handed to that user first, so that it may use them as the test's
// own, and it is a member of the groups GROUPS besides its own. Run as any
// other user it changes nothing: permissions bind that user already. Throws
// std::runtime_error when the user cannot be taken on.
class UnprivilegedUser {
public:
    explicit UnprivilegedUser(const std::vector<std::filesystem::path>& owned, const std::vector<gid_t>& groups = {});
    ~UnprivilegedUser();
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

private:
    bool switched_ = false;
    gid_t group_ = 0;
    std::vector<gid_t> groups_;
};
