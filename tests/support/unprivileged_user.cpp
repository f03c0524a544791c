#include "tests/support/unprivileged_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// Debian's "nobody", should the user database not name one.
constexpr uid_t NOBODY_ID = 65534;

std::pair<uid_t, gid_t> nobody()
{
    if (const passwd* entry = ::getpwnam("nobody"))
        return {entry->pw_uid, entry->pw_gid};
    return {NOBODY_ID, NOBODY_ID};
}

void hand_over(const std::filesystem::path& path, uid_t user, gid_t group)
{
    if (::lchown(path.c_str(), user, group) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot hand " + path.string() + " over");
}

}  // namespace

UnprivilegedUser::UnprivilegedUser(const std::vector<std::filesystem::path>& owned, const std::vector<gid_t>& groups)
{
    if (::geteuid() != 0)
        return;
    const auto [user, group] = nobody();
    for (const std::filesystem::path& top : owned) {
        hand_over(top, user, group);
        if (std::filesystem::is_directory(std::filesystem::symlink_status(top)))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
                hand_over(entry.path(), user, group);
    }
    group_ = ::getegid();
    groups_.resize(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (::getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0)
        groups_.clear();
    // The groups first: once the user is not root, it cannot change them.
    // Root's own groups go too, or they would still open files to it: only
    // GROUPS stay.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setegid(group) != 0 || ::seteuid(user) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot act as nobody");
    switched_ = true;
}

UnprivilegedUser::~UnprivilegedUser()
{
    if (!switched_)
        return;
    // Back to root: the user first, as only root may take the groups back.
    [[maybe_unused]] const int user = ::seteuid(0);
    [[maybe_unused]] const int group = ::setegid(group_);
    [[maybe_unused]] const int groups = ::setgroups(groups_.size(), groups_.data());
}
