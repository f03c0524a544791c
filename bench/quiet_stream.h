// Sends one of the standard streams to /dev/null while it lives, so that the
// encoder's progress marks and the bitmap converter's lines do not flood a
// benchmark's report.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietStream {
public:
    explicit QuietStream(std::FILE* stream) : stream_(stream), fd_(fileno(stream))
    {
        std::fflush(stream_);
        saved_ = dup(fd_);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, fd_);
            close(null_fd);
        }
    }
    ~QuietStream()
    {
        std::fflush(stream_);
        if (saved_ >= 0) {
            dup2(saved_, fd_);
            close(saved_);
        }
    }
    QuietStream(const QuietStream&) = delete;
    QuietStream& operator=(const QuietStream&) = delete;

private:
    std::FILE* stream_;
    int fd_;
    int saved_ = -1;
};
