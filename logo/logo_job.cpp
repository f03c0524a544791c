// The job's own steps: the update of the image (its steps are in
// update_command.cpp) and the encoding of one logo picture (the encoder's
// side of it is in encode_logo.cpp).
#include "logo/logo_job.h"

#include <cstdio>
#include <optional>

#include "firmware/chunk_format.h"
#include "logo/logo_picture.h"
#include "logo/picture_fit.h"
#include "logo/update_run.h"
#include "platform/install_layout.h"
#include "platform/message_box.h"

namespace {

struct LogoFormat {
    const char* parameterFile;
    // Turns the size of one picture into the encoder's bit rate.
    int64_t frameRate;
};

std::optional<LogoFormat> LogoFormatOfSize(int width, int height)
{
    if (width == PAL_LOGO_FRAME.width && height == PAL_LOGO_FRAME.height)
        return LogoFormat{"pal.par", 25};
    if (width == NTSC_LOGO_FRAME.width && height == NTSC_LOGO_FRAME.height)
        return LogoFormat{"ntsc.par", 30};
    return std::nullopt;
}

std::string SizeErrorText(int width, int height)
{
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "Width: %d, Height: %d\n", width, height);
    return std::string(sizes) + "Error: bitmap size error!";
}

std::string WrongSizeReason(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height) +
           " is not a logo's size (720 x 576 or 720 x 480; --fit takes other sizes)";
}

}  // namespace

CLogoJob::CLogoJob(CUserInterface& ui) : m_ui(ui) {}

Status CLogoJob::Update()
{
    m_strBackupPath.clear();
    if (m_strImagePath.empty())
        return Stop(MSG_IMAGE_EMPTY);
    UpdateRun run;
    if (Status opened = OpenImage(run); !opened)
        return opened;
    if (Status stamped = StampImageVersion(run); !stamped)
        return stamped;
    if (Status chosen = CheckChosenChunks(); !chosen)
        return chosen;
    WarnOfMissingLogoChunks();
    if (Status logos = UpdateLogos(run); !logos)
        return logos;
    if (Status data = UpdateDataFiles(run); !data)
        return data;
    if (Status committed = CommitUpdate(run); !committed)
        return committed;
    m_strImageVersion = m_strVersion;
    if (!m_bBatch)
        m_ui.SuccessBox(m_strBackupPath.empty() ? std::string(MSG_DONE)
                                                : std::string(MSG_DONE) + "\n" + MSG_BACKUP_KEPT + m_strBackupPath);
    return Success();
}

// A picture that cannot be read, or has no logo size, gets the size box once
// the cursor is restored; what the reader found out is shown before it.
LogoEncoding CLogoJob::EncodeLogo(const std::string& picturePath, int32_t nRoom, LogoReconstruction reconstruction)
{
    return EncodeLogoFile(picturePath, nullptr, nRoom, reconstruction);
}

LogoEncoding CLogoJob::EncodeLogo(const LogoFileContent& file, int32_t nRoom, LogoReconstruction reconstruction)
{
    return EncodeLogoFile(file.path, &file, nRoom, reconstruction);
}

// A logo this run has encoded already for the same room and mode is taken
// as it was, without reading the picture again.
LogoEncoding CLogoJob::EncodeLogoFile(const std::string& picturePath, const LogoFileContent* alreadyRead,
                                             int32_t nRoom, LogoReconstruction reconstruction)
{
    m_strBitmapPath = picturePath;
    if (!m_encodedLogos)
        return ReadAndEncodeLogo(picturePath, alreadyRead, nRoom, reconstruction);
    const EncodedLogoKey key{picturePath, nRoom, m_strFit, m_bNtsc, m_bBest, reconstruction};
    if (const auto found = m_encodedLogos->logos.find(key); found != m_encodedLogos->logos.end())
        return found->second;
    LogoEncoding encoded = ReadAndEncodeLogo(picturePath, alreadyRead, nRoom, reconstruction);
    if (encoded)
        m_encodedLogos->logos.emplace(key, *encoded);
    return encoded;
}

// The wait cursor also covers reading the file, which for a large photograph
// takes a while.
LogoEncoding CLogoJob::ReadAndEncodeLogo(const std::string& picturePath, const LogoFileContent* alreadyRead,
                                         int32_t nRoom, LogoReconstruction reconstruction)
{
    // A picture that cannot be read at all has no size: the box shows 0 x 0.
    int width = 0;
    int height = 0;
    std::optional<LogoEncoding> encoded;
    {
        const CWaitCursor wait(m_ui);
        const SharedLogoFile readNow = alreadyRead ? nullptr : ReadLogoFile(picturePath);
        const LogoFileContent& file = alreadyRead ? *alreadyRead : *readNow;
        const LogoFit fit{ParseFitMode(m_strFit).value_or(FitMode::None), m_bNtsc};
        LogoPictureReport report;
        Result<RgbPicture> picture = ReadLogoPicture(file, fit, report);
        for (const std::string& line : report.lines)
            m_ui.ShowProgress(line);
        if (report.size) {
            width = report.size->width;
            height = report.size->height;
        }
        const std::optional<LogoFormat> format = LogoFormatOfSize(width, height);
        if (!format)
            encoded.emplace(picture ? Failure{picturePath, WrongSizeReason(width, height)} : picture.Error());
        else if (!picture)
            return picture.Error();
        else
            encoded.emplace(EncodePicture(FindParameterFile(format->parameterFile), format->frameRate,
                                          std::move(picture).Value(), int64_t{nRoom} - CHUNK_HEADER_SIZE,
                                          reconstruction));
    }
    if (!*encoded && !encoded->EncoderFailed())
        m_ui.PictureSizeBox(SizeErrorText(width, height));
    return std::move(*encoded);
}

Failure CLogoJob::Stop(const char* message)
{
    m_ui.MessageBox(message);
    return Failure{"", message};
}

// Every failure after the image has been named leaves it as it was.
Failure CLogoJob::Fail(const std::string& message, const Failure& cause)
{
    m_ui.FailureBox(message, cause);
    m_ui.ShowNothingWritten(m_strImagePath);
    return cause.reason.empty() ? Failure{"", message} : cause;
}
