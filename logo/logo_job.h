// One update job: which image, which logos and data files, the version texts,
// and the command that applies the job to the image. The job is free of any
// window; the dialog shows and fills these fields, and the command-line modes
// fill them from the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firmware/firmware_image.h"
#include "logo/logo_picture.h"
#include "media/picture.h"
#include "platform/backup.h"
#include "platform/result.h"
#include "media/ycbcr_picture.h"

class CUserInterface;
struct LogoPreview;

// Messages of the update command, shown in message boxes. Those of a chunk
// kind are its row's (firmware/chunk_kinds.h); convert-only mode takes the
// logos' convert messages by the names below.
inline constexpr const char* MSG_IMAGE_EMPTY = "Binary file is empty";
inline constexpr const char* MSG_IMAGE_NOT_RECOGNISED = "can't recognize binary file";
inline constexpr const char* MSG_CONVERT_BOOT_LOGO_FAIL = ChunkKindOf(ChunkKind::BootLogo).convertFailMessage;
inline constexpr const char* MSG_CONVERT_MENU_LOGO_FAIL = ChunkKindOf(ChunkKind::MenuLogo).convertFailMessage;
inline constexpr const char* MSG_CONVERT_RADIO_LOGO_FAIL = ChunkKindOf(ChunkKind::RadioLogo).convertFailMessage;
inline constexpr const char* MSG_DONE = "ГОТОВО!!";
// The copy of the image as it was could not be kept (nothing was written);
// the line of the success box and of the report that names the copy kept.
inline constexpr const char* MSG_BACKUP_FAIL = "can't keep a copy of the original image";
inline constexpr const char* MSG_BACKUP_KEPT = "the original image is kept as ";
// Failures of the safe replacement of the image: the image cannot be
// replaced (before anything is encoded) or its new content did not reach the
// disk; the version field does not fit; another update holds the image
// (the message is the image's path followed by this text).
inline constexpr const char* MSG_IMAGE_NOT_WRITABLE = "can't write binary file";
inline constexpr const char* MSG_UPDATE_VERSION_FAIL = "Update version fail";
inline constexpr const char* MSG_IMAGE_BUSY_SUFFIX = " is being updated by another program";
inline constexpr const char* MSG_IMAGE_CHANGED_SUFFIX = " was changed by another program during the update";
// The line on standard error when a signal ends an update, before and after
// the new image has replaced the old.
inline const std::string MSG_INTERRUPTED_NOTHING_WRITTEN = "interrupted: nothing was written to ";
inline const std::string MSG_INTERRUPTED_UPDATE_OF = "interrupted: the update of ";
inline constexpr const char* MSG_INTERRUPTED_COMPLETE_SUFFIX = " is complete";

// One attempt of the logo loop: the stream PICTURE becomes at BITRATE with
// the parameter file PARAMETERFILE.
struct LogoAttempt {
    const std::string& parameterFile;
    const RgbPicture& picture;
    double bitRate;
};

// Makes one attempt's stream in place of the job's encoder session (tests);
// its Failure counts as the encoder's.
using LogoAttemptEntry = std::function<Result<std::vector<uint8_t>>(const LogoAttempt& attempt)>;

// What encoding a logo picture gives: the chosen stream, the encoder runs it
// took, and what a preview shows of it.
// Whether EncodeLogo also makes the chosen stream's reconstruction (a pass
// over the picture and its store that only previews need).
enum class LogoReconstruction { Skip, Make };

struct EncodedLogo {
    std::vector<uint8_t> stream;
    // Runs at falling bit rates; 0 when the best-quality search's stream was
    // taken or the chunk had no room for any attempt.
    int nAttempts = 0;
    // The chosen stream's picture as the encoder reconstructed it, which is
    // what a decoder shows, when asked for (LogoReconstruction::Make);
    // empty (0 x 0) otherwise or when no session coded it (no attempt, or a
    // stand-in encoder).
    YCbCrPicture reconstruction;
    // The picture that was encoded, after fitting.
    RgbPicture source;
};

// What EncodeLogo gives: the encoded logo, or the Failure that stopped it.
// A failure of the encoder itself, whose message the user has already seen
// through ShowEncoderText, ends the whole job; a picture that cannot be used
// ends only its own logo.
class LogoEncoding : public Result<EncodedLogo> {
public:
    LogoEncoding(EncodedLogo logo) : Result(std::move(logo)) {}
    LogoEncoding(Failure failure) : Result(std::move(failure)) {}
    static LogoEncoding OfEncoderFailure(Failure failure)
    {
        LogoEncoding encoding(std::move(failure));
        encoding.m_bEncoderFailed = true;
        return encoding;
    }

    bool EncoderFailed() const { return m_bEncoderFailed; }

private:
    bool m_bEncoderFailed = false;
};

// Logos already encoded, by what makes the stream: the picture's path, the
// chunk's room and the encoding mode (fit, NTSC, best quality, whether a
// reconstruction was made).
struct EncodedLogoKey {
    std::string path;
    int32_t room;
    std::string fit;
    bool ntsc;
    bool best;
    LogoReconstruction reconstruction;

    auto operator<=>(const EncodedLogoKey&) const = default;
};

struct EncodedLogoCache {
    std::map<EncodedLogoKey, EncodedLogo> logos;
};

// The fields of one update job. They are copyable apart from the job's user
// interface, so that the dialog can take over a job the command line filled.
struct CLogoJobFields {
    // Name fields hold what the user sees (a file name, or the word given on
    // the command line); path fields hold the full paths the update uses.
    std::string m_strImageName;
    std::string m_strBootName;
    std::string m_strMenuName;
    std::string m_strRadioName;
    std::string m_strVersion;
    std::string m_strBlockDataName;
    std::string m_strLangName;
    std::string m_strDbName;
    std::string m_strDbPath;
    std::string m_strLangPath;
    std::string m_strBlockDataPath;
    std::string m_strImagePath;
    std::string m_strBootPath;
    std::string m_strMenuPath;
    std::string m_strRadioPath;
    // A logo's file as already read (by the dialog for the preview it shows):
    // when one is given for the logo's path, the update takes its bytes
    // instead of reading the file again; none for the usual read.
    SharedLogoFile m_bootFile;
    SharedLogoFile m_menuFile;
    SharedLogoFile m_radioFile;
    // The version text as last read from or written to the image.
    std::string m_strImageVersion;
    // True while no window is shown.
    bool m_bBatch = false;
    // True once "-c" has been read from the command line.
    bool m_bConvertOnly = false;
    // How pictures of other sizes than a logo's are fitted: "letterbox",
    // "crop" or "stretch", empty to refuse them; m_bNtsc aims at 720 x 480.
    std::string m_strFit;
    bool m_bNtsc = false;
    // The best-quality search instead of the falling bit rates.
    bool m_bBest = false;
    // --dry-run: the update does everything but replace the image, which is
    // left as it was; the summary says so.
    bool m_bDryRun = false;
    // --backup[=CONTROL] and --suffix=SUFFIX as written (the flag set by
    // either), and the control they make: how a copy of the image as it was
    // is kept before the new one replaces it (none unless asked for).
    bool m_bBackup = false;
    std::string m_strBackupWord;
    std::string m_strBackupSuffix;
    BackupControl m_backupControl = BackupControl::None;
    // The copy the last update kept; empty when it kept none.
    std::string m_strBackupPath;
    // --room as written: the most bytes of each stream of convert-only mode;
    // empty for the usual room.
    std::string m_strRoom;
    CFirmwareImage m_image;
    // The picture being encoded.
    std::string m_strBitmapPath;
    // --preview: the folder where the command-line modes put a picture of
    // each encoded logo; empty for none.
    std::string m_strPreviewFolder;
    // What the name of each preview of an update begins with before the
    // logo's kind ("fw.abs." in a run of several images, so that each image
    // has its own); empty for "boot.png" and the others.
    std::string m_strPreviewNamePrefix;

    // Empty: attempts are made by an encoder session on the picture.
    LogoAttemptEntry m_encodeAttempt;

    // The logos encoded so far, kept when one run updates several images so
    // that each picture is encoded once for each room it must fit; none (the
    // dialog, whose pictures may change between updates) to encode afresh
    // each time.
    std::shared_ptr<EncodedLogoCache> m_encodedLogos;
};

// The job's fields of each kind's file, in the order of CHUNK_KINDS: the name
// the user sees, the path the update uses and, for a logo, its file as
// already read (null for a data file).
struct ChunkFileFields {
    ChunkKind kind;
    std::string CLogoJobFields::*name;
    std::string CLogoJobFields::*path;
    SharedLogoFile CLogoJobFields::*logoFile;
};

inline constexpr ChunkFileFields CHUNK_FILE_FIELDS[] = {
    {ChunkKind::BootLogo, &CLogoJobFields::m_strBootName, &CLogoJobFields::m_strBootPath, &CLogoJobFields::m_bootFile},
    {ChunkKind::MenuLogo, &CLogoJobFields::m_strMenuName, &CLogoJobFields::m_strMenuPath, &CLogoJobFields::m_menuFile},
    {ChunkKind::RadioLogo, &CLogoJobFields::m_strRadioName, &CLogoJobFields::m_strRadioPath,
     &CLogoJobFields::m_radioFile},
    {ChunkKind::BlockData, &CLogoJobFields::m_strBlockDataName, &CLogoJobFields::m_strBlockDataPath, nullptr},
    {ChunkKind::DefaultLang, &CLogoJobFields::m_strLangName, &CLogoJobFields::m_strLangPath, nullptr},
    {ChunkKind::DefaultDb, &CLogoJobFields::m_strDbName, &CLogoJobFields::m_strDbPath, nullptr},
};

// A row for every kind, at its kind's index, a logo file for the logos only
// (the kinds without a data file's extension).
static_assert([] {
    if (std::size(CHUNK_FILE_FIELDS) != CHUNK_KINDS.size())
        return false;
    for (size_t i = 0; i < CHUNK_KINDS.size(); ++i)
        if (CHUNK_FILE_FIELDS[i].kind != CHUNK_KINDS[i].kind ||
            (CHUNK_FILE_FIELDS[i].logoFile != nullptr) != (CHUNK_KINDS[i].dataExtension == nullptr))
            return false;
    return true;
}());

class CLogoJob : public CLogoJobFields {
public:
    // Message boxes and progress lines of the job go to UI; every text field
    // starts empty and every flag false.
    explicit CLogoJob(CUserInterface& ui);

    // Encodes the picture at PICTUREPATH (in any format the readers take)
    // into an MPEG-2 stream in memory for a chunk of room nRoom: the picture
    // is read (and fitted as m_strFit says),
    // "pal.par" (720 x 576, 25 frames/s) or "ntsc.par" (720 x 480, 30
    // frames/s), found by FindParameterFile, is chosen by its size, and one
    // encoder session codes it at falling bit rates until the stream fits
    // nRoom - 128 bytes or the attempts run out (the last stream is kept; no
    // attempt and an empty stream when there is no room for one). With
    // m_bBest the best-quality search on the same session goes first and its
    // stream is taken when one fits (not with a stand-in encoder).
    // What the reader found out goes to the user interface's ShowProgress,
    // one line at a time (see LogoPictureReport); a
    // picture of another size, or one that cannot be read, gets the box
    // "Width: W, Height: H / Error: bitmap size error!" (0 x 0 when it has no
    // size). The Failure names the picture and says why. Nothing is written
    // to the disk. The encoder's text goes to the user interface's
    // ShowEncoderText as it comes; a failure of the encoder shows no box and
    // comes back marked as the encoder's (LogoEncoding::EncoderFailed), its
    // reason the encoder's message.
    LogoEncoding EncodeLogo(const std::string& picturePath, int32_t nRoom,
                            LogoReconstruction reconstruction = LogoReconstruction::Skip);
    // EncodeLogo of a picture file already read.
    LogoEncoding EncodeLogo(const LogoFileContent& file, int32_t nRoom,
                            LogoReconstruction reconstruction = LogoReconstruction::Skip);

    // Applies the job to the image: scan, version stamp, logos, data files,
    // with a message box for every warning and failure; the first failure ends
    // the command. A fatal error of the encoder ends it too, its text shown
    // through ShowLoggedError (it has already gone to ShowEncoderText). Success when it ran to its end; the Failure when it stopped is
    // the cause already shown after the failure's message (the message itself
    // when it has no cause).
    // A logo or data file named for a kind of chunk the image does not have
    // is a failure ("IMAGE has no block data chunk"); a logo chunk that is
    // absent and not asked for is only warned about.
    // All or nothing: every change is made to a copy of the image in memory,
    // and the image file is replaced (atomically, verified first) only when
    // every step has succeeded; after a failure it is byte-identical to what
    // it was. The image is locked against other updates for the whole run.
    // With m_bDryRun every step runs, the new image written beside the old
    // and checked included, but the image is not replaced (and no copy of it
    // is kept). With m_backupControl, the image as it was is copied beside it
    // first (see KeepBackup) and the success box and the report name the copy.
    Status Update();


protected:
    CUserInterface& m_ui;

private:
    struct LogoItem;
    struct DataItem;
    struct UpdateRun;
    struct Payload;
    struct WriteFault;
    // EncodeLogo of ALREADYREAD, or of the file at PICTUREPATH read now when none;
    // from m_encodedLogos when it holds the logo.
    LogoEncoding EncodeLogoFile(const std::string& picturePath, const LogoFileContent* alreadyRead, int32_t nRoom,
                                LogoReconstruction reconstruction);
    LogoEncoding ReadAndEncodeLogo(const std::string& picturePath, const LogoFileContent* alreadyRead, int32_t nRoom,
                                   LogoReconstruction reconstruction);
    LogoEncoding EncodePicture(const std::string& parameterFile, int64_t frameRate, RgbPicture picture, int64_t budget,
                               LogoReconstruction reconstruction);

    // The steps of Update, each shown its failure through the user interface
    // before it returns it.
    Status OpenImage(UpdateRun& run);
    Status StampImageVersion(UpdateRun& run);
    Status CheckChosenChunks();
    void WarnOfMissingLogoChunks();
    Status UpdateLogos(UpdateRun& run);
    Status UpdateLogo(UpdateRun& run, const LogoItem& logo);
    void WarnOfOtherStandard(const UpdateRun& run, const LogoItem& logo, int height);
    Status WritePreview(const LogoItem& logo, const Result<LogoPreview>& preview);
    Status UpdateDataFiles(UpdateRun& run);
    Status UpdateData(UpdateRun& run, const DataItem& item);
    Status PutPayload(UpdateRun& run, Payload payload);
    Status CommitUpdate(UpdateRun& run);
    Status KeepImageBackup(UpdateRun& run, uint64_t length);
    void RevokeImageBackup(UpdateRun& run);
    void WarnOfOtherLinks(const UpdateRun& run);
    void WarnOfUnflushedFolder(const UpdateRun& run);
    Status CheckNewImage(const UpdateRun& run);
    bool ImageUnchangedSinceRead(const UpdateRun& run) const;
    enum class ImageNameGone { No, Yes };
    bool FileReadIsUnchanged(const UpdateRun& run, ImageNameGone nameGone) const;
    Status PutBackChangedImage(UpdateRun& run);
    std::optional<WriteFault> FindWriteFault(const UpdateRun& run, const CFileReader& back) const;
    std::optional<WriteFault> FindUndecodableLogo(const UpdateRun& run, const CFileReader& back) const;
    std::vector<std::string> UpdateSummary(const UpdateRun& run) const;
    // The summary shown (without a window), and the update's success.
    Status ShowSummary(const UpdateRun& run);
    // MESSAGE shown, and the Failure Update returns for it.
    Failure Stop(const char* message);
    // MESSAGE and CAUSE shown, then that the image was left as it was.
    Failure Fail(const std::string& message, const Failure& cause = {});
    // The failure of PATH, LENGTH bytes, for a chunk at LOCATION that cannot
    // hold them ("size is too big" shown first, then MESSAGE and the room);
    // none when they fit.
    std::optional<Failure> FailWhenTooLarge(const std::string& message, const std::string& path, uint64_t length,
                                            ChunkLocation location);
};
