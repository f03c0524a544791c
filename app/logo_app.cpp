#include "app/logo_app.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <utility>

#include "app/command_line.h"
#include "app/run_files.h"
#include "app/version.h"
#include "firmware/chunk_format.h"
#include "firmware/chunk_rewriting.h"
#include "firmware/firmware_image.h"
#include "logo/logo_preview.h"
#include "platform/backup.h"
#include "platform/display.h"
#include "platform/file_io.h"
#include "media/picture_file.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

// The message after a picture that was not converted: the first three
// pictures keep the boot, menu and radio logo's messages of the original
// three-picture mode; every later one gets a message of its own.
const char* ConvertFailMessage(size_t index)
{
    constexpr const char* FIRST_THREE[] = {MSG_CONVERT_BOOT_LOGO_FAIL, MSG_CONVERT_MENU_LOGO_FAIL,
                                           MSG_CONVERT_RADIO_LOGO_FAIL};
    return index < std::size(FIRST_THREE) ? FIRST_THREE[index] : "Convert logo fail";
}

// PATH with the extension of its file name replaced by ".m2v" (added when it
// has none).
std::string StreamBeside(const std::string& path)
{
    const std::size_t nameStart = path.find_last_of('/') + 1;
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? path.substr(0, dot) : path) + ".m2v";
}

// The picture's file name without its folder and its last extension.
std::string PictureStem(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

// Where WriteLogoPreview puts the preview NAME.
std::string PreviewPath(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / (name + ".png")).string();
}

// What the names of the previews of the image at IMAGE_PATH begin with in a
// run of several images: the image's file name ("fw.abs.boot.png"), so that
// each image's previews show its own streams (a logo fits each room in a
// stream of its own) instead of the next image's replacing them.
std::string ImagePreviewNamePrefix(const std::string& imagePath)
{
    return std::filesystem::path(imagePath).filename().string() + ".";
}

RunFile FileRead(const std::string& what, const std::string& name, const std::string& path)
{
    return {RunFile::Use::Read, what + " " + Quoted(name), path};
}

// The preview NAME of the logo or picture SOURCE, a description.
RunFile PreviewWritten(const std::string& folder, const std::string& name, const std::string& source)
{
    const std::string path = PreviewPath(folder, name);
    return {RunFile::Use::Written, "the preview " + Quoted(path) + " of " + source, path};
}

// The copy an update with --backup keeps of the image at PATH, named as the
// update will name it (beside the file a link leads to); nothing without
// --backup, in a dry run, or for an image that does not exist (whose update
// fails on its own).
std::optional<std::string> BackupOfImage(const CLogoJobFields& job, const std::string& path)
{
    if (job.m_backupControl == BackupControl::None || job.m_bDryRun)
        return std::nullopt;
    const Result<std::string> target = ResolveFilePath(path);
    if (!target)
        return std::nullopt;
    return BackupPathFor(*target, job.m_backupControl,
                         SimpleBackupSuffix(job.m_strBackupSuffix, std::getenv("SIMPLE_BACKUP_SUFFIX")));
}

// What a batch update reads and writes, its paths resolved: the images
// (IMAGE_PATHS beside their names) and the copies kept of them, the files
// the job names and a preview of each logo when asked for.
std::vector<RunFile> BatchRunFiles(const CLogoJobFields& job, const std::vector<std::string>& imageNames,
                                   const std::vector<std::string>& imagePaths)
{
    std::vector<RunFile> files;
    for (size_t i = 0; i < imageNames.size(); ++i) {
        const std::string image = "the image " + Quoted(imageNames[i]);
        files.push_back({RunFile::Use::Updated, image, imagePaths[i]});
        if (const std::optional<std::string> backup = BackupOfImage(job, imagePaths[i]))
            files.push_back({RunFile::Use::Written, "the copy " + Quoted(*backup) + " kept of " + image, *backup});
    }
    const struct {
        const std::string& name;
        const std::string& path;
        const char* what;
        const char* previewName;
    } named[] = {
        {job.m_strBootName, job.m_strBootPath, "the boot logo", "boot"},
        {job.m_strMenuName, job.m_strMenuPath, "the menu logo", "menu"},
        {job.m_strRadioName, job.m_strRadioPath, "the radio logo", "radio"},
        {job.m_strBlockDataName, job.m_strBlockDataPath, "the block data file", nullptr},
        {job.m_strLangName, job.m_strLangPath, "the language file", nullptr},
        {job.m_strDbName, job.m_strDbPath, "the channel database file", nullptr},
    };
    for (const auto& file : named) {
        if (file.path.empty())
            continue;
        files.push_back(FileRead(file.what, file.name, file.path));
        if (!file.previewName || job.m_strPreviewFolder.empty())
            continue;
        if (imageNames.size() == 1) {
            files.push_back(PreviewWritten(job.m_strPreviewFolder, file.previewName, file.what));
            continue;
        }
        for (size_t i = 0; i < imageNames.size(); ++i)
            files.push_back(PreviewWritten(job.m_strPreviewFolder, ImagePreviewNamePrefix(imagePaths[i]) + file.previewName,
                                           file.what + std::string(" for the image ") + Quoted(imageNames[i])));
    }
    return files;
}

// What convert-only mode reads and writes: each picture, its stream beside
// it and its preview when asked for.
std::vector<RunFile> ConvertRunFiles(const CLogoJobFields& job, const std::vector<std::string>& pictures)
{
    std::vector<RunFile> files;
    for (const std::string& name : pictures) {
        const std::string picture = ResolveName(name);
        const std::string source = "the picture " + Quoted(name);
        files.push_back({RunFile::Use::Read, source, picture});
        files.push_back({RunFile::Use::Written, "the stream " + Quoted(StreamBeside(name)) + " of " + source,
                         StreamBeside(picture)});
        if (!job.m_strPreviewFolder.empty())
            files.push_back(PreviewWritten(job.m_strPreviewFolder, PictureStem(picture), source));
    }
    return files;
}

// Writes STREAM as OUTPUT and, when asked for, the PREVIEW of it, so that
// the two land together or not at all: both go to temporary files first,
// where a full disk or a place that cannot be written shows, and are then
// renamed into place, the preview first. When the stream's rename then
// fails, the preview's is revoked: an earlier preview of its name is back,
// a new one gone.
Status WriteStreamAndPreview(const std::string& output, const std::vector<uint8_t>& stream,
                             const LogoPreviewFile* preview)
{
    std::optional<CFileReplacement> previewReplacement;
    if (preview) {
        Result<CFileReplacement> made = CFileReplacement::BeginUnlocked(PathToWrite(preview->path));
        if (!made)
            return Failure{preview->path, made.Error().reason};
        if (Status written = made->Write(preview->png); !written)
            return Failure{preview->path, written.Error().reason};
        previewReplacement.emplace(std::move(*made));
    }
    Result<CFileReplacement> streamReplacement = CFileReplacement::BeginUnlocked(PathToWrite(output));
    if (!streamReplacement)
        return streamReplacement.Error();
    if (Status written = streamReplacement->Write(stream); !written)
        return written;
    std::optional<CRevocableCommit> previewCommit;
    if (previewReplacement) {
        Result<CRevocableCommit> committed = previewReplacement->CommitRevocably();
        if (!committed)
            return Failure{preview->path, committed.Error().reason};
        previewCommit.emplace(std::move(*committed));
    }
    if (Status committed = streamReplacement->Commit(); !committed) {
        if (previewCommit)
            previewCommit->Revoke();
        return committed;
    }
    return Success();
}

// The folders of FOLDER's path that do not exist yet, the deepest first.
std::vector<std::filesystem::path> MissingFolders(const std::string& folder)
{
    std::filesystem::path at = folder;
    if (!at.has_filename())
        at = at.parent_path();
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    while (!at.empty() && !std::filesystem::exists(std::filesystem::symlink_status(at, error))) {
        missing.push_back(at);
        at = at.parent_path();
    }
    return missing;
}

// --preview names a folder, made when it does not exist yet, before any
// logo is encoded. The folders made for it are removed again at the end of
// the run when no preview went into them (the run failed first), so that a
// failed run leaves nothing behind; a folder that was there stays.
class PreviewFolder {
public:
    PreviewFolder() = default;
    PreviewFolder(const PreviewFolder&) = delete;
    PreviewFolder& operator=(const PreviewFolder&) = delete;
    ~PreviewFolder()
    {
        std::error_code error;
        for (const std::filesystem::path& folder : m_made) {
            if (!std::filesystem::is_empty(folder, error) || !std::filesystem::remove(folder, error))
                return;
        }
    }

    bool Make(const std::string& folder, std::ostream& err)
    {
        m_made = MissingFolders(folder);
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (!error && std::filesystem::is_directory(folder, error))
            return true;
        err << "insignio: " << folder << ": cannot make the preview folder"
            << (error ? ": " + error.message() : std::string()) << '\n'
            << std::flush;
        return false;
    }

private:
    std::vector<std::filesystem::path> m_made;
};

}  // namespace

CLogoApp::CLogoApp(std::vector<std::string> arguments, std::ostream& out, std::ostream& err, LogoAttemptEntry encodeAttempt,
                   DialogMode showDialog)
    : m_arguments(std::move(arguments)),
      m_out(out),
      m_err(err),
      m_console(err),
      m_encodeAttempt(std::move(encodeAttempt)),
      m_showDialog(std::move(showDialog))
{
}

int CLogoApp::InitInstance()
{
    CLogoJob job(m_console);
    job.m_encodeAttempt = m_encodeAttempt;
    job.m_bBatch = true;
    const CommandLine commandLine = ReadCommandLine(m_arguments, job);
    if (!commandLine.error.empty())
        return UsageError(commandLine.error);
    switch (commandLine.request) {
    case CommandLineRequest::Help:
        m_out << UsageText() << std::flush;
        return PrintedText();
    case CommandLineRequest::Version:
        m_out << VERSION_LINE << '\n' << std::flush;
        return PrintedText();
    case CommandLineRequest::Run:
        break;
    }
    const bool batch = !job.m_bConvertOnly && !job.m_strImageName.empty() && commandLine.dialogFile == DialogFile::None;
    std::vector<std::string> imagePaths;
    if (batch) {
        ResolvePaths(job);
        for (const std::string& image : commandLine.images)
            imagePaths.push_back(ResolveName(image));
    }
    if (job.m_bConvertOnly || batch) {
        const std::string clash = FindFileClash(batch ? BatchRunFiles(job, commandLine.images, imagePaths)
                                                      : ConvertRunFiles(job, commandLine.pictures));
        if (!clash.empty())
            return UsageError(clash);
    }
    PreviewFolder previewFolder;
    if (!job.m_strPreviewFolder.empty()) {
        if (!previewFolder.Make(job.m_strPreviewFolder, m_err))
            return 1;
    }
    if (job.m_bConvertOnly)
        return ConvertOnly(job, commandLine.pictures, commandLine.streamRoom);
    if (batch)
        return imagePaths.size() == 1 ? RunBatch(job) : RunBatchOnEach(job, imagePaths);
    return ShowDialog(job, commandLine.dialogFile);
}

// The help or version text just written and flushed must have reached its
// reader (standard output on a full disk loses it): 0, or 1 with the reason.
int CLogoApp::PrintedText()
{
    if (m_out.good())
        return 0;
    const int error = errno;
    m_err << "insignio: cannot write the standard output"
          << (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()) << '\n'
          << std::flush;
    return 1;
}

int CLogoApp::UsageError(const std::string& error)
{
    m_err << UsageErrorLines("insignio", error) << std::flush;
    return 2;
}

// Encodes each picture into a .m2v stream beside it of at most STREAM_ROOM
// bytes. A picture that is not converted is reported and the next one is
// still tried; a fatal error of the encoder ends the mode at once, its text
// already on standard error.
int CLogoApp::ConvertOnly(CLogoJob& job, const std::vector<std::string>& pictures, uint32_t streamRoom)
{
    int exitCode = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Conversion conversion = ConvertBitmap(job, pictures[i], streamRoom, ConvertFailMessage(i));
        if (conversion == Conversion::EncoderFailed)
            return 1;
        if (conversion == Conversion::NotConverted)
            exitCode = 1;
    }
    return exitCode;
}

// Converted when NAME was encoded into its .m2v stream, which goes beside the
// picture actually used (see ResolveName), its extension replaced by .m2v.
// The stream is written to a temporary file beside it and renamed into
// place, so that a failed or interrupted run leaves any earlier .m2v as it
// was and never a part of a stream; its preview lands with it or not at
// all. A failure is followed by the line "FILE: reason". A picture whose
// last attempt is still larger than STREAM_ROOM is not converted: neither
// its stream nor its preview is written.
// A name without a picture extension is taken when its content is a picture.
CLogoApp::Conversion CLogoApp::ConvertBitmap(CLogoJob& job, const std::string& name, uint32_t streamRoom,
                                              const char* convertFailMessage)
{
    const std::string picture = ResolveName(name);
    const std::string output = StreamBeside(picture);
    if ((!HasPictureExtension(name) && SniffPictureFile(picture) == PictureFormat::Unknown) || output == picture) {
        m_out << name << " not bmp file\n" << std::flush;
        return Conversion::NotConverted;
    }
    const LogoEncoding encoded =
        job.EncodeLogo(picture, static_cast<int32_t>(streamRoom + CHUNK_HEADER_SIZE),
                       job.m_strPreviewFolder.empty() ? LogoReconstruction::Skip : LogoReconstruction::Make);
    if (encoded.EncoderFailed())
        return Conversion::EncoderFailed;
    if (!encoded) {
        m_console.FailureBox(convertFailMessage, encoded.Error());
        return Conversion::NotConverted;
    }
    if (encoded->stream.size() > streamRoom) {
        m_console.FailureBox(convertFailMessage, Failure{picture, Thousands(encoded->stream.size()) +
                                                                      " bytes do not fit a room of " +
                                                                      Thousands(streamRoom) + " bytes"});
        return Conversion::NotConverted;
    }
    std::optional<LogoPreviewFile> preview;
    if (!job.m_strPreviewFolder.empty()) {
        Result<LogoPreviewFile> made = MakeLogoPreviewFile(job.m_strPreviewFolder, PictureStem(picture),
                                                           PreviewOfEncodedLogo(*encoded, streamRoom, picture));
        if (!made) {
            m_console.FailureBox(convertFailMessage, made.Error());
            return Conversion::NotConverted;
        }
        preview.emplace(std::move(made).Value());
    }
    if (Status written = WriteStreamAndPreview(output, encoded->stream, preview ? &*preview : nullptr); !written) {
        m_console.FailureBox(convertFailMessage, written.Error());
        return Conversion::NotConverted;
    }
    if (preview)
        m_out << preview->line << '\n' << std::flush;
    m_out << "convert" << picture << ConsoleText(MSG_DONE) << '\n' << std::flush;
    return Conversion::Converted;
}

int CLogoApp::RunBatch(CLogoJob& job)
{
    if (const auto version = ReadVersionText(job.m_strImagePath)) {
        job.m_strImageVersion = *version;
        job.m_strVersion = *version;
    }
    return job.Update() ? 0 : 1;
}

// The same update of each image in turn, each all or nothing on its own and
// its lines after one naming it; a logo is encoded once for each room it
// must fit, and its previews are named after the image. A failure goes on
// to the next image, and the last line names the images that were not
// updated (in a dry run, that would not be).
int CLogoApp::RunBatchOnEach(CLogoJob& job, const std::vector<std::string>& imagePaths)
{
    job.m_encodedLogos = std::make_shared<EncodedLogoCache>();
    std::vector<std::string> notUpdated;
    for (const std::string& path : imagePaths) {
        m_out << path << ":\n" << std::flush;
        job.m_strImageName = path;
        job.m_strImagePath = path;
        job.m_strImageVersion.clear();
        job.m_strVersion.clear();
        job.m_strPreviewNamePrefix = ImagePreviewNamePrefix(path);
        if (RunBatch(job) != 0)
            notUpdated.push_back(path);
    }
    if (notUpdated.empty())
        return 0;
    // A dry run updates no image: it names those whose update failed.
    m_err << "insignio: " << notUpdated.size() << " of " << imagePaths.size()
          << (job.m_bDryRun ? " images would not be updated:" : " images not updated:");
    for (const std::string& path : notUpdated)
        m_err << ' ' << Quoted(path);
    m_err << '\n' << std::flush;
    return 1;
}

// Without a display the toolkit would abort the program, so the user learns
// how to use the command line instead.
int CLogoApp::ShowDialog(CLogoJob& job, DialogFile dialogFile)
{
    if (!m_showDialog || !HasDisplay()) {
        if (dialogFile == DialogFile::None)
            m_err << "insignio: no firmware image named, and no display to open the dialog window on\n";
        else
            m_err << "insignio: no display to open the dialog window on for "
                  << Quoted(dialogFile == DialogFile::Image ? job.m_strImageName : job.m_strBootName) << '\n';
        m_err << "(DISPLAY and WAYLAND_DISPLAY are not set).\n\n" << UsageText() << std::flush;
        return 2;
    }
    ResolveDialogPaths(job);
    job.m_bBatch = false;
    return m_showDialog(job);
}
