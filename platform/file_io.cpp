#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

// Non-blocking open, so that naming a pipe cannot hang the program before the
// file type has been checked.
int OpenRegularFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

CFileReader::~CFileReader()
{
    Close();
}

bool CFileReader::Open(const std::string& path)
{
    Close();
    m_fd = OpenRegularFile(path, O_RDONLY);
    return m_fd >= 0;
}

void CFileReader::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

uint64_t CFileReader::Length() const
{
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

size_t CFileReader::ReadAt(uint64_t pos, void* buffer, size_t count) const
{
    size_t done = 0;
    while (done < count && m_fd >= 0) {
        const ssize_t n = pread(m_fd, static_cast<char*>(buffer) + done, count - done,
                                static_cast<off_t>(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

std::optional<std::vector<uint8_t>> ReadFileContents(const std::string& path)
{
    CFileReader file;
    if (!file.Open(path))
        return std::nullopt;
    try {
        std::vector<uint8_t> bytes(static_cast<size_t>(file.Length()));
        if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size())
            return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool OverwriteFileContents(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int fd = OpenRegularFile(path, O_WRONLY);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    return closed && done == bytes.size();
}
