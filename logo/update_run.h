// What one run of CLogoJob::Update holds while it goes through its steps:
// the logos and data files to put in, each chunk's new content, and the image
// as read and as it will be written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/chunk_format.h"
#include "logo/logo_job.h"
#include "platform/file_io.h"

struct CLogoJob::LogoItem {
    const char* kind;
    const std::string& name;
    const std::string& path;
    // The file as already read, when it was (see m_bootFile).
    const SharedLogoFile& file;
    const ChunkLocation& location;
    const char* convertFailMessage;
    const char* updateFailMessage;
};

struct CLogoJob::DataItem {
    const char* kind;
    const std::string& name;
    const std::string& path;
    const ChunkLocation& location;
    const char* updateFailMessage;
};

// A chunk's new content and where it came from.
struct CLogoJob::Payload {
    const char* kind;
    // The file as the user named it, and its path.
    std::string name;
    std::string path;
    ChunkLocation location;
    const char* updateFailMessage;
    std::vector<uint8_t> bytes;
    // A logo's payload is an MPEG video stream.
    bool isStream;
    // The chunk's header as it was read, before the payload went in.
    std::array<uint8_t, CHUNK_HEADER_SIZE> headerAsRead{};
    // The size of the picture an encoded logo was made from, which the
    // stream as written must decode to; none for a ready stream, which must
    // only decode.
    std::optional<PictureSize> pictureSize = std::nullopt;
    // The chunk held exactly this payload already.
    bool unchanged = false;
};

// Where the new image as read back differs from what was meant: the file
// offset when one can be named, and what is wrong.
struct CLogoJob::WriteFault {
    std::optional<uint64_t> offset;
    std::string what;
    // The old image has been changed by another program: that, not the
    // writing, is why the new image differs from it.
    bool oldImageChanged = false;
};

// One run of the update: the image as it is on the disk and as it will be,
// and what has been put into it.
struct CLogoJob::UpdateRun {
    // The image's file, symbolic links followed: the file that is replaced.
    std::string target;
    CFileLock lock;
    // The image's file as it was before any of it was read: the update
    // replaces it only while it still is so.
    std::optional<FileState> stateAtOpen;
    // The chain of chunks, read once and edited in place; the bytes after its
    // last chunk are copied through from the file when the new image is
    // written.
    std::vector<uint8_t> edited;
    // The chain as read, by the CRC of each piece (see PieceCrcs).
    std::vector<uint32_t> crcsAsRead;
    // Whether any edit changed a byte of the chain.
    bool changed = false;
    std::optional<CFileReplacement> replacement;
    // The backup copy kept of the image, revoked when the new image then
    // does not take the image's place.
    std::optional<CRevocableCommit> backup;
    bool versionStamped = false;
    // The image's logos were MPEG-1 streams when it was read: ready MPEG-1
    // streams are taken too.
    bool mpeg1Logos = false;
    std::vector<Payload> written;
};
