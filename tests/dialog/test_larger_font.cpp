// The main dialog and the About box where fonts are drawn at 120 dots per
// inch while the window is not scaled (a desktop set to 125 % with Qt's
// scale rounded to whole numbers gives the same), or at the dots per inch
// INSIGNIO_TEST_FONT_DPI names (the build runs this test at a few more): every
// text is whole in its place, every control inside the window, and a window
// none of whose texts needs more room keeps its template's size. Screenshots
// go to the build folder's "screenshots" folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/window/about_dialog.h"
#include "app/window/dialog_template.h"
#include "app/window/logo_dialog.h"
#include "app/window/logo_preview_panel.h"
#include "tests/support/event_interface.h"
#include "tests/support/firmware_files.h"
#include "tests/support/qt/qt_test_application.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"
#include "tools/bitmap_writer.h"

namespace {

constexpr const char* DEFAULT_FONT_DPI = "120";

// The dots per inch this run draws fonts at.
std::string FontDpi()
{
    const char* chosen = std::getenv("INSIGNIO_TEST_FONT_DPI");
    return chosen != nullptr ? chosen : DEFAULT_FONT_DPI;
}
// Encoding under the sanitizers takes a while.
constexpr int ENCODE_TIMEOUT_MS = 240000;
constexpr uint32_t LOGO_ROOM = 0x8000;

class LargerFont : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Read once, when the application object is made.
        setenv("QT_FONT_DPI", FontDpi().c_str(), 1);
        setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    }
    void SetUp() override
    {
        EnsureQtApplication();
        ASSERT_EQ(QApplication::primaryScreen()->logicalDotsPerInch(), std::stod(FontDpi()));
        ASSERT_EQ(QApplication::primaryScreen()->devicePixelRatio(), 1.0);
    }

    EventInterface ui;
    ScriptedFileDialog files;
    TempDir dir;
};

// WIDGET's text is whole at its size: a wrapped label's lines within its
// height (a line at least; at some sizes a line of Cyrillic capitals is laid
// out a pixel higher than the font's line, which cuts nothing of it), any
// other text within its width.
void ExpectTextWhole(const QWidget& widget)
{
    const QFontMetrics metrics(widget.font());
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        SCOPED_TRACE(label->text().toStdString());
        for (const QString& line : label->text().split('\n'))
            EXPECT_FALSE(line.endsWith(u'…')) << "elided";
        if (label->wordWrap()) {
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, label->width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, label->text());
            EXPECT_LE(needed.width(), label->width());
            EXPECT_LE(needed.height() / metrics.lineSpacing(), std::max(label->height() / metrics.lineSpacing(), 1));
        } else {
            for (const QString& line : label->text().split('\n'))
                EXPECT_LE(metrics.horizontalAdvance(line), label->width() - 2 * label->frameWidth());
        }
    } else if (const auto* box = qobject_cast<const QCheckBox*>(&widget)) {
        SCOPED_TRACE(box->text().toStdString());
        EXPECT_LE(box->sizeHint().width(), box->width());
    } else if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_LT(metrics.horizontalAdvance(QString(button->text()).remove('&')), button->width());
    }
}

// Every visible widget of WINDOW lies inside it with its text whole; of a
// label, whose place in a template may reach past the window's edge, what
// its text takes.
void ExpectEverythingWhole(const QWidget& window)
{
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->isWindow())
            continue;
        QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty()) {
            const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), QWIDGETSIZE_MAX),
                                                                 Qt::TextWordWrap, label->text());
            place.setWidth(std::min(place.width(), text.width() + 2 * label->frameWidth()));
        }
        EXPECT_TRUE(window.rect().contains(place)) << widget->metaObject()->className();
        ExpectTextWhole(*widget);
    }
}

// The longest texts the panel shows: each row's title with the image's logo
// format and a fit mode, and its new logo's two lines.
TEST_F(LargerFont, TheMainDialogShowsEveryTextWhole)
{
    std::vector<TestChunk> chunks = standard_chunks();
    for (size_t logo : {1, 2, 3}) {
        chunks[logo].room = LOGO_ROOM;
        chunks[logo].payload = stream_bytes(STREAM_BYTES_MINIMUM, 1);
    }
    write_file_bytes(dir.file("fw.abs"), make_image(chunks, "V1.0"));
    write_file_bytes(dir.file("card.bmp"), make_bmp24(640, 480, test_card(640, 480)));
    CLogoJob job(ui);
    job.m_strFit = "stretch";
    job.m_strImagePath = dir.file("fw.abs").string();
    for (std::string CLogoJob::*path : {&CLogoJob::m_strBootPath, &CLogoJob::m_strMenuPath, &CLogoJob::m_strRadioPath})
        job.*path = dir.file("card.bmp").string();
    write_file_bytes(dir.file("block.bin"), std::vector<uint8_t>{1, 2, 3});
    job.m_strBlockDataPath = dir.file("block.bin").string();
    const std::pair<InterfaceLanguage, const char*> titles[] = {
        {InterfaceLanguage::Russian, "ЗАГРУЗКА — NTSC 720 × 480, другой размер: растянуть"},
        {InterfaceLanguage::English, "BOOT — NTSC 720 × 480, other sizes: stretch"}};
    for (const auto& [language, title] : titles) {
        SCOPED_TRACE(title);
        const ScopedInterfaceLanguage speaking(language);
        CLogoDlg dialog(job, ui, files);
        dialog.OnInitDialog();
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.PreviewPanel().IsBusy(), ENCODE_TIMEOUT_MS);
        QApplication::processEvents();
        ASSERT_EQ(dialog.PreviewPanel().RowTitle(LogoKind::Boot)->text().toStdString(), title);
        ASSERT_TRUE(dialog.PreviewPanel().NewText(LogoKind::Boot)->text().contains('\n'));
        SaveScreenshot(dialog, "logo_dialog_font_" + FontDpi() + "dpi_" +
                                   (language == InterfaceLanguage::Russian ? "ru" : "en"));
        ExpectEverythingWhole(dialog);
        // No English text needs more room than the template gives it.
        if (language == InterfaceLanguage::English) {
            EXPECT_EQ(dialog.width() - dialog.PreviewPanel().width(), CDialogUnits(dialog.font()).ToPixelsX(320));
            EXPECT_EQ(dialog.height(), CDialogUnits(dialog.font()).ToPixelsY(206));
        }
    }
}

TEST_F(LargerFont, TheAboutBoxShowsEveryTextWhole)
{
    CAboutDlg about;
    about.show();
    SaveScreenshot(about, "about_box_font_" + FontDpi() + "dpi");
    ExpectEverythingWhole(about);
    // None of its texts needs more room than the template gives it.
    EXPECT_EQ(about.size(), CDialogUnits(about.font()).ToPixels(0, 0, 221, 58).size());
}

}  // namespace
