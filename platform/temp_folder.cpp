#include "platform/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

std::optional<CTempFolder> CTempFolder::Create()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    if (pattern.back() != '/')
        pattern += '/';
    pattern += "insignio-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return std::nullopt;
    return CTempFolder(pattern + '/');
}

CTempFolder::CTempFolder(std::string path) : m_strPath(std::move(path)) {}

CTempFolder::CTempFolder(CTempFolder&& other) noexcept : m_strPath(std::exchange(other.m_strPath, {})) {}

CTempFolder& CTempFolder::operator=(CTempFolder&& other) noexcept
{
    if (this != &other) {
        Remove();
        m_strPath = std::exchange(other.m_strPath, {});
    }
    return *this;
}

CTempFolder::~CTempFolder()
{
    Remove();
}

void CTempFolder::Remove()
{
    if (m_strPath.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_strPath, ignored);
    m_strPath.clear();
}
