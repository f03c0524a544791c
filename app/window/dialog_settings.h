// What the dialog remembers between runs, in Qt's settings file of the
// program (QSettings, in the XDG config folder: insignio/insignio.conf): the
// last folder of each row, the last fit mode chosen, and the "Лучшее
// качество" and "Сохранить копию исходного образа" boxes. A value the file
// holds damaged is taken as the default; a file that cannot be written leaves
// the choices to this run.
#pragma once

#include <optional>
#include <string>

#include <QSettings>

#include "logo/picture_fit.h"

class CDialogSettings {
public:
    CDialogSettings();

    // The folder the row named KIND last took a file from; "" when none.
    std::string Folder(const char* kind) const;
    void SetFolder(const char* kind, const std::string& folder);
    // The fit mode last chosen in the fit box; nothing before the first answer.
    std::optional<FitMode> LastFitMode() const;
    void SetLastFitMode(FitMode mode);
    bool BestQuality() const;
    void SetBestQuality(bool on);
    // On until the user turns it off.
    bool KeepOriginal() const;
    void SetKeepOriginal(bool on);

private:
    QSettings m_settings;
};
