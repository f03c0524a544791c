// Plain file access for the image code. Only regular files are opened: a
// directory, a device or a pipe named as an image or data file is refused
// instead of being read without end or blocking the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A file opened for reading at chosen offsets; closed by Close or on destruction.
class CFileReader {
public:
    CFileReader() = default;
    ~CFileReader();
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    bool Open(const std::string& path);
    void Close();
    uint64_t Length() const;
    // Reads up to COUNT bytes at POS; fewer come back at the end of the file
    // or on a read error.
    size_t ReadAt(uint64_t pos, void* buffer, size_t count) const;

private:
    int m_fd = -1;
};

// The whole content of a regular file, or nothing when it cannot be read completely.
std::optional<std::vector<uint8_t>> ReadFileContents(const std::string& path);

// Writes BYTES from offset 0 over an existing file, opened for writing without
// creating or truncating it. False when it cannot be opened or any byte is not
// written.
bool OverwriteFileContents(const std::string& path, const std::vector<uint8_t>& bytes);
