#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "firmware/chunk_format.h"
#include "firmware/chunk_rewriting.h"
#include "firmware/crc32.h"
#include "logo/logo_job.h"
#include "logo/logo_preview.h"
#include "logo/picture_fit.h"
#include "logo/logos_in_image.h"
#include "logo/update_run.h"
#include "media/bmp_file.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "media/logo_stream_form.h"
#include "media/mpeg_decoder.h"
#include "platform/temp_folder.h"
#include "platform/text.h"

namespace {

// How long an update waits for another one of the same image to end.
constexpr std::chrono::milliseconds LOCK_PATIENCE{5000};

// Whether LENGTH bytes are more than a chunk of room N_ROOM holds.
bool ExceedsPayloadCapacity(uint64_t length, uint32_t nRoom)
{
    return static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX)) > PayloadCapacity(nRoom);
}

// The length of the regular file PATH; nothing when it cannot be opened
// (reading it then says why).
std::optional<uint64_t> RegularFileLength(const std::string& path)
{
    CFileReader file;
    if (!file.Open(path))
        return std::nullopt;
    return file.Length();
}

// Whether the logos the image holds now are MPEG-1 streams (AreMpeg1Logos of
// the payloads of its logo chunks that lie whole in CHAIN).
bool HoldsMpeg1Logos(std::span<const uint8_t> chain, const CFirmwareImage& image)
{
    std::vector<std::span<const uint8_t>> streams;
    for (const ChunkKindInfo& info : CHUNK_KINDS) {
        const ChunkLocation& location = image.Location(info.kind);
        if (!info.IsLogo() || !location.IsPresent() || uint64_t{location.nOffset} + location.nRoom > chain.size())
            continue;
        if (const Result<std::span<const uint8_t>> payload = ChunkPayload(chain.subspan(location.nOffset, location.nRoom)))
            streams.push_back(*payload);
    }
    return AreMpeg1Logos(streams);
}

std::string OffsetText(uint64_t pos)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIX64, pos);
    return text;
}

// The most a logo's stream may have in its chunk (none for a room smaller
// than a header).
uint32_t StreamRoom(const ChunkLocation& location)
{
    return static_cast<uint32_t>(std::max<int64_t>(PayloadCapacity(location.nRoom), 0));
}

// The chain as read is remembered by a CRC-32 of each piece of this size,
// not by a second copy: enough to tell whether another program has written
// into it since (beside its length and times), for 1/1024 of its size.
constexpr size_t CRC_PIECE_SIZE = 4096;
// The files are compared and checked in pieces of this size, so that neither
// the old image nor the new one has to be in memory once more.
constexpr size_t COMPARE_PIECE_SIZE = 64 * 1024;
static_assert(COMPARE_PIECE_SIZE % CRC_PIECE_SIZE == 0);

std::vector<uint32_t> PieceCrcs(std::span<const uint8_t> bytes)
{
    std::vector<uint32_t> crcs;
    crcs.reserve((bytes.size() + CRC_PIECE_SIZE - 1) / CRC_PIECE_SIZE);
    for (size_t at = 0; at < bytes.size(); at += CRC_PIECE_SIZE)
        crcs.push_back(CrcUpdate(CRC_INITIAL, bytes.data() + at, std::min(CRC_PIECE_SIZE, bytes.size() - at)));
    return crcs;
}

// Whether the first LENGTH bytes of FILE, read a piece at a time, have the
// CRCs of each piece that PieceCrcs gave for them.
bool HasPieceCrcs(const CFileReader& file, uint64_t length, const std::vector<uint32_t>& crcs)
{
    std::vector<uint8_t> piece(COMPARE_PIECE_SIZE);
    size_t index = 0;
    for (uint64_t at = 0; at < length;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(COMPARE_PIECE_SIZE, length - at));
        if (file.ReadAt(at, piece.data(), count) != count)
            return false;
        for (size_t done = 0; done < count; done += CRC_PIECE_SIZE) {
            const uint32_t crc = CrcUpdate(CRC_INITIAL, piece.data() + done, std::min(CRC_PIECE_SIZE, count - done));
            if (index >= crcs.size() || crcs[index++] != crc)
                return false;
        }
        at += count;
    }
    return index == crcs.size();
}

// Where a file first differs from what it should hold in a range.
struct Difference {
    uint64_t offset;
    // A read failed there, of the file or of what it is compared with.
    bool unreadable;
};

// The first difference in [START, END) between FILE and the bytes that
// READ_EXPECTED(at, buffer, count) gives (false when it cannot), compared a
// piece at a time.
template <typename ReadExpected>
std::optional<Difference> FirstDifference(const CFileReader& file, uint64_t start, uint64_t end,
                                          ReadExpected readExpected)
{
    std::vector<uint8_t> expected(COMPARE_PIECE_SIZE);
    std::vector<uint8_t> actual(COMPARE_PIECE_SIZE);
    for (uint64_t at = start; at < end;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(COMPARE_PIECE_SIZE, end - at));
        if (!readExpected(at, expected.data(), count) || file.ReadAt(at, actual.data(), count) != count)
            return Difference{at, true};
        const auto actualEnd = actual.begin() + static_cast<ptrdiff_t>(count);
        const auto mismatch = std::mismatch(actual.begin(), actualEnd, expected.begin());
        if (mismatch.first != actualEnd)
            return Difference{at + static_cast<uint64_t>(mismatch.first - actual.begin()), false};
        at += count;
    }
    return std::nullopt;
}

// What the summary says after a chunk's bytes used: a dry run writes no
// chunk at all.
std::string StatusOfWrittenChunk(bool unchanged, bool dryRun)
{
    if (dryRun)
        return " (not written)";
    return unchanged ? " (unchanged)" : "";
}

}  // namespace

// The version text goes into the first chunk's header when the user changed it.
Status CLogoJob::StampImageVersion(UpdateRun& run)
{
    if (m_strVersion == m_strImageVersion)
        return Success();
    // The version field and the CRC mark lie in the first chunk's header.
    const auto headerEnd = run.edited.begin() + std::min<ptrdiff_t>(CHUNK_HEADER_SIZE, std::ssize(run.edited));
    const std::vector<uint8_t> headerBefore(run.edited.begin(), headerEnd);
    if (Status stamped = StampVersion(run.edited, m_strVersion); !stamped)
        return Fail(MSG_UPDATE_VERSION_FAIL, Failure{m_strImagePath, stamped.Error().reason});
    run.versionStamped = true;
    if (!std::equal(headerBefore.begin(), headerBefore.end(), run.edited.begin()))
        run.changed = true;
    return Success();
}

// A logo chunk the image lacks is only warned about: the update goes on.
void CLogoJob::WarnOfMissingLogoChunks()
{
    for (const ChunkKindInfo& info : CHUNK_KINDS)
        if (info.IsLogo() && !m_image.Location(info.kind).IsPresent())
            m_ui.MessageBox(info.noChunkMessage);
}

Status CLogoJob::UpdateLogos(UpdateRun& run)
{
    run.mpeg1Logos = HoldsMpeg1Logos(run.edited, m_image);
    for (const ChunkFileFields& fields : CHUNK_FILE_FIELDS) {
        const ChunkKindInfo& info = ChunkKindOf(fields.kind);
        if (!info.IsLogo())
            continue;
        const LogoItem logo{info.toolName,
                            this->*fields.name,
                            this->*fields.path,
                            this->*fields.logoFile,
                            m_image.Location(info.kind),
                            info.convertFailMessage,
                            info.updateFailMessage};
        if (Status updated = UpdateLogo(run, logo); !updated)
            return updated;
    }
    return Success();
}

Status CLogoJob::UpdateDataFiles(UpdateRun& run)
{
    for (const ChunkFileFields& fields : CHUNK_FILE_FIELDS) {
        const ChunkKindInfo& info = ChunkKindOf(fields.kind);
        if (info.IsLogo())
            continue;
        const DataItem item{info.toolName, this->*fields.name, this->*fields.path, m_image.Location(info.kind),
                            info.updateFailMessage};
        if (Status updated = UpdateData(run, item); !updated)
            return updated;
    }
    return Success();
}

// Locks the image (its link target), reads it whole and scans it. When the
// job will change anything, the temporary file for the new image is made now,
// so that an image that cannot be replaced is refused before any encoding.
Status CLogoJob::OpenImage(UpdateRun& run)
{
    // What a terminating signal will say on standard error from now on.
    SetInterruptionReport(m_strImagePath, MSG_INTERRUPTED_NOTHING_WRITTEN + m_strImagePath + "\n",
                          MSG_INTERRUPTED_UPDATE_OF + m_strImagePath + MSG_INTERRUPTED_COMPLETE_SUFFIX + "\n");
    Result<std::string> target = ResolveFilePath(m_strImagePath);
    if (!target)
        return Fail(MSG_IMAGE_NOT_RECOGNISED, Failure{m_strImagePath, target.Error().reason});
    run.target = *target;
    Failure lockFailure;
    switch (CFileLock::Acquire(run.target, LOCK_PATIENCE, run.lock, lockFailure)) {
    case CFileLock::Outcome::Locked: break;
    case CFileLock::Outcome::Busy: return Fail(m_strImagePath + MSG_IMAGE_BUSY_SUFFIX);
    case CFileLock::Outcome::Failed: return Fail(MSG_IMAGE_NOT_RECOGNISED, Failure{m_strImagePath, lockFailure.reason});
    }
    // Whatever an earlier update killed on the way left beside the image (a
    // new image, a backup copy being made) is no longer anyone's.
    RemoveStaleReplacements(run.target, StaleFiles::OfTargetAndItsCopies);
    run.stateAtOpen = run.lock.Reader().State();
    // Scanned through the open file first, so that a large file that is no
    // image is never read whole, and then only its chain is read.
    if (Result<int> count = m_image.ScanFile(run.lock.Reader(), m_strImagePath); !count)
        return Fail(MSG_IMAGE_NOT_RECOGNISED, count.Error());
    Result<std::vector<uint8_t>> bytes = run.lock.Reader().ReadRange(0, m_image.m_nChainEnd, m_strImagePath);
    if (!bytes)
        return Fail(MSG_IMAGE_NOT_RECOGNISED, bytes.Error());
    run.edited = std::move(*bytes);
    // The locations must describe the bytes that are edited.
    if (Result<int> count = m_image.ScanBytes(run.edited, m_strImagePath); !count)
        return Fail(MSG_IMAGE_NOT_RECOGNISED, count.Error());
    run.crcsAsRead = PieceCrcs(run.edited);

    const bool namesAFile = std::ranges::any_of(
        CHUNK_FILE_FIELDS, [this](const ChunkFileFields& fields) { return !(this->*fields.path).empty(); });
    if (m_strVersion == m_strImageVersion && !namesAFile)
        return Success();
    Result<CFileReplacement> replacement = CFileReplacement::Begin(run.target, run.lock);
    if (!replacement)
        return Fail(MSG_IMAGE_NOT_WRITABLE, replacement.Error());
    run.replacement.emplace(std::move(*replacement));
    run.replacement->ReportCompletionOnInterruption();
    return Success();
}

// Every file the job names goes into a chunk the image has: a logo or data
// file for a kind of chunk the image lacks fails the update before anything
// is encoded, since the job could not do what was asked.
Status CLogoJob::CheckChosenChunks()
{
    for (const ChunkFileFields& fields : CHUNK_FILE_FIELDS) {
        const ChunkKindInfo& info = ChunkKindOf(fields.kind);
        if (!(this->*fields.path).empty() && !m_image.Location(info.kind).IsPresent())
            return Fail(info.updateFailMessage, Failure{"", m_strImagePath + " has no " + info.name + " chunk"});
    }
    return Success();
}

// A logo of the other standard than the one the chunk holds now (a PAL
// picture for an NTSC image, say) is written, but the receiver may show it
// wrongly: the command line says so on standard error. The dialog's panel
// says it when the picture is chosen.
void CLogoJob::WarnOfOtherStandard(const UpdateRun& run, const LogoItem& logo, int height)
{
    const auto [offset, room] = logo.location;
    if (uint64_t{offset} + room > run.edited.size())
        return;
    const Result<std::span<const uint8_t>> stream = ChunkPayload(std::span(run.edited).subspan(offset, room));
    if (!stream)
        return;
    const std::optional<std::pair<int, int>> held = StreamPictureSize(*stream);
    const auto standard = [](int rows) { return std::string(rows == NTSC_LOGO_FRAME.height ? "NTSC" : "PAL"); };
    if (!held || held->second == height || !IsLogoSize(held->first, held->second))
        return;
    m_ui.MessageBox("warning: " + logo.path + " makes a 720 x " + std::to_string(height) + " (" + standard(height) +
                    ") logo, and the image's " + logo.kind + " logo is 720 x " + std::to_string(held->second) + " (" +
                    standard(held->second) + "): the receiver may not show it as meant");
}

// --preview: PREVIEW of LOGO written into the preview folder under the
// logo's kind, and the line that says so shown.
Status CLogoJob::WritePreview(const LogoItem& logo, const Result<LogoPreview>& preview)
{
    const Result<std::string> shown = WriteLogoPreview(m_strPreviewFolder, m_strPreviewNamePrefix + logo.kind, preview);
    if (!shown)
        return Fail(logo.convertFailMessage, shown.Error());
    m_ui.ShowProgress(*shown);
    return Success();
}

// A ready .m2v stream is written as it is; a picture is encoded in memory.
// A failure of the encoder ends the command with its text, which the user
// has already seen as it came.
Status CLogoJob::UpdateLogo(UpdateRun& run, const LogoItem& logo)
{
    if (logo.path.empty())
        return Success();
    Payload payload{logo.kind, logo.name.empty() ? logo.path : logo.name, logo.path, logo.location,
                    logo.updateFailMessage, {}, true};
    const bool alreadyRead = logo.file && logo.file->path == logo.path;
    if (IsReadyStreamName(logo.path)) {
        // A stream only grows on its way into the chunk (by an end code), so
        // one larger than the room is refused unread, never taken into memory.
        if (const std::optional<uint64_t> length = alreadyRead ? std::nullopt : RegularFileLength(logo.path)) {
            if (std::optional<Failure> tooLarge = FailWhenTooLarge(logo.updateFailMessage, logo.path, *length, logo.location))
                return *tooLarge;
        }
        const SharedLogoFile file = alreadyRead ? logo.file : ReadLogoFile(logo.path);
        if (!m_strPreviewFolder.empty()) {
            if (Status written = WritePreview(logo, PreviewReadyStream(*file, StreamRoom(logo.location), run.mpeg1Logos));
                !written)
                return written;
        }
        if (!file->bytes)
            return Fail(logo.updateFailMessage, file->bytes.Error());
        Result<ReadyLogoStream> ready = TakeReadyLogoStream(*file->bytes, run.mpeg1Logos);
        if (!ready)
            return Fail(logo.updateFailMessage, Failure{logo.path, ready.Error().reason});
        if (ready->endCodeAppended)
            m_ui.ShowProgress(logo.path + ": the stream lacked its sequence end code; one was appended");
        payload.bytes = std::move(ready->bytes);
        return PutPayload(run, std::move(payload));
    }

    const LogoReconstruction reconstruction =
        m_strPreviewFolder.empty() ? LogoReconstruction::Skip : LogoReconstruction::Make;
    const auto room = static_cast<int32_t>(logo.location.nRoom);
    LogoEncoding encoded =
        alreadyRead ? EncodeLogo(*logo.file, room, reconstruction) : EncodeLogo(logo.path, room, reconstruction);
    if (encoded.EncoderFailed()) {
        m_ui.ShowLoggedError(encoded.Error().reason);
        m_ui.ShowNothingWritten(m_strImagePath);
        return Failure{m_strImagePath, encoded.Error().reason};
    }
    if (!encoded)
        return Fail(logo.convertFailMessage, encoded.Error());
    if (encoded->nAttempts == 0 && encoded->stream.empty())
        return Fail(logo.updateFailMessage, Failure{logo.path, "its chunk has no room for a stream"});
    if (!m_strPreviewFolder.empty()) {
        if (Status written = WritePreview(logo, PreviewOfEncodedLogo(*encoded, StreamRoom(logo.location), logo.path));
            !written)
            return written;
    }
    payload.pictureSize = PictureSize{encoded->source.width, encoded->source.height};
    if (m_bBatch)
        WarnOfOtherStandard(run, logo, encoded->source.height);
    payload.bytes = std::move(encoded->stream);
    return PutPayload(run, std::move(payload));
}

Status CLogoJob::UpdateData(UpdateRun& run, const DataItem& item)
{
    if (item.path.empty())
        return Success();
    CFileReader file;
    if (Status opened = file.Open(item.path); !opened)
        return Fail(item.updateFailMessage, opened.Error());
    // A file larger than the chunk's room is refused unread, so that a large
    // file named by mistake (a disk image, a video) is never taken into memory.
    if (std::optional<Failure> tooLarge = FailWhenTooLarge(item.updateFailMessage, item.path, file.Length(), item.location))
        return *tooLarge;
    Result<std::vector<uint8_t>> bytes = file.ReadAll(item.path);
    if (!bytes)
        return Fail(item.updateFailMessage, bytes.Error());
    return PutPayload(run, Payload{item.kind, item.name.empty() ? item.path : item.name, item.path, item.location,
                                   item.updateFailMessage, std::move(*bytes), false});
}

std::optional<Failure> CLogoJob::FailWhenTooLarge(const std::string& message, const std::string& path, uint64_t length,
                                                  ChunkLocation location)
{
    if (!ExceedsPayloadCapacity(length, location.nRoom))
        return std::nullopt;
    m_ui.MessageBox("size is too big");
    return Fail(message, Failure{path, PayloadTooLargeReason(length, location.nRoom)});
}

// Logo payloads must be whole MPEG video streams a receiver shows. A payload larger than its
// room gets the box "size is too big" before the item's failure message.
Status CLogoJob::PutPayload(UpdateRun& run, Payload payload)
{
    if (payload.isStream) {
        if (Status form = CheckLogoStream(payload.bytes, run.mpeg1Logos); !form)
            return Fail(payload.updateFailMessage, Failure{payload.path, form.Error().reason});
    }
    if (ExceedsPayloadCapacity(payload.bytes.size(), payload.location.nRoom))
        m_ui.MessageBox("size is too big");
    // The chunk as it was read, for the checks after writing: every other
    // edit lies in another chunk or in the first chunk's header (a chunk
    // present at offset 0 is none of the replaceable ones).
    const auto [offset, room] = payload.location;
    std::vector<uint8_t> before;
    if (payload.location.IsPresent() && uint64_t{offset} + room <= run.edited.size() && room >= CHUNK_HEADER_SIZE) {
        const auto chunk = run.edited.begin() + offset;
        before.assign(chunk, chunk + room);
        std::copy(chunk, chunk + CHUNK_HEADER_SIZE, payload.headerAsRead.begin());
    }
    if (Status replaced = ReplaceChunkData(run.edited, payload.location, payload.bytes); !replaced)
        return Fail(payload.updateFailMessage, Failure{payload.path, replaced.Error().reason});
    payload.unchanged = !before.empty() && std::equal(before.begin(), before.end(), run.edited.begin() + offset);
    if (!payload.unchanged)
        run.changed = true;
    run.written.push_back(std::move(payload));
    return Success();
}

// The new image is written beside the old one, read back and checked (every
// byte, and every logo written decoded again), and only then renamed over it,
// if the old one has not been changed by another program in the meantime.
Status CLogoJob::CommitUpdate(UpdateRun& run)
{
    if (run.replacement && run.changed) {
        const uint64_t length = run.stateAtOpen ? static_cast<uint64_t>(run.stateAtOpen->length) : run.edited.size();
        if (Status written = run.replacement->WriteWithTail(run.edited, run.lock.Reader(), length); !written)
            return Fail(MSG_IMAGE_NOT_WRITABLE, Failure{m_strImagePath, written.Error().reason});
        if (Status checked = CheckNewImage(run); !checked)
            return checked;
        // Checked last, just before the rename, so that as little time as
        // possible is left for another program's write to be lost.
        const Status tail = run.replacement->CheckTailReadsBack(run.lock.Reader(), run.edited.size(), length);
        if (!ImageUnchangedSinceRead(run))
            return Fail(m_strImagePath + MSG_IMAGE_CHANGED_SUFFIX);
        if (!tail)
            return Fail(MSG_IMAGE_NOT_WRITABLE,
                        Failure{m_strImagePath, "the new image did not read back as meant: " + tail.Error().reason});
        // A dry run stops here: the checked new image is removed with the
        // replacement, and the old one stays as it is (so no copy of it is
        // kept).
        if (m_bDryRun) {
            run.replacement.reset();
            return ShowSummary(run);
        }
        if (Status kept = KeepImageBackup(run, length); !kept)
            return kept;
        // Copying the image takes as long as writing it: another program
        // may have saved a file of its own under the image's name meanwhile,
        // which the rename would then lose.
        if (run.backup && !ImageUnchangedSinceRead(run)) {
            RevokeImageBackup(run);
            return Fail(m_strImagePath + MSG_IMAGE_CHANGED_SUFFIX);
        }
        const Result<bool> committed = run.replacement->CommitOverLocked(run.lock);
        if (!committed || !*committed)
            RevokeImageBackup(run);
        if (!committed)
            return Fail(MSG_IMAGE_NOT_WRITABLE, Failure{m_strImagePath, committed.Error().reason});
        if (!*committed)
            return Fail(m_strImagePath + MSG_IMAGE_CHANGED_SUFFIX);
        // A program that opened the old image before the rename may have
        // written into it since: its bytes would be lost with the old file.
        if (!FileReadIsUnchanged(run, ImageNameGone::Yes))
            return PutBackChangedImage(run);
        if (m_bBatch) {
            WarnOfUnflushedFolder(run);
            WarnOfOtherLinks(run);
        }
    }
    return ShowSummary(run);
}

// The new image's bytes are on the disk, but its name in the folder may not
// be: the update is done, and the command line says what a power cut could
// still undo.
void CLogoJob::WarnOfUnflushedFolder(const UpdateRun& run)
{
    if (const std::optional<Failure>& unflushed = run.replacement->FolderNotFlushed())
        m_ui.MessageBox("warning: the new image is in place, but its folder could not be flushed to the disk (" +
                        unflushed->Describe() + "): a power cut now may bring the old image back as " +
                        m_strImagePath);
}

// The new image took the place of one name of the old file; other names of
// it (hard links) still lead to the old image, which the command line says
// on standard error rather than let the user find it on the receiver.
void CLogoJob::WarnOfOtherLinks(const UpdateRun& run)
{
    const nlink_t others = run.lock.LinkCount() - 1;
    if (others == 0)
        return;
    m_ui.MessageBox("warning: " + m_strImagePath +
                    (others == 1 ? " had another name (a hard link), which still leads to the old image"
                                 : " had " + std::to_string(others) +
                                       " other names (hard links), which still lead to the old image"));
}

Status CLogoJob::ShowSummary(const UpdateRun& run)
{
    if (m_bBatch)
        m_ui.ShowReport(UpdateSummary(run));
    return Success();
}

// The image as it was, copied beside it from the file read before the new
// one takes its name: a copy that cannot be made stops the update.
Status CLogoJob::KeepImageBackup(UpdateRun& run, uint64_t length)
{
    if (m_backupControl == BackupControl::None)
        return Success();
    const std::string backup =
        BackupPathFor(run.target, m_backupControl, SimpleBackupSuffix(m_strBackupSuffix, std::getenv("SIMPLE_BACKUP_SUFFIX")));
    Result<CRevocableCommit> kept = KeepBackup(run.lock.Reader(), length, backup);
    if (!kept)
        return Fail(MSG_BACKUP_FAIL, kept.Error());
    run.backup.emplace(std::move(*kept));
    m_strBackupPath = backup;
    return Success();
}

// An update that fails after its copy was kept leaves the files as they
// were: an older copy of that name comes back, a new name goes.
void CLogoJob::RevokeImageBackup(UpdateRun& run)
{
    if (run.backup)
        run.backup->Revoke();
    run.backup.reset();
    m_strBackupPath.clear();
}

// The new image's chain as read back from the disk must be what was meant,
// and every logo in it must decode. A check that fails names the item whose
// chunk came out wrong, with that item's failure message.
Status CLogoJob::CheckNewImage(const UpdateRun& run)
{
    CFileReader back;
    if (Status opened = back.Open(run.replacement->TemporaryPath()); !opened)
        return Fail(MSG_IMAGE_NOT_WRITABLE, Failure{m_strImagePath, opened.Error().reason});
    if (back.Length() < run.edited.size())
        return Fail(MSG_IMAGE_NOT_WRITABLE, Failure{m_strImagePath, "the file became shorter while it was read"});
    // The item whose chunk holds the fault's offset fails.
    const auto failAt = [&](const WriteFault& fault, const std::string& reason) -> Status {
        const Payload* item = nullptr;
        for (const Payload& payload : run.written) {
            const auto [offset, room] = payload.location;
            if (fault.offset && *fault.offset >= offset && *fault.offset < uint64_t{offset} + room)
                item = &payload;
        }
        return Fail(item ? item->updateFailMessage : MSG_IMAGE_NOT_WRITABLE, Failure{m_strImagePath, reason});
    };
    if (const std::optional<WriteFault> fault = FindWriteFault(run, back)) {
        if (fault->oldImageChanged)
            return Fail(m_strImagePath + MSG_IMAGE_CHANGED_SUFFIX);
        return failAt(*fault, "the new image did not read back as meant: " + fault->what);
    }
    if (const std::optional<WriteFault> fault = FindUndecodableLogo(run, back))
        return failAt(*fault, fault->what);
    return Success();
}

// Whether the image's file is still the one read, as it was: the same file
// under its name, of the same length and times (another program that writes
// into it without taking the lock changes them), and its chain holding the
// bytes read (each piece with the CRC it had). The bytes after the chain
// were copied from the file as it is and read back against it.
bool CLogoJob::ImageUnchangedSinceRead(const UpdateRun& run) const
{
    const std::optional<FileState> named = StateOfPath(run.target);
    return run.stateAtOpen && named && named->IsSameFile(*run.stateAtOpen) &&
           FileReadIsUnchanged(run, ImageNameGone::No);
}

// Whether the file read (open still, whatever its name is now) is as it was.
// Once the new image has taken its name its change time has moved (its link
// count went down), so then only its length, modification time and chain
// tell.
bool CLogoJob::FileReadIsUnchanged(const UpdateRun& run, ImageNameGone nameGone) const
{
    const std::optional<FileState> now = run.lock.Reader().State();
    if (!run.stateAtOpen || !now)
        return false;
    FileState expected = *run.stateAtOpen;
    if (nameGone == ImageNameGone::Yes)
        expected.changed = now->changed;
    return *now == expected && HasPieceCrcs(run.lock.Reader(), run.edited.size(), run.crcsAsRead);
}

// Another program wrote into the old image while the new one was being
// renamed over it. The old file, still open, with that program's bytes, is
// copied back into place, and the update fails as if the change had been
// seen before the rename.
Status CLogoJob::PutBackChangedImage(UpdateRun& run)
{
    const uint64_t length = run.lock.Reader().Length();
    Result<CFileReplacement> restore = CFileReplacement::Begin(run.target, run.lock);
    Status restored = restore ? restore->WriteWithTail({}, run.lock.Reader(), length) : Status(restore.Error());
    if (restored)
        restored = restore->Commit();
    if (!restored) {
        m_ui.FailureBox(m_strImagePath + MSG_IMAGE_CHANGED_SUFFIX,
                        Failure{m_strImagePath, "the new image is in place, but what the other program wrote "
                                                "cannot be put back: " + restored.Error().reason});
        return restored;
    }
    RevokeImageBackup(run);
    return Fail(m_strImagePath + MSG_IMAGE_CHANGED_SUFFIX);
}

// Compares BACK, the new image as read from the disk, with what the run
// meant to write, independently of how the copy in memory was made and a
// piece at a time: bytes outside the changed chunks as in the old image on
// the disk (the version field and the first chunk's CRC mark as stamped),
// each changed chunk with its header kept, the new payload, zero filler and
// a right CRC, and the whole chain scanning with every CRC right and the same
// locations. Where the new image differs from the old one because another
// program has changed the old one since it was read, the fault says so.
std::optional<CLogoJob::WriteFault> CLogoJob::FindWriteFault(const UpdateRun& run, const CFileReader& back) const
{
    // The changed chunks are checked below, the stamped version field and
    // CRC mark against the edited image, the rest against the old image.
    struct Range {
        uint64_t start;
        uint64_t end;
        bool stamped;  // false: a changed chunk, checked elsewhere
    };
    std::vector<Range> ranges;
    if (run.versionStamped) {
        ranges.push_back({CHUNK_CRC_OFFSET, CHUNK_CRC_OFFSET + 4, true});
        ranges.push_back({VERSION_TEXT_OFFSET, VERSION_TEXT_OFFSET + VERSION_TEXT_SIZE, true});
    }
    for (const Payload& payload : run.written) {
        const auto [offset, room] = payload.location;
        ranges.push_back({offset, uint64_t{offset} + room, false});
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    const CFileReader& old = run.lock.Reader();
    const auto fromOldImage = [&](uint64_t at, uint8_t* buffer, size_t count) {
        return old.ReadAt(at, buffer, count) == count;
    };
    const auto fromEditedImage = [&](uint64_t at, uint8_t* buffer, size_t count) {
        std::copy_n(run.edited.begin() + static_cast<ptrdiff_t>(at), count, buffer);
        return true;
    };
    const auto outsideFault = [&](const Difference& difference) {
        if (!ImageUnchangedSinceRead(run))
            return WriteFault{difference.offset, "", true};
        return WriteFault{difference.offset, difference.unreadable ? "a byte outside the changed chunks cannot be read"
                                                                   : "a byte outside the changed chunks differs"};
    };
    uint64_t at = 0;
    for (const Range& range : ranges) {
        std::optional<Difference> differs = FirstDifference(back, at, std::max(at, range.start), fromOldImage);
        if (differs)
            return outsideFault(*differs);
        if (range.stamped && (differs = FirstDifference(back, range.start, range.end, fromEditedImage)))
            return WriteFault{differs->offset, "a byte outside the changed chunks differs"};
        at = std::max(at, range.end);
    }
    if (const std::optional<Difference> differs = FirstDifference(back, at, run.edited.size(), fromOldImage))
        return outsideFault(*differs);

    std::vector<uint8_t> chunkBack;
    for (const Payload& payload : run.written) {
        const auto [offset, room] = payload.location;
        const WriteFault wrongChunk{offset, "the " + std::string(payload.kind) + " chunk at offset " +
                                                OffsetText(offset) + " does not hold exactly its new payload"};
        // One chunk at a time: at most the largest room a chunk has.
        chunkBack.resize(room);
        if (back.ReadAt(offset, chunkBack.data(), room) != room)
            return wrongChunk;
        const uint8_t* before = payload.headerAsRead.data();
        const uint8_t* chunk = chunkBack.data();
        const uint8_t* payloadStart = chunk + CHUNK_HEADER_SIZE;
        const bool headerKept = std::equal(chunk, chunk + CHUNK_DATA_LENGTH_OFFSET, before) &&
                                std::equal(chunk + 8, chunk + CHUNK_CRC_OFFSET, before + 8) &&
                                std::equal(chunk + CHUNK_CRC_START, payloadStart, before + CHUNK_CRC_START);
        const uint32_t dataLength = static_cast<uint32_t>(payload.bytes.size()) + CHUNK_HEADER_BODY_SIZE;
        const bool payloadRight = ReadBigEndian32(chunk + CHUNK_DATA_LENGTH_OFFSET) == dataLength &&
                                  std::equal(payload.bytes.begin(), payload.bytes.end(), payloadStart) &&
                                  std::all_of(payloadStart + payload.bytes.size(), chunk + room,
                                              [](uint8_t byte) { return byte == 0; });
        const uint32_t crcBefore = ReadBigEndian32(before + CHUNK_CRC_OFFSET);
        const uint32_t crcExpected = crcBefore == CHUNK_CRC_NONE
                                         ? CHUNK_CRC_NONE
                                         : CrcUpdate(CRC_INITIAL, chunk + CHUNK_CRC_START, dataLength);
        if (!headerKept || !payloadRight || ReadBigEndian32(chunk + CHUNK_CRC_OFFSET) != crcExpected)
            return wrongChunk;
    }

    CFirmwareImage check;
    const Result<int> count = check.ScanFile(back, m_strImagePath);
    if (!count)
        return WriteFault{std::nullopt, count.Error().reason};
    if (check.Locations() != m_image.Locations())
        return WriteFault{std::nullopt, "its chunks lie elsewhere"};
    return std::nullopt;
}

// Decodes each logo written again from BACK, the new image as read from the
// disk (after FindWriteFault found every payload in place), reading only
// the logo's stream: it must decode without error, to the size of the
// picture it was encoded from. The fault is the first logo that does not,
// at its chunk's offset.
std::optional<CLogoJob::WriteFault> CLogoJob::FindUndecodableLogo(const UpdateRun& run, const CFileReader& back) const
{
    std::vector<uint8_t> stream;
    for (const Payload& payload : run.written) {
        if (!payload.isStream)
            continue;
        const uint32_t offset = payload.location.nOffset;
        const std::string logo = "the " + std::string(payload.kind) + " logo written from " + payload.name;
        stream.resize(payload.bytes.size());
        if (back.ReadAt(uint64_t{offset} + CHUNK_HEADER_SIZE, stream.data(), stream.size()) != stream.size())
            return WriteFault{offset, logo + " cannot be read back"};
        const Result<YCbCrPicture> picture = DecodeLogoStream(stream.data(), stream.size());
        if (!picture)
            return WriteFault{offset, logo + " does not decode: " + picture.Error().reason};
        const std::optional<PictureSize> expected = payload.pictureSize;
        if (expected && (picture->width != expected->width || picture->height != expected->height))
            return WriteFault{offset, logo + " decodes to " + std::to_string(picture->width) + " x " +
                                          std::to_string(picture->height) + " instead of the picture's " +
                                          std::to_string(expected->width) + " x " + std::to_string(expected->height)};
    }
    return std::nullopt;
}

// One line per chunk written, in columns as a terminal shows them (a name's
// width is its characters', not its bytes'): kind, file, bytes used of the
// room, for example "boot   logo.bmp   30,566 of 30,592 bytes"; a chunk that
// held exactly its new payload already ends with " (unchanged)" (an update
// that changes nothing replaces no file), and after a dry run every line
// ends with " (not written)".
std::vector<std::string> CLogoJob::UpdateSummary(const UpdateRun& run) const
{
    size_t kindWidth = 0;
    size_t nameWidth = 0;
    for (const Payload& payload : run.written) {
        kindWidth = std::max(kindWidth, DisplayWidth(payload.kind));
        nameWidth = std::max(nameWidth, DisplayWidth(payload.name));
    }
    std::vector<std::string> lines;
    for (const Payload& payload : run.written) {
        const int64_t capacity = PayloadCapacity(payload.location.nRoom);
        lines.push_back(PaddedToWidth(payload.kind, kindWidth + 3) + PaddedToWidth(payload.name, nameWidth + 3) +
                        Thousands(payload.bytes.size()) + " of " + Thousands(static_cast<uint64_t>(capacity)) +
                        " bytes" + StatusOfWrittenChunk(payload.unchanged, m_bDryRun));
    }
    if (!m_strBackupPath.empty())
        lines.push_back(MSG_BACKUP_KEPT + m_strBackupPath);
    return lines;
}
