// A copy of a file kept before it is replaced, named as GNU tools name their
// backups: "FILE~" (simple, the suffix may be chosen) or "FILE.~N~"
// (numbered, one more than the highest there is).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/result.h"

class CFileReader;
class CRevocableCommit;

enum class BackupControl {
    None,      // none, off: no copy
    Numbered,  // numbered, t
    Existing,  // existing, nil: numbered when numbered copies exist, else simple
    Simple,    // simple, never
};

// The control a word names: none/off, numbered/t, existing/nil,
// simple/never, or a word's unambiguous beginning ("num"); nothing for any
// other word.
std::optional<BackupControl> ParseBackupControl(const std::string& word);

// The control asked for by --backup without a word: VERSION_CONTROL's when
// it names one, else Existing. A VERSION_CONTROL that names none is a failure.
Result<BackupControl> DefaultBackupControl(const char* versionControl);

// The suffix of a simple copy: SUFFIX when given, else SIMPLE_BACKUP_SUFFIX's
// value when set and not empty, else "~".
std::string SimpleBackupSuffix(const std::string& suffix, const char* simpleBackupSuffix);

// The name the copy of PATH gets under CONTROL (not None): PATH + SUFFIX, or
// PATH.~N~ with N one more than the highest numbered copy beside PATH.
std::string BackupPathFor(const std::string& path, BackupControl control, const std::string& suffix);

// Copies LENGTH bytes of ORIGINAL (the file as it was read and is still
// open) to BACKUPPATH through a temporary file beside it, flushed to the
// disk, read back and compared, then renamed into place (an older copy of
// that name is replaced) with the folder flushed. The copy has the
// original's permission bits, its access and modification times, and its
// owner and group where allowed, not those of an older copy or the umask's
// (as a backup that GNU tools make by renaming the original has them). The
// original is never written. A Failure names BACKUPPATH and leaves no
// temporary file behind. The copy in place can be revoked (an older copy of
// its name put back, or the new name removed) while the result lives: for a
// replacement of the original that then fails, or a terminating signal that
// comes before the original has been replaced (see SetInterruptionReport).
Result<CRevocableCommit> KeepBackup(const CFileReader& original, uint64_t length, const std::string& backupPath);
