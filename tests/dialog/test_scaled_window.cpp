// The main dialog scaled twice (QT_SCALE_FACTOR=2, as on a screen of 192
// dots per inch): the thumbnails are drawn from pictures of the screen's
// pixels, not from ones of half as many blown up. Screenshots go to the
// build folder's "screenshots" folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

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

constexpr double SCALE = 2.0;
// Encoding under the sanitizers takes a while.
constexpr int ENCODE_TIMEOUT_MS = 240000;
constexpr uint32_t LOGO_ROOM = 0x8000;

class ScaledWindow : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Read once, when the application object is made.
        setenv("QT_SCALE_FACTOR", "2", 1);
    }
    void SetUp() override { EnsureQtApplication(); }

    EventInterface ui;
    ScriptedFileDialog files;
    TempDir dir;
};

// The pixels THUMBNAIL's picture has where the window draws it.
QSize DrawnPixels(const QToolButton& thumbnail)
{
    return thumbnail.icon().pixmap(thumbnail.iconSize(), thumbnail.devicePixelRatioF()).size();
}

TEST_F(ScaledWindow, ThumbnailsHaveAPixelForEachOfTheScreens)
{
    std::vector<TestChunk> chunks = standard_chunks();
    chunks[1].room = LOGO_ROOM;
    chunks[1].payload = stream_bytes(STREAM_BYTES_MINIMUM, 1);
    write_file_bytes(dir.file("fw.abs"), make_image(chunks, "V1.0"));
    write_file_bytes(dir.file("card.bmp"), make_bmp24(720, 480, test_card(720, 480)));
    CLogoJob job(ui);
    job.m_strImagePath = dir.file("fw.abs").string();
    job.m_strBootPath = dir.file("card.bmp").string();
    CLogoDlg dialog(job, ui, files);
    dialog.OnInitDialog();
    dialog.show();
    ASSERT_EQ(dialog.devicePixelRatioF(), SCALE);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.PreviewPanel().IsBusy(), ENCODE_TIMEOUT_MS);
    QApplication::processEvents();
    SaveScreenshot(dialog, "logo_dialog_scaled_twice");
    const QSize screenPixels(static_cast<int>(CLogoPreviewPanel::THUMBNAIL_WIDTH * SCALE),
                             static_cast<int>(CLogoPreviewPanel::THUMBNAIL_HEIGHT * SCALE));
    for (const QToolButton* thumbnail :
         {dialog.PreviewPanel().CurrentThumbnail(LogoKind::Boot), dialog.PreviewPanel().NewThumbnail(LogoKind::Boot)}) {
        ASSERT_TRUE(thumbnail->isEnabled());
        EXPECT_EQ(DrawnPixels(*thumbnail), screenPixels);
    }
}

}  // namespace
