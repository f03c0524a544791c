// The main dialog driven through its real widgets on the offscreen platform,
// with the file-open dialog and the message boxes injected.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QColor>
#include <QImage>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>
#include <filesystem>

#include "app/window/about_dialog.h"
#include "app/window/dialog_template.h"
#include "app/window/logo_dialog.h"
#include "app/window/logo_preview_panel.h"
#include "app/window/path_field.h"
#include "media/picture_file.h"
#include "media/png_file.h"
#include "platform/qt/qt_translations.h"
#include "tests/support/event_interface.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/qt/qt_test_application.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged_user.h"

namespace {

namespace fs = std::filesystem;

using Events = std::vector<std::string>;

enum class Kind { Label, Text, Sunken, Edit, Button, DefaultButton };

struct ExpectedControl {
    int id;
    Kind kind;
    const char* text;     // Russian
    const char* english;  // the same text in English; null when it is the same
    int x, y, cx, cy;
};

// Template 102 as the dialog's design gives it, with fields that take typed
// paths and browse buttons grown from 9 x 9 to show "…".
const ExpectedControl TEMPLATE_102[] = {
    {-1, Kind::Label, "SW Версия", "SW Version", 17, 21, 41, 11},
    {1015, Kind::Text, "", nullptr, 69, 21, 67, 11},
    {-1, Kind::Label, "Бинарный файл (СОФТ; ПРОШИВКА)", "Binary file (software; firmware)", 2, 38, 72, 17},
    {1009, Kind::Edit, "", nullptr, 90, 40, 155, 13},
    {1005, Kind::Button, "…", nullptr, 247, 40, 15, 13},
    {1002, Kind::Button, "&ОБНОВИТЬ", "&UPDATE", 267, 40, 47, 14},
    {-1, Kind::Label, "Эмблема  ЗАГРУЗКИ", "BOOT  logo", 2, 60, 74, 11},
    {1010, Kind::Edit, "", nullptr, 90, 58, 155, 13},
    {1006, Kind::Button, "…", nullptr, 247, 58, 15, 13},
    {1014, Kind::Button, "О &программе", "&About", 267, 66, 47, 14},
    {-1, Kind::Label, "Эмблема  МЕНЮ", "MENU  logo", 2, 78, 61, 11},
    {1011, Kind::Edit, "", nullptr, 90, 76, 155, 13},
    {1007, Kind::Button, "…", nullptr, 247, 76, 15, 13},
    {-1, Kind::Label, "Эмблема  РАДИО", "RADIO  logo", 2, 96, 59, 11},
    {1012, Kind::Edit, "", nullptr, 90, 94, 155, 13},
    {1008, Kind::Button, "…", nullptr, 247, 94, 15, 13},
    {-1, Kind::Label, "Данные блока", "Block data", 2, 114, 74, 8},
    {1020, Kind::Edit, "", nullptr, 90, 113, 155, 13},
    {1019, Kind::Button, "…", nullptr, 247, 113, 15, 13},
    {-1, Kind::Label, "Язык по умолчанию", "Default language", 2, 136, 74, 8},
    {1021, Kind::Edit, "", nullptr, 90, 133, 155, 13},
    {1022, Kind::Button, "…", nullptr, 247, 133, 15, 13},
    {-1, Kind::Label, "База каналов", "Default DB", 18, 154, 70, 8},
    {1023, Kind::Edit, "", nullptr, 90, 151, 155, 13},
    {1024, Kind::Button, "…", nullptr, 247, 151, 15, 13},
    {1025, Kind::Label,
     "Эмблема 720 x 576 или 720 x 480: BMP, PNG, JPEG, GIF, TIFF, WebP или готовый .m2v; картинку другого "
     "размера можно вписать, обрезать или растянуть.   P.S.  Все строки заполнять не обязательно.",
     "Logo 720 x 576 or 720 x 480: BMP, PNG, JPEG, GIF, TIFF, WebP or a ready .m2v; a picture of another size can be "
     "letterboxed, cropped or stretched.   P.S.  No row has to be filled in.",
     18, 174, 241, 26},
    {1, Kind::Button, "&ВЫХОД", "E&XIT", 267, 179, 47, 14},
};

// Template 100, the About box, without its icon.
const ExpectedControl TEMPLATE_100[] = {
    {-1, Kind::Label, "Insignio, версия 061010 RUS", "Insignio version 061010 RUS", 40, 10, 119, 8},
    {-1, Kind::Label, "Сделано и переведено разработчиками Insignio", "Made and translated by the Insignio developers",
     40, 25, 186, 8},
    {1, Kind::DefaultButton, "ОК", "OK", 165, 39, 50, 14},
};

// Dialog units of FONT worked out here the way dialog templates define them.
QRect ExpectedRect(const QFont& font, int x, int y, int cx, int cy)
{
    const QFontMetrics metrics(font);
    // The average width of the 52 letters, rounded to the nearest pixel by adding half the
    // divisor. A total advance of 390 gives (390 + 26) / 52 = 8.
    const int baseX =
        (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 26) / 52;
    const int baseY = metrics.height();
    // A horizontal unit is a quarter of the average width and a vertical one an eighth of the
    // font's height, both rounded to the nearest pixel. With baseX 7, x = 17 gives (119 + 2) / 4 =
    // 30; with baseY 15, y = 21 gives (315 + 4) / 8 = 39. Width and height are converted by
    // themselves, not as the difference of two converted edges.
    const auto px = [baseX](int v) { return (v * baseX + 2) / 4; };
    const auto py = [baseY](int v) { return (v * baseY + 4) / 8; };
    return QRect(px(x), py(y), px(cx), py(cy));
}

// The control's text in the language the window speaks now.
QString TextOf(const ExpectedControl& control)
{
    return QString::fromUtf8(CurrentInterfaceLanguage() == InterfaceLanguage::English && control.english
                                 ? control.english
                                 : control.text);
}

QWidget* FindControl(const QWidget& dialog, const ExpectedControl& control)
{
    if (control.id != -1)
        return GetDlgItem(dialog, control.id);
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == TextOf(control))
            return label;
    }
    return nullptr;
}

// Every control at its place with its text, of its kind, and its text not
// clipped.
void ExpectTemplate(const QWidget& dialog, const ExpectedControl* begin, const ExpectedControl* end)
{
    for (const ExpectedControl* control = begin; control != end; ++control) {
        SCOPED_TRACE(std::to_string(control->id) + " " + control->text);
        QWidget* widget = FindControl(dialog, *control);
        ASSERT_NE(widget, nullptr);
        const QRect rect = ExpectedRect(dialog.font(), control->x, control->y, control->cx, control->cy);
        EXPECT_EQ(widget->geometry(), rect);
        const QString text = TextOf(*control);
        const QFontMetrics metrics(widget->font());
        if (control->kind == Kind::Edit) {
            auto* field = qobject_cast<QLineEdit*>(widget);
            ASSERT_NE(field, nullptr);
            EXPECT_TRUE(field->isClearButtonEnabled());
            EXPECT_FALSE(field->isReadOnly());
        } else if (control->kind == Kind::Button || control->kind == Kind::DefaultButton) {
            auto* button = qobject_cast<QPushButton*>(widget);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), text);
            EXPECT_EQ(button->isDefault(), control->kind == Kind::DefaultButton);
            EXPECT_LT(metrics.horizontalAdvance(QString(text).remove('&')), rect.width());
        } else {
            auto* label = qobject_cast<QLabel*>(widget);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(label->frameShadow() == QFrame::Sunken, control->kind == Kind::Sunken);
            const QRect needed = metrics.boundingRect(QRect(0, 0, rect.width(), 1000), Qt::TextWordWrap, text);
            EXPECT_LE(needed.width(), rect.width());
            EXPECT_LE(needed.height(), rect.height());
        }
    }
}

class LogoDialog : public testing::Test {
protected:
    // Qt needs its application object before the first widget. The members are constructed earlier
    // than this runs, which is why dialog_ starts out empty.
    void SetUp() override { EnsureQtApplication(); }
    // An action left in the queue means that an expected window never opened, so it fails the
    // test, and it is removed so as not to act on a window of the next one.
    void TearDown() override { EXPECT_EQ(CancelModalActions(), 0) << "a modal action never ran"; }

    CLogoDlg& dialog()
    {
        if (!dialog_) {
            dialog_.emplace(job, ui, files);
            dialog_->OnInitDialog();
            dialog_->show();
        }
        return *dialog_;
    }
    QAbstractButton& button(int id) { return *qobject_cast<QAbstractButton*>(dialog().GetDlgItem(id)); }
    QString shown(int id)
    {
        QWidget* control = dialog().GetDlgItem(id);
        if (auto* field = qobject_cast<QLineEdit*>(control))
            return field->text();
        return qobject_cast<QLabel*>(control)->text();
    }
    void click(int id) { button(id).click(); }
    // Picks PATH with the picker button ID.
    void pick(int id, const std::string& path)
    {
        files.answer(path);
        click(id);
    }
    std::string make_file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        write_file_bytes(dir.file(name), bytes);
        return dir.file(name).string();
    }

    // Members are destroyed in reverse order, so dialog_ stays last: it goes before the interface
    // and the file dialog it was given.
    EventInterface ui;
    ScriptedFileDialog files;
    CLogoJob job{ui};
    TempDir dir;
    std::optional<CLogoDlg> dialog_;
};

TEST_F(LogoDialog, EveryControlOfTemplate102InEachLanguage)
{
    const std::pair<InterfaceLanguage, const char*> captions[] = {
        {InterfaceLanguage::Russian, "Insignio RUS (Использовать софт без настроек каналов и ключей)"},
        {InterfaceLanguage::English, "Insignio RUS (Use the software without channel and key settings)"}};
    for (const auto& [language, caption] : captions) {
        SCOPED_TRACE(caption);
        const ScopedInterfaceLanguage speaking(language);
        CLogoDlg dlg(job, ui, files);
        dlg.OnInitDialog();
        dlg.show();
        EXPECT_EQ(QFontInfo(dlg.font()).family(), "DejaVu Sans Condensed");
        EXPECT_EQ(dlg.font().pointSize(), 9);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(caption));
        // The template's size, widened on the right for the preview panel.
        const QSize templateSize = ExpectedRect(dlg.font(), 0, 0, 320, 206).size();
        EXPECT_EQ(dlg.size(), QSize(templateSize.width() + CLogoPreviewPanel::PANEL_WIDTH, templateSize.height()));
        EXPECT_EQ(dlg.PreviewPanel().geometry(),
                  QRect(templateSize.width(), 0, CLogoPreviewPanel::PANEL_WIDTH, templateSize.height()));
        EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
        EXPECT_FALSE(dlg.windowIcon().isNull());
        EXPECT_FALSE(dlg.m_hIcon.isNull());
        ExpectTemplate(dlg, std::begin(TEMPLATE_102), std::end(TEMPLATE_102));
        // The template's controls, the preview panel, the best-quality and the keep-a-copy boxes.
        EXPECT_EQ(dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), std::size(TEMPLATE_102) + 3);
    }
}

TEST_F(LogoDialog, BestQualityBoxIsOffByDefaultAndSetsTheJobsMode)
{
    QCheckBox& box = dialog().BestQualityBox();
    EXPECT_EQ(box.text(), "Лучшее качество");
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.isChecked());
    box.click();
    EXPECT_TRUE(dialog().Job().m_bBest);
    box.click();
    EXPECT_FALSE(dialog().Job().m_bBest);

    // --best on the command line shows it ticked.
    job.m_bBest = true;
    CLogoDlg fromCommandLine(job, ui, files);
    EXPECT_TRUE(fromCommandLine.BestQualityBox().isChecked());
}

TEST_F(LogoDialog, FieldsFromTheCommandLineAreShown)
{
    // Set before the first call of shown(), which builds the dialog.
    job.m_strBootName = "boot.bmp";
    job.m_strDbName = "<b>db</b>.df2";
    EXPECT_EQ(shown(IDC_BOOT_NAME), "boot.bmp");
    // The tags come back as typed, so the name was not altered on its way to the label.
    EXPECT_EQ(shown(IDC_DB_NAME), "<b>db</b>.df2");
    EXPECT_EQ(shown(IDC_IMAGE_NAME), "");
}

struct Picker {
    int button;
    const char* filter;
    std::string CLogoJob::*path;
    std::string CLogoJob::*name;
    int display;
    const char* tooltip;
};

constexpr const char* PICTURE_PATTERNS = "*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.jpe";

const Picker PICKERS[] = {
    {IDC_BROWSE_IMAGE, "Образы прошивки|*.abs;*.bin|Все файлы|*||", &CLogoJob::m_strImagePath,
     &CLogoJob::m_strImageName, IDC_IMAGE_NAME, "Выбрать образ прошивки"},
    {IDC_BROWSE_BOOT_LOGO, "Картинки|*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.jpe;*.gif;*.tif;*.tiff;*.webp|Готовые потоки|*.m2v|Все файлы|*||",
     &CLogoJob::m_strBootPath, &CLogoJob::m_strBootName, IDC_BOOT_NAME, "Выбрать эмблему ЗАГРУЗКИ"},
    {IDC_BROWSE_MENU_LOGO, "Картинки|*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.jpe;*.gif;*.tif;*.tiff;*.webp|Готовые потоки|*.m2v|Все файлы|*||",
     &CLogoJob::m_strMenuPath, &CLogoJob::m_strMenuName, IDC_MENU_NAME, "Выбрать эмблему МЕНЮ"},
    {IDC_BROWSE_RADIO_LOGO, "Картинки|*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.jpe;*.gif;*.tif;*.tiff;*.webp|Готовые потоки|*.m2v|Все файлы|*||",
     &CLogoJob::m_strRadioPath, &CLogoJob::m_strRadioName, IDC_RADIO_NAME, "Выбрать эмблему РАДИО"},
    {IDC_BROWSE_BLOCK_DATA, "Данные блока|*.bin|Все файлы|*||", &CLogoJob::m_strBlockDataPath,
     &CLogoJob::m_strBlockDataName, IDC_BLOCK_DATA_NAME, "Выбрать файл данных блока"},
    {IDC_BROWSE_DEFAULT_LANG, "Язык по умолчанию|*.txt|Все файлы|*||", &CLogoJob::m_strLangPath,
     &CLogoJob::m_strLangName, IDC_LANG_NAME, "Выбрать файл языка по умолчанию"},
    {IDC_BROWSE_DEFAULT_DB, "База каналов|*.df2|Все файлы|*||", &CLogoJob::m_strDbPath, &CLogoJob::m_strDbName,
     IDC_DB_NAME, "Выбрать базу каналов по умолчанию"},
};

// Each picker asks with its filter (every format of its kind, then all
// files), shows the whole path it took, and keeps it when cancelled. A path
// that names no valid image is said at once.
TEST_F(LogoDialog, EachPickerFillsItsPathAndNameAndCancellingChangesNothing)
{
    CLogoDlg& dlg = dialog();
    for (const Picker& picker : PICKERS) {
        SCOPED_TRACE(picker.filter);
        EXPECT_EQ(button(picker.button).toolTip(), QString::fromUtf8(picker.tooltip));
        files.filters.clear();
        ui.events.clear();
        pick(picker.button, "/srv/Service Files/Pick.One");
        EXPECT_EQ(files.filters, std::vector<std::string>{picker.filter});
        EXPECT_EQ(dlg.Job().*picker.path, "/srv/Service Files/Pick.One");
        EXPECT_EQ(dlg.Job().*picker.name, "Pick.One");
        EXPECT_EQ(shown(picker.display), "/srv/Service Files/Pick.One");
        EXPECT_EQ(dlg.GetDlgItem(picker.display)->toolTip(), "/srv/Service Files/Pick.One");
        EXPECT_EQ(ui.events, picker.button == IDC_BROWSE_IMAGE ? Events{"box: can't recognize binary file"} : Events{});

        files.answer(std::nullopt);
        click(picker.button);
        EXPECT_EQ(dlg.Job().*picker.path, "/srv/Service Files/Pick.One");
        EXPECT_EQ(dlg.Job().*picker.name, "Pick.One");
        EXPECT_EQ(shown(picker.display), "/srv/Service Files/Pick.One");
    }
    EXPECT_EQ(dlg.Job().m_strVersion, "");
}

TEST_F(LogoDialog, LogoFiltersListEveryPictureFormat)
{
    for (const Picker& picker : {PICKERS[1], PICKERS[2], PICKERS[3]}) {
        const std::string patterns = std::string(picker.filter);
        for (const PictureFormatInfo& format : PictureFormats()) {
            for (const char* extension : format.extensions)
                EXPECT_NE(patterns.find(std::string("*.") + extension), std::string::npos) << extension;
        }
    }
    EXPECT_NE(std::string(PICKERS[1].filter).find(PICTURE_PATTERNS), std::string::npos);
}

// A PNG picture of the given size, in the test's folder.
std::string png_picture(TempDir& dir, const std::string& name, int width, int height)
{
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    // RowBytes() depends on the width, so the buffer is sized after the dimensions are set. The
    // value 90 throughout gives a plain grey picture.
    picture.rgb.assign(picture.RowBytes() * static_cast<size_t>(height), 90);
    const std::string path = dir.file(name).string();
    EXPECT_TRUE(WritePng(path, picture).Ok());
    return path;
}

// Clicks the button labelled LABEL of the message box that opens next, after
// checking its four answers; the box's text is kept in TEXT.
void AnswerFitBox(const char* label, QString* text, const std::string& screenshot = "")
{
    // Label, pointer and file name are captured by value because the action runs long after this
    // function has returned. The string TEXT points to must live until the box has been answered.
    OnNextModal([label, text, screenshot](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        if (!screenshot.empty())
            SaveScreenshot(*box, screenshot);
        *text = box->text();
        QStringList labels;
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            labels << button->text();
            if (button->text() == QString::fromUtf8(label))
                chosen = button;
        }
        // The order of buttons in a message box depends on the platform's style, so the labels are
        // sorted and the expected list is in code-point order.
        labels.sort();
        EXPECT_EQ(labels, QStringList({"Вписать", "Обрезать", "Отмена", "Растянуть"}));
        ASSERT_NE(chosen, nullptr);
        chosen->click();
    });
}

TEST_F(LogoDialog, OtherSizesAskForAFitModeOnceASession)
{
    CLogoDlg& dlg = dialog();
    const std::string wide = png_picture(dir, "wide.png", 800, 450);
    QString text;
    AnswerFitBox("Обрезать", &text, "logo_dialog_fit_box");
    pick(IDC_BROWSE_BOOT_LOGO, wide);
    EXPECT_EQ(text.toStdString(), "Картинка 800 x 450, а эмблема бывает 720 x 576 или 720 x 480.\n"
                                  "Вписать картинку целиком (с чёрными полями), обрезать лишнее по краям или "
                                  "растянуть?\nОтвет запомнится до закрытия программы.");
    EXPECT_EQ(dlg.Job().m_strFit, "crop");
    EXPECT_EQ(dlg.Job().m_strBootPath, wide);
    EXPECT_EQ(shown(IDC_BOOT_NAME).toStdString(), wide);

    // The answer holds: no box for the next picture of another size.
    const std::string tall = png_picture(dir, "tall.png", 300, 900);
    pick(IDC_BROWSE_MENU_LOGO, tall);
    EXPECT_EQ(dlg.Job().m_strMenuPath, tall);
    EXPECT_EQ(dlg.Job().m_strFit, "crop");
}

// Choosing a picture of another size than a logo's, or an image, reads the
// file off the window's thread with the controls disabled: an event that
// arrives meanwhile is handled before the picture's fit box opens or the
// image's version is shown.
TEST_F(LogoDialog, TheWindowHandlesItsEventsWhileAChosenFileIsRead)
{
    const std::string wide = png_picture(dir, "wide.png", 800, 450);
    const std::string image = make_file("fw.abs", make_image(standard_chunks(), "V1"));
    const struct {
        const char* what;
        int browse;
        std::string path;
    } cases[] = {
        {"a picture of another size", IDC_BROWSE_BOOT_LOGO, wide},
        {"an image", IDC_BROWSE_IMAGE, image},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog();
        ui.events.clear();
        QString text;
        if (c.browse == IDC_BROWSE_BOOT_LOGO)
            AnswerFitBox("Вписать", &text);
        bool controlsDisabled = false;
        QMetaObject::invokeMethod(
            &dialog(),
            [this, &controlsDisabled] {
                ui.events.push_back(QApplication::activeModalWidget() ? "handled in a box" : "handled");
                controlsDisabled = !button(IDC_BUTTON_ABOUT).isEnabled();
            },
            Qt::QueuedConnection);
        pick(c.browse, c.path);
        EXPECT_EQ(ui.events, Events{"handled"});
        EXPECT_TRUE(controlsDisabled);
        EXPECT_TRUE(button(IDC_BUTTON_UPDATE).isEnabled());
        EXPECT_TRUE(button(c.browse).isEnabled());
    }
    EXPECT_EQ(dialog().Job().m_strBootPath, wide);
    EXPECT_EQ(dialog().Job().m_strFit, "letterbox");
    EXPECT_EQ(dialog().Job().m_strVersion, "V1");
}

// The last folder of each row, the last fit mode (the fit box's default
// answer next time), "Лучшее качество" and the keep-a-copy box are kept in
// the settings file under XDG_CONFIG_HOME and survive a restart.
TEST_F(LogoDialog, SettingsSurviveARestartOfTheDialog)
{
    const auto press = [](CLogoDlg& dlg, int id) { qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id))->click(); };
    const std::string image = make_file("fw.abs", make_image(standard_chunks(), "V1"));
    fs::create_directories(dir.file("pictures"));
    const std::string wide = png_picture(dir, "pictures/wide.png", 800, 450);
    {
        CLogoDlg first(job, ui, files);
        first.OnInitDialog();
        EXPECT_FALSE(first.BestQualityBox().isChecked());
        EXPECT_TRUE(first.KeepOriginalBox().isChecked());
        first.BestQualityBox().click();
        first.KeepOriginalBox().click();
        files.answer(image);
        press(first, IDC_BROWSE_IMAGE);
        QString text;
        AnswerFitBox("Обрезать", &text);
        files.answer(wide);
        press(first, IDC_BROWSE_BOOT_LOGO);
        EXPECT_EQ(first.Job().m_strFit, "crop");
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(fs::exists(fs::path(config) / "insignio" / "insignio.conf"));

    CLogoDlg second(job, ui, files);
    second.OnInitDialog();
    EXPECT_TRUE(second.BestQualityBox().isChecked());
    EXPECT_TRUE(second.Job().m_bBest);
    EXPECT_FALSE(second.KeepOriginalBox().isChecked());
    EXPECT_EQ(second.Job().m_backupControl, BackupControl::None);
    // Each row opens its file dialog where it last took a file.
    files.folders.clear();
    for (int browse : {IDC_BROWSE_IMAGE, IDC_BROWSE_BOOT_LOGO, IDC_BROWSE_MENU_LOGO}) {
        files.answer(std::nullopt);
        press(second, browse);
    }
    EXPECT_EQ(files.folders, (std::vector<std::string>{dir.path().string(), dir.file("pictures").string(), ""}));
    // The fit mode is asked again, the last answer first.
    QString defaultAnswer;
    OnNextModal([&defaultAnswer](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        defaultAnswer = box->defaultButton()->text();
        box->escapeButton()->click();
    });
    files.answer(wide);
    press(second, IDC_BROWSE_MENU_LOGO);
    EXPECT_EQ(defaultAnswer, "Обрезать");
    EXPECT_EQ(second.Job().m_strMenuPath, "");
}

// A settings file damaged or written by hand never turns the copy of the
// image off, nor best quality on: a box's value that is neither "true" nor
// "false" is taken as the box's default, and the file's garbage as nothing.
TEST_F(LogoDialog, ADamagedSettingsFileLeavesTheBoxesAtTheirDefaults)
{
    using namespace std::string_literals;
    const fs::path file = QSettings("insignio", "insignio").fileName().toStdString();
    fs::create_directories(file.parent_path());
    const std::string damaged[] = {
        "[General]\nbestQuality=maybe\nkeepOriginal=@Invalid()\n",
        "[General]\nbestQuality=1x\nkeepOriginal=no way\n",
        "[General]\nbestQuality=\nkeepOriginal=\n",
        "\xff\xfe\0[General\nkeepOriginal\x01=false"s,  // a NUL byte inside
    };
    for (const std::string& contents : damaged) {
        SCOPED_TRACE(contents);
        write_file_bytes(file, std::vector<uint8_t>(contents.begin(), contents.end()));
        CLogoDlg dlg(job, ui, files);
        EXPECT_FALSE(dlg.BestQualityBox().isChecked());
        EXPECT_TRUE(dlg.KeepOriginalBox().isChecked());
        EXPECT_EQ(dlg.Job().m_backupControl, BackupControl::Existing);
    }
}

TEST_F(LogoDialog, CancellingTheFitBoxKeepsTheLogoAndAsksAgainNextTime)
{
    CLogoDlg& dlg = dialog();
    const std::string logo = png_picture(dir, "logo.png", 720, 576);
    pick(IDC_BROWSE_BOOT_LOGO, logo);  // a logo's size: no box
    EXPECT_EQ(dlg.Job().m_strBootPath, logo);

    QString text;
    AnswerFitBox("Отмена", &text);
    pick(IDC_BROWSE_BOOT_LOGO, png_picture(dir, "wide.png", 1920, 1080));
    EXPECT_EQ(dlg.Job().m_strBootPath, logo);
    EXPECT_EQ(shown(IDC_BOOT_NAME).toStdString(), logo);
    EXPECT_EQ(dlg.Job().m_strFit, "");

    AnswerFitBox("Растянуть", &text);
    pick(IDC_BROWSE_RADIO_LOGO, png_picture(dir, "wide2.png", 1920, 1080));
    EXPECT_EQ(dlg.Job().m_strFit, "stretch");
    EXPECT_EQ(shown(IDC_RADIO_NAME).toStdString(), dir.file("wide2.png").string());
    EXPECT_EQ(ui.events, Events{});
}

// A valid image shows its version; one that does not scan is said at once,
// shows no version and keeps the update disabled until a valid one is chosen.
TEST_F(LogoDialog, ChoosingAnImageShowsItsVersionOrSaysAtOnceThatItIsNotValid)
{
    std::vector<uint8_t> short_file(40, 'x');
    std::fill(short_file.begin(), short_file.begin() + 32, 0xEE);
    const struct {
        std::string image;
        const char* version;
        bool valid;
    } cases[] = {
        {make_file("a.abs", make_image(standard_chunks(), "V2.0")), "V2.0", true},
        {make_file("short.abs", short_file), "", false},
        {make_file("full.abs", make_image(standard_chunks(), "0123456789ABCDEF")), "0123456789ABCDEF", true},
        {make_file("tiny.abs", std::vector<uint8_t>(32, 'y')), "", false},
        {dir.file("gone.abs").string(), "", false},
        {make_file("b.abs", make_image(standard_chunks(), "V3")), "V3", true},
    };
    CLogoDlg& dlg = dialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        ui.events.clear();
        pick(IDC_BROWSE_IMAGE, c.image);
        EXPECT_EQ(dlg.Job().m_strVersion, c.version);
        EXPECT_EQ(dlg.Job().m_strImageVersion, c.version);
        EXPECT_EQ(shown(IDC_VERSION), c.version);
        EXPECT_EQ(shown(IDC_IMAGE_NAME).toStdString(), c.image);
        const QWidget* display = dlg.GetDlgItem(IDC_VERSION);
        EXPECT_LE(display->fontMetrics().horizontalAdvance(shown(IDC_VERSION)), display->width());
        EXPECT_EQ(ui.events, c.valid ? Events{} : Events{"box: can't recognize binary file"});
        EXPECT_EQ(button(IDC_BUTTON_UPDATE).isEnabled(), c.valid);
    }
}

// An image the command line named that does not scan is said as the window
// opens, as if it had been chosen.
TEST_F(LogoDialog, ABrokenImageOfTheCommandLineIsSaidWhenTheWindowOpens)
{
    job.m_strImagePath = make_file("junk.abs", {'j', 'u', 'n', 'k'});
    job.m_strImageName = "junk.abs";
    dialog();
    EXPECT_EQ(ui.events, Events{"box: can't recognize binary file"});
    EXPECT_FALSE(button(IDC_BUTTON_UPDATE).isEnabled());
    EXPECT_EQ(shown(IDC_VERSION), "");
}

// Runs the dialog modally; ACTION acts on it from inside its event loop.
int RunModal(CLogoDlg& dlg, std::function<void(QWidget&)> action)
{
    // DoModal blocks until the dialog closes, so the action has to be queued first and has to
    // close the dialog itself.
    OnNextModal(std::move(action));
    return dlg.DoModal();
}

// ВЫХОД used to be the default button, and Enter lost every choice at once.
TEST_F(LogoDialog, EnterPressesNoButton)
{
    job.m_strRadioName = "radio.bmp";
    job.m_strRadioPath = dir.file("radio.bmp").string();
    CLogoDlg dlg(job, ui, files);
    const int result = RunModal(dlg, [this](QWidget& modal) {
        for (auto* button : modal.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_FALSE(button->isDefault());
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
            QTest::keyClick(&modal, Qt::Key_Enter);
            EXPECT_TRUE(modal.isVisible());
        }
        EXPECT_EQ(files.filters, std::vector<std::string>{});
        static_cast<QDialog&>(modal).done(QDialog::Rejected);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(ui.events, Events{});
    EXPECT_EQ(dlg.Job().m_strRadioName, "radio.bmp");
}

// Alt and a letter that two controls share only moves the focus between
// them: each underlined letter of the window belongs to one control, in each
// language.
TEST_F(LogoDialog, NoTwoControlsShareAMnemonic)
{
    for (InterfaceLanguage language : {InterfaceLanguage::Russian, InterfaceLanguage::English}) {
        const ScopedInterfaceLanguage speaking(language);
        CLogoDlg dlg(job, ui, files);
        std::map<QString, QString> owners;
        for (const QAbstractButton* control : dlg.findChildren<QAbstractButton*>()) {
            const QString key = QKeySequence::mnemonic(control->text()).toString();
            if (key.isEmpty())
                continue;
            const auto [owner, first] = owners.emplace(key, control->text());
            EXPECT_TRUE(first) << key.toStdString() << ": " << owner->second.toStdString() << ", "
                               << control->text().toStdString();
        }
        EXPECT_EQ(owners.size(), 3u);
    }
}

// Tab goes through the rows, ОБНОВИТЬ and О программе beside them and ВЫХОД,
// then the two boxes above the rows as they are read (the copy first), and
// back to the image's field; the thumbnails without a picture are passed.
TEST_F(LogoDialog, TabReachesEveryControlInTheOrderTheyAreRead)
{
    CLogoDlg& dlg = dialog();
    std::vector<const QWidget*> expected;
    for (const int id : {IDC_IMAGE_NAME, IDC_BROWSE_IMAGE, IDC_BUTTON_UPDATE, IDC_BOOT_NAME, IDC_BROWSE_BOOT_LOGO,
                         IDC_BUTTON_ABOUT, IDC_MENU_NAME, IDC_BROWSE_MENU_LOGO, IDC_RADIO_NAME, IDC_BROWSE_RADIO_LOGO,
                         IDC_BLOCK_DATA_NAME, IDC_BROWSE_BLOCK_DATA, IDC_LANG_NAME, IDC_BROWSE_DEFAULT_LANG, IDC_DB_NAME,
                         IDC_BROWSE_DEFAULT_DB, IDOK})
        expected.push_back(dlg.GetDlgItem(id));
    expected.push_back(&dlg.KeepOriginalBox());
    expected.push_back(&dlg.BestQualityBox());
    std::vector<const QWidget*> order;
    const QWidget* widget = dlg.GetDlgItem(IDC_IMAGE_NAME);
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(&dlg))
            order.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != dlg.GetDlgItem(IDC_IMAGE_NAME) && order.size() <= expected.size());
    EXPECT_EQ(order, expected);
}

// Answers the question asked before unwritten choices are lost with the
// button labelled ANSWER; counts the questions in ASKED.
void AnswerLeaveBox(const char* answer, int* asked, const std::string& screenshot = "")
{
    OnNextModal([answer, asked, screenshot](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        ++*asked;
        if (!screenshot.empty())
            SaveScreenshot(*box, screenshot);
        EXPECT_EQ(box->text(), "Выйти без обновления?");
        EXPECT_EQ(box->defaultButton()->text(), "Остаться");
        QStringList labels;
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            labels << button->text();
            if (button->text() == QString::fromUtf8(answer))
                chosen = button;
        }
        EXPECT_EQ(labels, QStringList({"Выйти", "Остаться"}));
        ASSERT_NE(chosen, nullptr);
        chosen->click();
    });
}

TEST_F(LogoDialog, EveryWayOfClosingAsksBeforeChoicesAreLost)
{
    const struct {
        const char* way;
        std::function<void(QWidget&)> close;
        int result;
    } ways[] = {
        {"ВЫХОД", [](QWidget& modal) { qobject_cast<QAbstractButton*>(GetDlgItem(modal, IDOK))->click(); },
         QDialog::Accepted},
        {"Escape", [](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); }, QDialog::Rejected},
        {"close box", [](QWidget& modal) { modal.close(); }, QDialog::Rejected},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        CLogoJob chosen(ui);
        chosen.m_strDbPath = dir.file("chan.df2").string();
        chosen.m_strDbName = "chan.df2";
        CLogoDlg dlg(chosen, ui, files);
        int asked = 0;
        const int result = RunModal(dlg, [&](QWidget& modal) {
            AnswerLeaveBox("Остаться", &asked, std::string("logo_dialog_leave_box"));
            w.close(modal);
            EXPECT_TRUE(modal.isVisible());
            AnswerLeaveBox("Выйти", &asked);
            w.close(modal);
            ExpectClosed(modal);
        });
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(result, w.result);
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(ui.events, Events{});
}

TEST_F(LogoDialog, EscapeCloses)
{
    CLogoDlg dlg(job, ui, files);
    const int result = RunModal(dlg, [](QWidget& modal) {
        // Sent to the dialog, not to a button. It ends with Rejected, where the exit button gives
        // Accepted.
        QTest::keyClick(&modal, Qt::Key_Escape);
        ExpectClosed(modal);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());
}

// The framework's 15-character limit would keep such an image from ever being
// closed with the default button.
TEST_F(LogoDialog, ExitClosesAlsoWithASixteenCharacterVersion)
{
    job.m_strImagePath = make_file("full.abs", make_image(standard_chunks(), "0123456789ABCDEF"));
    CLogoDlg dlg(job, ui, files);
    const int result = RunModal(dlg, [this](QWidget& modal) {
        files.answer(job.m_strImagePath);
        qobject_cast<QAbstractButton*>(GetDlgItem(modal, IDC_BROWSE_IMAGE))->click();
        qobject_cast<QAbstractButton*>(GetDlgItem(modal, IDOK))->click();
        ExpectClosed(modal);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dlg.Job().m_strVersion, "0123456789ABCDEF");
    EXPECT_EQ(ui.events, Events{});
}

// Checks the About box that opened and closes it with its OK button.
void CheckAndCloseAbout(QWidget& modal, bool& seen)
{
    auto* about = dynamic_cast<CAboutDlg*>(&modal);
    ASSERT_NE(about, nullptr);
    // Set right after the type check, so the caller can tell that the right box opened even if a
    // later check fails.
    seen = true;
    EXPECT_EQ(about->windowTitle(), "Insignio RUS");
    EXPECT_EQ(about->size(), ExpectedRect(about->font(), 0, 0, 221, 58).size());
    ExpectTemplate(*about, std::begin(TEMPLATE_100), std::end(TEMPLATE_100));
    const auto icons = about->findChildren<QLabel*>();
    // The icon is a label without text and so has no row in TEMPLATE_100. It is recognised by
    // having a picture and by its place at 11, 17 dialog units.
    EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [about](QLabel* label) {
        return !label->pixmap().isNull() &&
               label->pos() == ExpectedRect(about->font(), 11, 17, 0, 0).topLeft();
    }));
    // The caller's click returns only after the box has closed, so this must be the last step.
    qobject_cast<QAbstractButton*>(GetDlgItem(*about, IDOK))->click();
    ExpectClosed(*about);
}

TEST_F(LogoDialog, AboutButtonOpensTheAboutBox)
{
    bool seen = false;
    OnNextModal([&seen](QWidget& modal) { CheckAndCloseAbout(modal, seen); });
    click(IDC_BUTTON_ABOUT);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(dialog().isVisible());
}

TEST_F(LogoDialog, ContextMenuItemOpensTheAboutBox)
{
    bool seen = false;
    QStringList items;
    OnNextModal([&](QWidget& modal) {
        auto* menu = qobject_cast<QMenu*>(&modal);
        ASSERT_NE(menu, nullptr);
        for (const QAction* action : menu->actions())
            items << action->text();
        OnNextModal([&seen](QWidget& about) { CheckAndCloseAbout(about, seen); });
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        ExpectClosed(*menu);
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    QTest::mouseClick(dialog().windowHandle(), Qt::RightButton, {}, QPoint(300, 20));
    EXPECT_EQ(items, QStringList{"О программе Insignio…"});
    EXPECT_TRUE(seen);
}

TEST_F(LogoDialog, SystemCommandOfTheAboutItemOpensTheAboutBox)
{
    bool seen = false;
    OnNextModal([&seen](QWidget& modal) { CheckAndCloseAbout(modal, seen); });
    // Windows uses the low four bits of a system command for itself, so a handler has to mask them
    // off before comparing. The added 3 checks that it does.
    dialog().OnSysCommand(IDM_ABOUTBOX | 0x3);
    EXPECT_TRUE(seen);
}

class DialogUpdate : public LogoDialog {
protected:
    DialogUpdate()
    {
        chunks[1].room = 0x8000;  // room for a real PAL picture
    }
    std::string image_path() { return dir.file("fw.abs").string(); }
    // The success box, which names the copy of the image as it was that the
    // dialog keeps unless told not to.
    static std::string done_box(const std::string& image)
    {
        return "box: ГОТОВО!!\nthe original image is kept as " + image + "~";
    }
    void write_image() { write_file_bytes(dir.file("fw.abs"), make_image(chunks, "V1.0")); }
    // What the update showed in message boxes, in order.
    Events boxes() const
    {
        Events shown;
        for (const std::string& event : ui.events) {
            if (event.rfind("box: ", 0) == 0 || event.rfind("logged: ", 0) == 0)
                shown.push_back(event);
        }
        return shown;
    }

    std::vector<TestChunk> chunks = ready_logo_chunks();
};

// "Сохранить копию исходного образа" is on by default and keeps the image as
// it was beside it; off, the update keeps none; --backup=none on the command
// line leaves it off.
TEST_F(DialogUpdate, TheKeepACopyBoxKeepsTheImageAsItWas)
{
    write_image();
    const std::vector<uint8_t> original = read_file_bytes(image_path());
    EXPECT_TRUE(dialog().KeepOriginalBox().isChecked());
    pick(IDC_BROWSE_IMAGE, image_path());
    pick(IDC_BROWSE_BLOCK_DATA, make_file("block.bin", {1, 2, 3}));
    click(IDC_BUTTON_UPDATE);
    EXPECT_EQ(boxes(), Events{done_box(image_path())});
    EXPECT_EQ(read_file_bytes(image_path() + "~"), original);

    ui.events.clear();
    const std::vector<uint8_t> first = read_file_bytes(image_path());
    dialog().KeepOriginalBox().click();
    pick(IDC_BROWSE_BLOCK_DATA, make_file("block2.bin", {4, 5}));
    click(IDC_BUTTON_UPDATE);
    EXPECT_EQ(boxes(), Events{"box: ГОТОВО!!"});
    EXPECT_EQ(read_file_bytes(image_path() + "~"), original);
    EXPECT_NE(read_file_bytes(image_path()), first);

    job.m_bBackup = true;
    job.m_backupControl = BackupControl::None;
    CLogoDlg fromCommandLine(job, ui, files);
    EXPECT_FALSE(fromCommandLine.KeepOriginalBox().isChecked());
}

TEST_F(DialogUpdate, UpdateWithLogosAndDataEndsWithDone)
{
    write_image();
    const std::vector<uint8_t> stream = stream_bytes(STREAM_BYTES_MINIMUM + 14, 5);
    pick(IDC_BROWSE_IMAGE, image_path());
    pick(IDC_BROWSE_BOOT_LOGO, make_file("boot.bmp", make_bmp24(720, 576, flat_picture(720, 576, {30, 90, 200}))));
    pick(IDC_BROWSE_MENU_LOGO, make_file("menu.m2v", stream));
    pick(IDC_BROWSE_BLOCK_DATA, make_file("block.bin", {1, 2, 3}));
    pick(IDC_BROWSE_DEFAULT_LANG, make_file("lang.txt", {'r', 'u'}));
    pick(IDC_BROWSE_DEFAULT_DB, make_file("chan.df2", {9}));
    click(IDC_BUTTON_UPDATE);

    EXPECT_EQ(boxes(), Events{done_box(image_path())});
    EXPECT_EQ(ui.wait_depth, 0);
    EXPECT_NE(std::find(ui.events.begin(), ui.events.end(), "wait"), ui.events.end());
    const std::vector<uint8_t> written = read_file_bytes(dir.file("fw.abs"));
    const uint32_t boot = chunk_offset(chunks, 1);
    const uint32_t boot_length = get_be32(written, boot + 4) - 112;
    ASSERT_LE(boot_length, 0x8000u - 128u);
    std::vector<TestChunk> expected = chunks;
    expected[1].payload.assign(written.begin() + boot + 128, written.begin() + boot + 128 + boot_length);
    expected[2].payload = stream;
    expected[5].payload = {1, 2, 3};
    expected[6].payload = {'r', 'u'};
    expected[7].payload = {9};
    EXPECT_EQ(written, make_image(expected, "V1.0"));
    EXPECT_EQ(std::vector<uint8_t>(expected[1].payload.begin(), expected[1].payload.begin() + 4),
              (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB3}));
    EXPECT_TRUE(dialog().isVisible());
}

TEST_F(DialogUpdate, ChoicesWrittenByTheUpdateCloseWithoutAQuestionUntilANewOne)
{
    write_image();
    pick(IDC_BROWSE_IMAGE, image_path());
    pick(IDC_BROWSE_MENU_LOGO, make_file("menu.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 14, 5)));
    int asked = 0;
    AnswerLeaveBox("Остаться", &asked);
    EXPECT_FALSE(dialog().ConfirmLeave());
    click(IDC_BUTTON_UPDATE);
    ASSERT_EQ(boxes(), Events{done_box(image_path())});
    EXPECT_TRUE(dialog().ConfirmLeave());
    pick(IDC_BROWSE_DEFAULT_DB, make_file("chan.df2", {9}));
    AnswerLeaveBox("Выйти", &asked);
    EXPECT_TRUE(dialog().ConfirmLeave());
    EXPECT_EQ(asked, 2);
}

// An empty data row says the most its chunk takes: a file of that many bytes
// is written, one byte more is refused.
TEST_F(DialogUpdate, ADataRowSaysTheRoomTheUpdateGivesItsFile)
{
    write_image();
    pick(IDC_BROWSE_IMAGE, image_path());
    const auto* field = qobject_cast<QLineEdit*>(dialog().GetDlgItem(IDC_LANG_NAME));
    const uint32_t capacity = STANDARD_DATA_ROOM - 128;
    EXPECT_EQ(field->placeholderText().toStdString(), "место в образе: " + std::to_string(capacity) + " байт");
    pick(IDC_BROWSE_DEFAULT_LANG, make_file("full.txt", pattern_bytes(capacity, 3)));
    click(IDC_BUTTON_UPDATE);
    EXPECT_EQ(boxes(), Events{done_box(image_path())});
    ui.events.clear();
    pick(IDC_BROWSE_DEFAULT_LANG, make_file("over.txt", pattern_bytes(capacity + 1, 4)));
    click(IDC_BUTTON_UPDATE);
    EXPECT_EQ(boxes(), (Events{"box: size is too big", "box: Update default language fail"}));
}

// ОБНОВИТЬ with an image but no logo or data file chosen writes nothing and
// says so, rather than "ГОТОВО!!"; an image not chosen is said first.
TEST_F(DialogUpdate, AnUpdateWithNothingChosenSaysThatNothingIsWritten)
{
    write_image();
    const std::vector<uint8_t> before = read_file_bytes(image_path());
    click(IDC_BUTTON_UPDATE);
    EXPECT_EQ(boxes(), Events{"box: Binary file is empty"});
    ui.events.clear();
    pick(IDC_BROWSE_IMAGE, image_path());
    click(IDC_BUTTON_UPDATE);
    EXPECT_EQ(boxes(), Events{"box: Не выбрано ни эмблем, ни файлов данных: записывать в образ нечего."});
    EXPECT_EQ(read_file_bytes(image_path()), before);
    EXPECT_FALSE(fs::exists(image_path() + "~"));
}

// The colour in the middle of the new logo's thumbnail of KIND.
QColor NewThumbnailColour(CLogoDlg& dlg, LogoKind kind)
{
    const QImage shown = dlg.PreviewPanel().NewThumbnail(kind)->icon().pixmap(80, 60).toImage();
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

// A logo picture changed on disk after its preview: the image gets the new
// picture's stream, which the user has seen first, whether the change was
// seen by the watcher or only when ОБНОВИТЬ was pressed.
TEST_F(DialogUpdate, APictureChangedOnDiskIsPreviewedAgainBeforeItIsWritten)
{
    constexpr int PREVIEW_TIMEOUT_MS = 240000;
    const std::vector<uint8_t> before = make_bmp24(720, 576, flat_picture(720, 576, {220, 30, 30}));
    const std::vector<uint8_t> after = make_bmp24(720, 576, flat_picture(720, 576, {30, 60, 220}));
    // The image as an update with the new picture makes it, for comparison.
    write_file_bytes(dir.file("ref.abs"), make_image(chunks, "V1.0"));
    EventInterface ref_ui;
    CLogoJob ref(ref_ui);
    ref.m_strImagePath = dir.file("ref.abs").string();
    ref.m_strImageName = "ref.abs";
    ref.m_strBootPath = make_file("after.bmp", after);
    ref.m_strBootName = "after.bmp";
    ASSERT_TRUE(ref.Update().Ok());
    const std::vector<uint8_t> expected = read_file_bytes(dir.file("ref.abs"));

    const struct {
        const char* change;
        bool bPressBeforeTheWatcherSeesIt;
        bool bReplace;
    } cases[] = {
        {"written in place, update pressed at once", true, false},
        {"written in place, seen by the watcher", false, false},
        {"replaced by a new file, seen by the watcher", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        dialog_.reset();
        ui.events.clear();
        write_image();
        const std::vector<uint8_t> original = read_file_bytes(dir.file("fw.abs"));
        const std::string boot = make_file("boot.bmp", before);
        pick(IDC_BROWSE_IMAGE, image_path());
        pick(IDC_BROWSE_BOOT_LOGO, boot);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog().PreviewPanel().IsBusy(), PREVIEW_TIMEOUT_MS);
        EXPECT_GT(NewThumbnailColour(dialog(), LogoKind::Boot).red(), 150);
        if (c.bReplace) {
            make_file("boot.new", after);
            std::filesystem::rename(dir.file("boot.new"), boot);
        } else {
            make_file("boot.bmp", after);
        }
        if (c.bPressBeforeTheWatcherSeesIt) {
            click(IDC_BUTTON_UPDATE);
            EXPECT_EQ(boxes(), Events{"box: Файл эмблемы изменился на диске (ЗАГРУЗКА): новая эмблема сделана заново "
                                      "и ничего не записано. Посмотрите её и нажмите ОБНОВИТЬ ещё раз."});
            EXPECT_EQ(read_file_bytes(dir.file("fw.abs")), original);
            ui.events.clear();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dialog().PreviewPanel().IsBusy() &&
                                     NewThumbnailColour(dialog(), LogoKind::Boot).blue() > 150,
                                 PREVIEW_TIMEOUT_MS);
        SaveScreenshot(dialog(), "logo_dialog_preview_redone");
        click(IDC_BUTTON_UPDATE);
        EXPECT_EQ(boxes(), Events{done_box(image_path())});
        EXPECT_EQ(read_file_bytes(dir.file("fw.abs")), expected);
    }
}

// A logo file replaced on disk after the last look at it, while the update
// runs (when its wait cursor appears): the image still gets exactly what
// the previews shown were made from, as a command-line update of the old
// files makes it, and the previews then show the new files.
TEST_F(DialogUpdate, TheUpdateWritesWhatThePreviewWasMadeFromThoughTheFileChangesDuringIt)
{
    constexpr int PREVIEW_TIMEOUT_MS = 240000;
    chunks[2].room = 0x8000;  // room for a real PAL stream as the menu logo
    const auto bitmap = [](Rgb colour) { return make_bmp24(720, 576, flat_picture(720, 576, colour)); };
    const auto stream_of = [this, &bitmap](const std::string& name, Rgb colour) {
        EventInterface quiet;
        CLogoJob encoder(quiet);
        const Result<EncodedLogo> encoded = encoder.EncodeLogo(make_file(name, bitmap(colour)), 0x8000);
        EXPECT_TRUE(encoded) << encoded.Error().Describe();
        return encoded ? encoded->stream : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> old_boot = bitmap({220, 30, 30});
    const std::vector<uint8_t> new_boot = bitmap({30, 60, 220});
    const std::vector<uint8_t> old_menu = stream_of("old_menu.bmp", {20, 200, 20});
    const std::vector<uint8_t> new_menu = stream_of("new_menu.bmp", {200, 200, 200});

    // What the command line's update makes of the old files.
    write_file_bytes(dir.file("ref.abs"), make_image(chunks, "V1.0"));
    EventInterface ref_ui;
    CLogoJob ref(ref_ui);
    ref.m_bBatch = true;
    ref.m_strImagePath = dir.file("ref.abs").string();
    ref.m_strBootPath = make_file("ref_boot.bmp", old_boot);
    ref.m_strMenuPath = make_file("ref_menu.m2v", old_menu);
    ASSERT_TRUE(ref.Update().Ok());
    const std::vector<uint8_t> expected = read_file_bytes(dir.file("ref.abs"));

    write_image();
    const std::string boot = make_file("boot.bmp", old_boot);
    const std::string menu = make_file("menu.m2v", old_menu);
    pick(IDC_BROWSE_IMAGE, image_path());
    pick(IDC_BROWSE_BOOT_LOGO, boot);
    pick(IDC_BROWSE_MENU_LOGO, menu);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog().PreviewPanel().IsBusy(), PREVIEW_TIMEOUT_MS);
    EXPECT_GT(NewThumbnailColour(dialog(), LogoKind::Boot).red(), 150);
    ui.events.clear();
    ui.on_wait = [&] {
        make_file("boot.new", new_boot);
        std::filesystem::rename(dir.file("boot.new"), boot);
        make_file("menu.m2v", new_menu);
    };
    click(IDC_BUTTON_UPDATE);
    EXPECT_FALSE(ui.on_wait) << "the update showed no wait cursor";
    EXPECT_EQ(boxes(), Events{done_box(image_path())});
    const std::vector<uint8_t> written = read_file_bytes(dir.file("fw.abs"));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(read_file_bytes(boot), new_boot);
    EXPECT_EQ(read_file_bytes(menu), new_menu);

    for (const size_t chunk : {size_t{1}, size_t{2}}) {
        const uint32_t offset = chunk_offset(chunks, chunk);
        const uint32_t length = get_be32(written, offset + 4) - 112;
        ASSERT_LE(offset + 128 + length, written.size());
        const std::filesystem::path stream = dir.file("written_" + std::to_string(chunk) + ".m2v");
        write_file_bytes(stream, std::vector<uint8_t>(written.begin() + offset + 128,
                                                      written.begin() + offset + 128 + length));
        const DecodeResult decoded = decode_with_ffmpeg(stream, {720, 576, 1});
        EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decoded.frames.size(), 1u);
    }

    QTRY_VERIFY_WITH_TIMEOUT(!dialog().PreviewPanel().IsBusy() &&
                                 NewThumbnailColour(dialog(), LogoKind::Boot).blue() > 150,
                             PREVIEW_TIMEOUT_MS);
    SaveScreenshot(dialog(), "logo_dialog_preview_after_change_during_update");
}

// The update runs off the window's thread: while it encodes, the window
// still handles its events, and what the user does meanwhile neither closes
// it nor starts anything else; the update ends as it would have.
TEST_F(DialogUpdate, TheWindowAnswersWhileTheUpdateRunsAndStartsNothingElse)
{
    // Long enough for any machine's window thread to handle one event.
    constexpr auto ANSWER_TIMEOUT = std::chrono::seconds(30);
    EventInterface quiet;
    CLogoJob encoder(quiet);
    const Result<EncodedLogo> encoded = encoder.EncodeLogo(
        make_file("ref_boot.bmp", make_bmp24(720, 576, flat_picture(720, 576, {40, 80, 160}))), 0x8000);
    ASSERT_TRUE(encoded) << encoded.Error().Describe();
    const std::string block = make_file("block.bin", {1, 2, 3});
    const std::string other_block = make_file("other.bin", {4, 5});

    const struct {
        const char* action;
        std::function<void()> act;
    } cases[] = {
        {"the close box", [this] { dialog().close(); }},
        {"Escape", [this] { QTest::keyClick(&dialog(), Qt::Key_Escape); }},
        {"ВЫХОД", [this] { click(IDOK); }},
        {"ОБНОВИТЬ again", [this] { click(IDC_BUTTON_UPDATE); }},
        {"another block data file", [this, &other_block] { pick(IDC_BROWSE_BLOCK_DATA, other_block); }},
        {"the best quality box", [this] { dialog().BestQualityBox().click(); }},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        dialog_.reset();
        files.answers.clear();
        write_image();
        std::mutex mutex;
        std::condition_variable acted;
        bool updating = false;
        bool answered = false;
        bool updateButtonEnabled = true;
        int attempts = 0;
        job.m_encodeAttempt = [&](const LogoAttempt&) -> Result<std::vector<uint8_t>> {
            ++attempts;
            std::unique_lock lock(mutex);
            updating = true;
            QMetaObject::invokeMethod(
                &dialog(),
                [&] {
                    {
                        const std::lock_guard held(mutex);
                        if (!updating)
                            return;
                    }
                    updateButtonEnabled = dialog().GetDlgItem(IDC_BUTTON_UPDATE)->isEnabled();
                    if (std::exchange(first, false))
                        SaveScreenshot(dialog(), "logo_dialog_during_update");
                    c.act();
                    const std::lock_guard held(mutex);
                    answered = true;
                    acted.notify_all();
                },
                Qt::QueuedConnection);
            acted.wait_for(lock, ANSWER_TIMEOUT, [&] { return answered; });
            updating = false;
            return encoded->stream;
        };
        pick(IDC_BROWSE_IMAGE, image_path());
        pick(IDC_BROWSE_BOOT_LOGO, dir.file("ref_boot.bmp").string());
        pick(IDC_BROWSE_BLOCK_DATA, block);
        ui.events.clear();
        click(IDC_BUTTON_UPDATE);
        EXPECT_TRUE(answered) << "the window handled no event while the update ran";
        EXPECT_FALSE(updateButtonEnabled);
        EXPECT_EQ(attempts, 1);
        EXPECT_EQ(boxes(), Events{done_box(image_path())});
        EXPECT_TRUE(dialog().isVisible());
        EXPECT_EQ(dialog().Job().m_strBlockDataPath, block);
        EXPECT_FALSE(dialog().Job().m_bBest);
        EXPECT_TRUE(dialog().GetDlgItem(IDC_BUTTON_UPDATE)->isEnabled());
        std::vector<TestChunk> expected = chunks;
        expected[1].payload = encoded->stream;
        expected[5].payload = {1, 2, 3};
        EXPECT_EQ(read_file_bytes(image_path()), make_image(expected, "V1.0"));
    }
}

// ОБНОВИТЬ pressed while a new logo is still being made waits for it: a
// close meanwhile neither asks whether to leave without the update nor
// closes the window, and the update then writes as it would have.
TEST_F(DialogUpdate, ClosingWhileTheUpdateWaitsForAPreviewDoesNotClose)
{
    constexpr auto PRESS_TIMEOUT = std::chrono::seconds(30);
    write_image();
    std::mutex mutex;
    std::condition_variable pressed;
    bool waiting = false;
    ui.on_wait = [&] {
        const std::lock_guard held(mutex);
        waiting = true;
        pressed.notify_all();
    };
    dialog().PreviewPanel().SetNewLogoPreviewer(
        [&](const LogoFileContent& file, uint32_t room, const LogoEncodingSettings&, bool mpeg1) {
            {
                std::unique_lock lock(mutex);
                pressed.wait_for(lock, PRESS_TIMEOUT, [&] { return waiting; });
            }
            QMetaObject::invokeMethod(&dialog(), [this] { dialog().close(); }, Qt::QueuedConnection);
            return PreviewReadyStream(file, room, mpeg1);
        });
    pick(IDC_BROWSE_IMAGE, image_path());
    const std::vector<uint8_t> stream = stream_bytes(STREAM_BYTES_MINIMUM + 14, 5);
    pick(IDC_BROWSE_MENU_LOGO, make_file("menu.m2v", stream));
    int asked = 0;
    AnswerLeaveBox("Выйти", &asked);
    ui.events.clear();
    click(IDC_BUTTON_UPDATE);
    EXPECT_EQ(CancelModalActions(), 1) << "the leave box was shown";
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_EQ(boxes(), Events{done_box(image_path())});
    std::vector<TestChunk> expected = chunks;
    expected[2].payload = stream;
    EXPECT_EQ(read_file_bytes(image_path()), make_image(expected, "V1.0"));
}

TEST_F(DialogUpdate, EachFailureShowsItsMessage)
{
    constexpr int BOOT_FROM_COMMAND_LINE = 0;
    std::vector<TestChunk> no_radio = standard_chunks();
    no_radio.erase(no_radio.begin() + 3);
    const struct {
        const char* what;
        std::vector<std::pair<int, std::string>> picks;
        Events boxes;
    } cases[] = {
        {"no image", {}, {"box: Binary file is empty"}},
        {"not an image", {{IDC_BROWSE_IMAGE, make_file("junk.abs", {'j', 'u', 'n', 'k'})}},
         {"box: can't recognize binary file"}},
        {"no radio logo chunk",
         {{IDC_BROWSE_IMAGE, make_file("noradio.abs", make_image(no_radio, "V1"))},
          {IDC_BROWSE_BLOCK_DATA, make_file("small.bin", {1, 2})}},
         {"box: can't seek radio logo address", done_box(dir.file("noradio.abs").string())}},
        // Named on the command line: a picked one would get the fit box.
        {"bitmap of the wrong size",
         {{IDC_BROWSE_IMAGE, make_file("a.abs", make_image(chunks))},
          {BOOT_FROM_COMMAND_LINE, make_file("small.bmp", make_bmp24(704, 576, flat_picture(704, 576, {1, 2, 3})))}},
         {"box: Width: 704, Height: 576\nError: bitmap size error!", "box: Convert boot logo fail"}},
        {"data too big",
         {{IDC_BROWSE_IMAGE, make_file("b.abs", make_image(chunks))},
          {IDC_BROWSE_BLOCK_DATA, make_file("big.bin", std::vector<uint8_t>(STANDARD_DATA_ROOM, 7))}},
         {"box: size is too big", "box: Update block data fail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CLogoDlg dlg(job, ui, files);
        dlg.show();
        ui.events.clear();
        for (const auto& [id, path] : c.picks) {
            if (id == BOOT_FROM_COMMAND_LINE) {
                dlg.Job().m_strBootPath = path;
                continue;
            }
            files.answer(path);
            qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id))->click();
        }
        qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_BUTTON_UPDATE))->click();
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_TRUE(dlg.isVisible());
    }
}

TEST_F(DialogUpdate, FatalEncoderErrorIsShownAndTheDialogStaysOpenForTheNextUpdate)
{
    write_image();
    int runs = 0;
    job.m_encodeAttempt = [&runs](const LogoAttempt&) -> Result<std::vector<uint8_t>> {
        ++runs;
        return Failure{"", "Couldn't open parameter file /opt/insignio/pal.par"};
    };
    pick(IDC_BROWSE_IMAGE, image_path());
    pick(IDC_BROWSE_BOOT_LOGO, make_file("boot.bmp", make_bmp24(720, 576, flat_picture(720, 576, {9, 9, 9}))));
    pick(IDC_BROWSE_BLOCK_DATA, make_file("block.bin", {5}));
    click(IDC_BUTTON_UPDATE);
    EXPECT_EQ(boxes(), Events{"logged: Couldn't open parameter file /opt/insignio/pal.par"});
    EXPECT_EQ(ui.wait_depth, 0);
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs")), make_image(chunks, "V1.0"));

    ui.events.clear();
    click(IDC_BUTTON_UPDATE);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(boxes(), Events{"logged: Couldn't open parameter file /opt/insignio/pal.par"});
}

}  // namespace

namespace {

class DialogFields : public LogoDialog {
protected:
    // Typing needs the window active.
    void SetUp() override
    {
        LogoDialog::SetUp();
        dialog().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
    }
    QLineEdit& field(int id) { return *qobject_cast<QLineEdit*>(dialog().GetDlgItem(id)); }
    // Types TEXT into the field ID, replacing what it held, and presses Return.
    void type(int id, const std::string& text)
    {
        QLineEdit& edit = field(id);
        edit.setFocus();
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromStdString(text));
        QTest::keyClick(&edit, Qt::Key_Return);
    }
    // Pastes TEXT into the field ID in place of what it held, and presses Return.
    void paste(int id, const std::string& text)
    {
        QLineEdit& edit = field(id);
        edit.setFocus();
        edit.selectAll();
        QApplication::clipboard()->setText(QString::fromStdString(text));
        QTest::keySequence(&edit, QKeySequence::Paste);
        QTest::keyClick(&edit, Qt::Key_Return);
    }
    void drop(const std::string& path, QPoint at)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog(), &dropped);
    }
};

// A typed path is taken when Return is pressed or the field is left, with
// the browse button's checks: an image is read, a logo of another size asks
// for its fit, a path that names no file is refused and the field shows the
// row's file again.
TEST_F(DialogFields, ATypedPathIsTakenWithTheChecksOfBrowsing)
{
    const std::string image = make_file("fw (копия 2).abs", make_image(standard_chunks(), "V7"));
    paste(IDC_IMAGE_NAME, image);
    EXPECT_EQ(dialog().Job().m_strImagePath, image);
    EXPECT_EQ(dialog().Job().m_strImageName, "fw (копия 2).abs");
    EXPECT_EQ(dialog().Job().m_strVersion, "V7");
    EXPECT_EQ(field(IDC_IMAGE_NAME).toolTip().toStdString(), image);

    QString text;
    const std::string wide = png_picture(dir, "wide.png", 800, 450);
    AnswerFitBox("Вписать", &text);
    type(IDC_MENU_NAME, wide);
    EXPECT_EQ(dialog().Job().m_strMenuPath, wide);
    EXPECT_EQ(dialog().Job().m_strFit, "letterbox");

    // Left by the Tab key rather than Return (the box took the focus away).
    const std::string db = make_file("channels.df2", {1, 2, 3});
    dialog().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
    field(IDC_DB_NAME).setFocus();
    QTest::keyClicks(&field(IDC_DB_NAME), QString::fromStdString(db));
    QTest::keyClick(&field(IDC_DB_NAME), Qt::Key_Tab);
    EXPECT_EQ(dialog().Job().m_strDbPath, db);

    const std::string gone = dir.file("gone.bin").string();
    type(IDC_BLOCK_DATA_NAME, gone);
    EXPECT_EQ(dialog().Job().m_strBlockDataPath, "");
    EXPECT_EQ(field(IDC_BLOCK_DATA_NAME).text(), "");
    EXPECT_EQ(ui.events, Events{"box: Файла " + gone + " нет."});
}

// A typed path that is there but no file is refused with what it is.
TEST_F(DialogFields, ATypedPathOfAFolderOrAPipeIsRefusedAsSuch)
{
    const std::string folder = dir.file("logos.bmp").string();
    fs::create_directory(folder);
    const std::string pipe = dir.file("pipe.bin").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        int field;
        std::string path;
        std::string box;
    } refused[] = {
        {IDC_BOOT_NAME, folder, "box: " + folder + " — папка, а не файл."},
        {IDC_IMAGE_NAME, folder, "box: " + folder + " — папка, а не файл."},
        {IDC_BLOCK_DATA_NAME, pipe, "box: " + pipe + " — не обычный файл."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.box);
        ui.events.clear();
        type(r.field, r.path);
        EXPECT_EQ(ui.events, Events{r.box});
        EXPECT_EQ(field(r.field).text(), "");
    }
    EXPECT_EQ(dialog().Job().m_strBootPath, "");
    EXPECT_EQ(dialog().Job().m_strImagePath, "");
    EXPECT_EQ(dialog().Job().m_strBlockDataPath, "");
}

// A typed path inside a folder the user may not open is not said to be
// missing: whether it is there cannot be told.
TEST_F(DialogFields, ATypedPathBehindAFolderThatCannotBeOpenedSaysSo)
{
    const fs::path locked = dir.file("locked");
    fs::create_directory(locked);
    write_file_bytes(locked / "fw.abs", make_image(standard_chunks()));
    const std::string path = (locked / "fw.abs").string();
    {
        const UnprivilegedUser user({dir.path()});
        fs::permissions(locked, fs::perms::none);
        ui.events.clear();
        type(IDC_IMAGE_NAME, path);
        fs::permissions(locked, fs::perms::owner_all);
    }
    EXPECT_EQ(ui.events, Events{"box: К " + path + " нет доступа: одну из его папок открыть нельзя."});
    EXPECT_EQ(field(IDC_IMAGE_NAME).text(), "");
    EXPECT_EQ(dialog().Job().m_strImagePath, "");
}

// A path wider than its field shows its start and its file name, elided in
// the middle, while the field has no focus; the whole path is its tool tip
// and what the field holds.
TEST_F(DialogFields, ALongPathIsElidedInTheMiddle)
{
    const std::string folder = dir.file("a folder with a long name for the service files of many receivers").string();
    fs::create_directories(folder);
    const std::string lang = folder + "/russian language (копия 2).txt";
    write_file_bytes(lang, std::string("ru"));
    files.answer(lang);
    click(IDC_BROWSE_DEFAULT_LANG);
    auto& path = *dynamic_cast<CPathField*>(&field(IDC_LANG_NAME));
    const QString shown = path.ShownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("(копия 2).txt"))) << shown.toStdString();
    EXPECT_EQ(path.text().toStdString(), lang);
    EXPECT_TRUE(path.toolTip().startsWith(QString::fromStdString(lang)));
    SaveScreenshot(dialog(), "logo_dialog_long_path");
    path.setFocus();
    EXPECT_EQ(path.ShownText().toStdString(), lang);
}

// The clear button, and a field emptied with Delete, clear the row: the
// update no longer writes that file.
TEST_F(DialogFields, AClearedFieldClearsItsRow)
{
    const std::string boot = make_file("boot.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 60, 5));
    const std::string lang = make_file("lang.txt", {'r', 'u'});
    files.answer(boot);
    click(IDC_BROWSE_BOOT_LOGO);
    files.answer(lang);
    click(IDC_BROWSE_DEFAULT_LANG);
    ASSERT_EQ(dialog().Job().m_strBootPath, boot);
    ASSERT_EQ(dialog().Job().m_strLangPath, lang);

    // The field's clear button, the one tool button inside it.
    const QList<QToolButton*> inside = field(IDC_BOOT_NAME).findChildren<QToolButton*>();
    ASSERT_EQ(inside.size(), 1);
    QTest::mouseClick(inside.front(), Qt::LeftButton);
    EXPECT_EQ(field(IDC_BOOT_NAME).text(), "");
    EXPECT_EQ(dialog().Job().m_strBootPath, "");
    EXPECT_EQ(dialog().Job().m_strBootName, "");
    EXPECT_EQ(dialog().PreviewPanel().NewLogoPath(LogoKind::Boot), "");

    field(IDC_LANG_NAME).setFocus();
    field(IDC_LANG_NAME).selectAll();
    QTest::keyClick(&field(IDC_LANG_NAME), Qt::Key_Delete);
    EXPECT_EQ(dialog().Job().m_strLangPath, "");
    EXPECT_EQ(ui.events, Events{});
}

// A file dropped on a row fills that row; an image dropped anywhere else on
// the window (the panel, say) fills the image's row.
TEST_F(DialogFields, ADroppedFileFillsTheRowUnderIt)
{
    const std::string lang = make_file("russian.txt", {'r', 'u'});
    const QRect langRow = dialog().GetDlgItem(IDC_LANG_NAME)->geometry();
    drop(lang, QPoint(10, langRow.center().y()));
    EXPECT_EQ(dialog().Job().m_strLangPath, lang);

    const std::string image = make_file("fw.abs", make_image(standard_chunks(), "V9"));
    drop(image, dialog().PreviewPanel().geometry().center());
    EXPECT_EQ(dialog().Job().m_strImagePath, image);
    EXPECT_EQ(dialog().Job().m_strVersion, "V9");

    // Not an image, and not on a row: nothing is taken.
    const std::string other = make_file("notes.txt", {'x'});
    drop(other, dialog().PreviewPanel().geometry().center());
    EXPECT_EQ(dialog().Job().m_strImagePath, image);
    EXPECT_EQ(ui.events, Events{});
}

}  // namespace
