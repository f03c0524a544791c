/*
 * Works out which kind of backup is wanted and what the copy is called, and writes that copy.
 * Control words become a BackupControl, which together with the suffix decides the name; numbered
 * names depend on the copies already in the file's folder. Writing goes through a replacement file
 * that is checked against the original before it is renamed, and the caller receives a commit that
 * can still be revoked.
 */
#include "platform/backup.h"

#include <dirent.h>

#include <array>
#include <charconv>
#include <utility>

#include "platform/file_io.h"

namespace {

struct ControlWord {
    const char* word;
    BackupControl control;
};

// The words GNU's backup options take, each control with its two names.
constexpr std::array<ControlWord, 8> CONTROL_WORDS = {{
    {"none", BackupControl::None},
    {"off", BackupControl::None},
    {"numbered", BackupControl::Numbered},
    {"t", BackupControl::Numbered},
    {"existing", BackupControl::Existing},
    {"nil", BackupControl::Existing},
    {"simple", BackupControl::Simple},
    {"never", BackupControl::Simple},
}};

constexpr const char* DEFAULT_SUFFIX = "~";

// The highest N of the copies NAME.~N~ in FOLDER; 0 when there is none.
unsigned HighestNumberedCopy(const std::string& folder, const std::string& name)
{
    const std::string prefix = name + ".~";
    unsigned highest = 0;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string other = entry->d_name;
        // At least one character and the closing tilde must follow the prefix, so NAME.~~ is
        // passed over.
        if (other.size() < prefix.size() + 2 || other.compare(0, prefix.size(), prefix) != 0 || other.back() != '~')
            continue;
        const char* first = other.data() + prefix.size();
        const char* last = other.data() + other.size() - 1;
        unsigned number = 0;
        const auto [end, error] = std::from_chars(first, last, number);
        // The whole text between the tildes must be a number without a leading zero: 12 counts,
        // while 012, 0 and 12a do not. A number too large for unsigned gives an error and is
        // passed over as well.
        if (error == std::errc() && end == last && first != last && *first != '0')
            highest = std::max(highest, number);
    }
    ::closedir(listing);
    return highest;
}

}  // namespace

// Takes a full word or an unambiguous beginning of one. Nothing is returned for an empty or
// unknown word, or for a beginning that fits different controls.
std::optional<BackupControl> ParseBackupControl(const std::string& word)
{
    if (word.empty())
        return std::nullopt;
    std::optional<BackupControl> found;
    for (const ControlWord& control : CONTROL_WORDS) {
        const std::string name = control.word;
        if (name == word)
            return control.control;
        if (name.compare(0, word.size(), word) == 0) {
            // Beginnings may fit several words as long as these mean the same control. "n" fits
            // both "none" and "numbered" and is refused; "ni" fits only "nil" and gives Existing.
            if (found && *found != control.control)
                return std::nullopt;
            found = control.control;
        }
    }
    return found;
}

// Null and empty text both count as unset and give Existing; other text must parse, or the Failure
// quotes it.
Result<BackupControl> DefaultBackupControl(const char* versionControl)
{
    if (versionControl == nullptr || *versionControl == '\0')
        return BackupControl::Existing;
    if (const std::optional<BackupControl> control = ParseBackupControl(versionControl))
        return *control;
    return Failure{"", std::string("VERSION_CONTROL names no backup type: '") + versionControl +
                           "' (none, off, numbered, t, existing, nil, simple, never)"};
}

// The first non-empty choice wins: SUFFIX, then SIMPLEBACKUPSUFFIX, then the tilde.
std::string SimpleBackupSuffix(const std::string& suffix, const char* simpleBackupSuffix)
{
    if (!suffix.empty())
        return suffix;
    if (simpleBackupSuffix != nullptr && *simpleBackupSuffix != '\0')
        return simpleBackupSuffix;
    return DEFAULT_SUFFIX;
}

std::string BackupPathFor(const std::string& path, BackupControl control, const std::string& suffix)
{
    // The simple name does not depend on other copies, so the folder is not listed for it.
    const unsigned highest = control == BackupControl::Simple ? 0 : HighestNumberedCopy(FolderOfPath(path), NameOfPath(path));
    // Existing goes on numbering only where a numbered copy is already there. With copies 1 and 3
    // present the next is 4: gaps are not filled.
    if (control == BackupControl::Numbered || (control == BackupControl::Existing && highest > 0))
        return path + ".~" + std::to_string(highest + 1) + "~";
    return path + suffix;
}

// The copy is written as the image's new content is: a temporary file,
// flushed, checked, renamed. Nothing reads or writes the original but
// through ORIGINAL's reads.
Result<CRevocableCommit> KeepBackup(const CFileReader& original, uint64_t length, const std::string& backupPath)
{
    RemoveStaleReplacements(backupPath);
    Result<CFileReplacement> copy = CFileReplacement::BeginCopyOf(backupPath, original);
    if (!copy)
        return Failure{backupPath, copy.Error().reason};
    // Nothing is put in front, so the copy consists of LENGTH bytes from the original.
    if (Status written = copy->WriteWithTail({}, original, length); !written)
        return Failure{backupPath, written.Error().reason};
    // Compared before the rename, so a copy that differs never takes the backup's name.
    if (Status same = copy->CheckTailReadsBack(original, 0, length); !same)
        return Failure{backupPath, "the copy did not read back as the original: " + same.Error().reason};
    // Done after the writing, which would itself change the modification time.
    if (Status timed = copy->TakeTimesOf(original); !timed)
        return Failure{backupPath, timed.Error().reason};
    Result<CRevocableCommit> renamed = copy->CommitRevocably(CFileReplacement::InterruptionRevokes::Yes);
    if (!renamed)
        return Failure{backupPath, renamed.Error().reason};
    return renamed;
}
