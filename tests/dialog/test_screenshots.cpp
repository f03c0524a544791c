// Pictures of the dialogs for a person to look at: the main dialog with a job
// filled in, its context menu, and the About box. They are saved as PNG files
// in the build folder's "screenshots" folder.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>

#include "app/window/about_dialog.h"
#include "app/window/logo_dialog.h"
#include "app/window/program_icon.h"
#include "tests/support/event_interface.h"
#include "tests/support/qt/qt_test_application.h"
#include "tests/support/scripted_file_dialog.h"

namespace {

class Screenshots : public testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }

    EventInterface ui;
    ScriptedFileDialog files;
};

// A picture that is not one flat colour: the widgets were drawn.
void ExpectDrawn(const std::filesystem::path& file, QSize size)
{
    const QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull()) << file;
    EXPECT_EQ(image.size(), size);
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 2u);
}

TEST_F(Screenshots, MainDialogWithAJob)
{
    CLogoJob job(ui);
    job.m_strVersion = "SR-2006-RUS-0610";
    job.m_strImageName = "receiver_061010.abs";
    job.m_strBootName = "boot_logo.bmp";
    job.m_strMenuName = "menu_logo.bmp";
    job.m_strRadioName = "radio_logo.m2v";
    job.m_strBlockDataName = "block.bin";
    job.m_strLangName = "russian.txt";
    job.m_strDbName = "channels.df2";
    CLogoDlg dialog(job, ui, files);
    dialog.OnInitDialog();
    dialog.show();
    ExpectDrawn(SaveScreenshot(dialog, "logo_dialog"), dialog.size());
}

TEST_F(Screenshots, EmptyMainDialogAndItsContextMenu)
{
    CLogoJob job(ui);
    CLogoDlg dialog(job, ui, files);
    dialog.OnInitDialog();
    dialog.show();
    SaveScreenshot(dialog, "logo_dialog_empty");
    OnNextModal([](QWidget& menu) {
        ExpectDrawn(SaveScreenshot(menu, "logo_dialog_context_menu"), menu.size());
        menu.close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 40), dialog.mapToGlobal(QPoint(200, 40)));
    QApplication::sendEvent(&dialog, &event);
}

TEST_F(Screenshots, ProgramIconAtItsLargestSize)
{
    QLabel icon;
    icon.setPixmap(LoadProgramIcon().pixmap(64, 64));
    icon.adjustSize();
    ExpectDrawn(SaveScreenshot(icon, "program_icon"), QSize(64, 64));
}

TEST_F(Screenshots, AboutBox)
{
    CAboutDlg about;
    about.show();
    ExpectDrawn(SaveScreenshot(about, "about_box"), about.size());
}

}  // namespace
