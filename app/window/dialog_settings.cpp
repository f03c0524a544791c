#include "app/window/dialog_settings.h"

#include <QString>
#include <QVariant>

namespace {

// The settings file's organisation and application names; on Linux the file
// is $XDG_CONFIG_HOME/insignio/insignio.conf.
constexpr const char* ORGANISATION = "insignio";
constexpr const char* APPLICATION = "insignio";

constexpr const char* KEY_FOLDERS = "folders/";
constexpr const char* KEY_FIT = "fit";
constexpr const char* KEY_BEST = "bestQuality";
constexpr const char* KEY_KEEP_ORIGINAL = "keepOriginal";

// A box's value as the settings file keeps it; anything but "true" or
// "false", from a file damaged or written by hand, is the box's DEFAULT, so
// that such a file never turns the copy of the image off.
bool BoxValue(const QSettings& settings, const char* key, bool defaultValue)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return defaultValue;
}

}  // namespace

CDialogSettings::CDialogSettings() : m_settings(ORGANISATION, APPLICATION) {}

// Folders are kept in the file system's own bytes.
std::string CDialogSettings::Folder(const char* kind) const
{
    return m_settings.value(QString(KEY_FOLDERS) + kind).toByteArray().toStdString();
}

void CDialogSettings::SetFolder(const char* kind, const std::string& folder)
{
    m_settings.setValue(QString(KEY_FOLDERS) + kind, QByteArray::fromStdString(folder));
    m_settings.sync();
}

std::optional<FitMode> CDialogSettings::LastFitMode() const
{
    return ParseFitMode(m_settings.value(KEY_FIT).toString().toStdString());
}

void CDialogSettings::SetLastFitMode(FitMode mode)
{
    m_settings.setValue(KEY_FIT, QString::fromLatin1(FitModeName(mode)));
    m_settings.sync();
}

bool CDialogSettings::BestQuality() const
{
    return BoxValue(m_settings, KEY_BEST, false);
}

void CDialogSettings::SetBestQuality(bool on)
{
    m_settings.setValue(KEY_BEST, on);
    m_settings.sync();
}

bool CDialogSettings::KeepOriginal() const
{
    return BoxValue(m_settings, KEY_KEEP_ORIGINAL, true);
}

void CDialogSettings::SetKeepOriginal(bool on)
{
    m_settings.setValue(KEY_KEEP_ORIGINAL, on);
    m_settings.sync();
}
