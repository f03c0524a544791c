#include "app/run_files.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/file_io.h"

namespace {

// A file as the system knows it: an existing one by its device and inode
// (links followed), one that does not exist yet by the canonical path of
// where it would be made.
struct FileIdentity {
    std::optional<std::pair<dev_t, ino_t>> node;
    std::string futurePath;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path)
{
    if (const std::optional<FileState> state = StateOfPath(path))
        return {std::pair{state->device, state->inode}, {}};
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return {std::nullopt, error ? std::filesystem::absolute(path, error).lexically_normal().string()
                                : canonical.string()};
}

bool Writes(const RunFile& file)
{
    return file.use != RunFile::Use::Read;
}

std::string ClashText(const RunFile& first, const RunFile& second)
{
    if (Writes(first) && Writes(second))
        return first.description + " and " + second.description + " would be the same file";
    const RunFile& writer = Writes(first) ? first : second;
    const RunFile& other = Writes(first) ? second : first;
    return writer.description + " would replace " + other.description + ", which this run reads";
}

}  // namespace

std::string FindFileClash(const std::vector<RunFile>& files)
{
    std::vector<FileIdentity> identities;
    identities.reserve(files.size());
    for (const RunFile& file : files)
        identities.push_back(IdentityOf(file.path));
    for (size_t i = 0; i < files.size(); ++i) {
        for (size_t j = i + 1; j < files.size(); ++j) {
            if ((Writes(files[i]) || Writes(files[j])) && identities[i] == identities[j])
                return ClashText(files[i], files[j]);
        }
    }
    return {};
}
