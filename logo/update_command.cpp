#include "logo/logo_job.h"

#include <optional>

#include "encoder/encoder_state.h"
#include "image/chunk_rewriting.h"
#include "platform/message_box.h"
#include "platform/temp_folder.h"
#include "platform/text.h"

struct CLogoJob::LogoItem {
    const std::string& path;
    const ChunkLocation& location;
    const char* convertFailMessage;
    const char* updateFailMessage;
};

struct CLogoJob::DataItem {
    const std::string& path;
    const ChunkLocation& location;
    const char* updateFailMessage;
};

CLogoJob::CLogoJob(CUserInterface& ui) : m_ui(ui) {}

int CLogoJob::OnButtonUpdate()
{
    if (m_strImagePath.empty())
        return Stop(MSG_IMAGE_EMPTY);
    m_image.m_strPath = m_strImagePath;
    if (m_image.ScanChunks() <= 0)
        return Stop(MSG_IMAGE_NOT_RECOGNISED);

    StampVersion(m_strImagePath, m_strVersion, m_strImageVersion);

    if (!m_image.m_locBootLogo.IsPresent())
        m_ui.MessageBox(MSG_NO_BOOT_LOGO_CHUNK);
    if (!m_image.m_locMenuLogo.IsPresent())
        m_ui.MessageBox(MSG_NO_MENU_LOGO_CHUNK);
    if (!m_image.m_locRadioLogo.IsPresent())
        m_ui.MessageBox(MSG_NO_RADIO_LOGO_CHUNK);

    const LogoItem logos[] = {
        {m_strBootPath, m_image.m_locBootLogo, MSG_CONVERT_BOOT_LOGO_FAIL, MSG_UPDATE_BOOT_LOGO_FAIL},
        {m_strMenuPath, m_image.m_locMenuLogo, MSG_CONVERT_MENU_LOGO_FAIL, MSG_UPDATE_MENU_LOGO_FAIL},
        {m_strRadioPath, m_image.m_locRadioLogo, MSG_CONVERT_RADIO_LOGO_FAIL, MSG_UPDATE_RADIO_LOGO_FAIL},
    };
    for (const LogoItem& logo : logos) {
        if (!UpdateLogo(logo))
            return 0;
    }

    const DataItem dataItems[] = {
        {m_strBlockDataPath, m_image.m_locBlockData, MSG_UPDATE_BLOCK_DATA_FAIL},
        {m_strLangPath, m_image.m_locDefaultLang, MSG_UPDATE_DEFAULT_LANG_FAIL},
        {m_strDbPath, m_image.m_locDefaultDb, MSG_UPDATE_DEFAULT_DB_FAIL},
    };
    for (const DataItem& item : dataItems) {
        if (!UpdateData(item))
            return 0;
    }

    if (!m_bBatch)
        m_ui.MessageBox(MSG_DONE);
    return 1;
}

// A ready .m2v stream is written as it is. A bitmap is encoded into the work
// stream "out.m2v" inside a private folder, which is removed with the stream
// when this logo is done, whatever the outcome. A fatal error of the encoder
// ends the command with its text, which is already on standard error.
int CLogoJob::UpdateLogo(const LogoItem& logo)
{
    try {
        return WriteLogo(logo);
    } catch (const EncoderFatal& fatal) {
        m_ui.ShowLoggedError(fatal.what());
        return 0;
    }
}

int CLogoJob::WriteLogo(const LogoItem& logo)
{
    if (logo.path.empty() || !logo.location.IsPresent())
        return 1;
    const auto [offset, room] = logo.location;
    if (EndsWithNoCase(logo.path, "m2v")) {
        if (!ReplaceChunkData(m_ui, m_strImagePath, logo.path, offset, room))
            return Stop(logo.updateFailMessage);
        return 1;
    }

    const std::optional<CTempFolder> work = CTempFolder::Create();
    if (!work)
        return Stop(logo.convertFailMessage);
    const std::string stream = work->Path() + "out.m2v";
    if (!EncodeLogo(logo.path, stream, static_cast<int32_t>(room)))
        return Stop(logo.convertFailMessage);
    if (!ReplaceChunkData(m_ui, m_strImagePath, stream, offset, room))
        return Stop(logo.updateFailMessage);
    return 1;
}

int CLogoJob::UpdateData(const DataItem& item)
{
    if (item.path.empty() || !item.location.IsPresent())
        return 1;
    if (!ReplaceChunkData(m_ui, m_strImagePath, item.path, item.location.nOffset, item.location.nRoom))
        return Stop(item.updateFailMessage);
    return 1;
}

int CLogoJob::Stop(const char* message)
{
    m_ui.MessageBox(message);
    return 0;
}
