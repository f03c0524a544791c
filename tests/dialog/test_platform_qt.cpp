// The Qt forms of the platform layer: message boxes, the wait cursor and the
// file-open dialog with its translated filters.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include "platform/qt/qt_file_open_dialog.h"
#include "platform/qt/qt_interface.h"
#include "platform/qt/qt_translations.h"
#include "tests/support/qt/qt_test_application.h"
#include "tests/support/test_files.h"

namespace {

// Shows real Qt message boxes and file dialogs and checks what they hold, along with the string
// functions behind them. A modal call returns only when its window closes, so a test first queues
// an action with OnNextModal and then makes the call. The action reads the open window into the
// test's variables and closes it, and the expectations on those variables follow once the call
// returns. The tables for LanguageOf and QtNameFilters show no window and do without the fixture.
class QtPlatform : public testing::Test {
protected:
    // Qt widgets need an application object, so each test asks for it here and can also be run
    // alone.
    void SetUp() override { EnsureQtApplication(); }
};

// Copies of the box's properties, checked after the box has closed. AcknowledgeNextBox fills them
// by position, so members added or moved here must be changed there too. The defaults fail the
// checks: a box never seen has width 0 and no icon.
struct ShownBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString informative;
    int width = 0;
};

// Notes what the next message box shows and presses its OK button.
void AcknowledgeNextBox(ShownBox& shown)
{
    // Only queued here; it runs when the box opens. SHOWN is held by reference and must outlive
    // that box, so callers declare it before the call that opens one.
    OnNextModal([&shown](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        // Read before the click below, which closes the box and lets the tested call return.
        shown = {box->windowTitle(), box->text(),          box->textFormat(), box->icon(),
                 box->standardButtons(), box->informativeText(), box->width()};
        box->button(QMessageBox::Ok)->click();
    });
}

// Every box is captioned Insignio, wide enough for a title bar to show that
// in full, with one OK button; a success has the information icon, the rest
// the warning icon. The program's texts, shared with the console, are shown
// in the window's language, numbers and paths kept; a picture's size box is
// shown inside the failure's box that follows it.
TEST_F(QtPlatform, MessageBoxesFitTheirMeaningInTheWindowsLanguage)
{
    // The table's functions hold this by reference. Its path and reason are expected joined by a
    // colon in the informative text, the path unchanged in both languages.
    const Failure crc{"/srv/fw 1.abs", "not a firmware image (chunk 3 at offset 0x7C00: wrong CRC)"};
    const struct {
        InterfaceLanguage language;
        std::function<void(CQtInterface&)> show;
        const char* text;
        const char* informative;
        QMessageBox::Icon icon;
    } cases[] = {
        {InterfaceLanguage::Russian, [](CQtInterface& ui) { ui.MessageBox("Update boot logo fail"); },
         "Не удалось обновить эмблему ЗАГРУЗКИ", "", QMessageBox::Warning},
        {InterfaceLanguage::English, [](CQtInterface& ui) { ui.MessageBox("Update boot logo fail"); },
         "Update boot logo fail", "", QMessageBox::Warning},
        {InterfaceLanguage::Russian, [](CQtInterface& ui) { ui.SuccessBox("ГОТОВО!!"); }, "ГОТОВО!!", "",
         QMessageBox::Information},
        {InterfaceLanguage::English, [](CQtInterface& ui) { ui.SuccessBox("ГОТОВО!!"); }, "DONE!!", "",
         QMessageBox::Information},
        {InterfaceLanguage::Russian,
         [&crc](CQtInterface& ui) { ui.FailureBox("can't recognize binary file", crc); },
         "Бинарный файл не распознан",
         "/srv/fw 1.abs: это не образ прошивки (блок 3 по смещению 0x7C00: неверная контрольная сумма)",
         QMessageBox::Warning},
        {InterfaceLanguage::English,
         [&crc](CQtInterface& ui) { ui.FailureBox("can't recognize binary file", crc); },
         "can't recognize binary file", "/srv/fw 1.abs: not a firmware image (chunk 3 at offset 0x7C00: wrong CRC)",
         QMessageBox::Warning},
        {InterfaceLanguage::Russian,
         [](CQtInterface& ui) { ui.MessageBox("/srv/fw 1.abs is being updated by another program"); },
         "/srv/fw 1.abs сейчас обновляет другая программа", "", QMessageBox::Warning},
        {InterfaceLanguage::Russian,
         [](CQtInterface& ui) {
             // Must open no box itself: only one action is queued, and it would read this box
             // instead of the failure's. Its two lines are expected ahead of the failure's reason,
             // which in Russian loses the hint about --fit.
             ui.PictureSizeBox("Width: 800, Height: 450\nError: bitmap size error!");
             ui.FailureBox("Convert boot logo fail", Failure{"/srv/wide.png", "800 x 450 is not a logo's size (720 x 576 "
                                                                              "or 720 x 480; --fit takes other sizes)"});
         },
         "Не удалось преобразовать эмблему ЗАГРУЗКИ",
         "Ширина: 800, высота: 450\nОшибка: размер картинки не подходит!\n/srv/wide.png: 800 x 450 — не размер "
         "эмблемы (720 x 576 или 720 x 480)",
         QMessageBox::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Made before the interface and the box, and kept to the end of the turn, so the whole
        // case runs in one language.
        const ScopedInterfaceLanguage speaking(c.language);
        // A new interface for each case, so that nothing held in one reaches the next.
        CQtInterface ui;
        ShownBox shown;
        AcknowledgeNextBox(shown);
        c.show(ui);
        // An action still waiting means that the case opened no box.
        EXPECT_EQ(CancelModalActions(), 0) << "one box for each case";
        EXPECT_EQ(shown.title, "Insignio");
        EXPECT_EQ(shown.text, QString::fromUtf8(c.text));
        EXPECT_EQ(shown.informative, QString::fromUtf8(c.informative));
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.buttons, QMessageBox::Ok);
        EXPECT_GE(shown.width, 320);
    }
}

// The language comes from the environment as gettext reads it.
TEST(InterfaceLanguage, FollowsTheLocaleVariablesInGettextsOrder)
{
    // The columns are LANGUAGE, LC_ALL, LC_MESSAGES and LANG; nullptr stands for an unset
    // variable. An empty LC_ALL is passed over, so LC_MESSAGES "ru_RU.UTF-8" gives Russian. In
    // "fr:ru:en" the unsupported fr is skipped and ru wins, even over a German LANG. With no
    // locale set at all, LANGUAGE "ru" still gives English, as under "C".
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        InterfaceLanguage expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "ru_RU.UTF-8", InterfaceLanguage::Russian},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", InterfaceLanguage::English},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", InterfaceLanguage::English},
        {nullptr, nullptr, nullptr, nullptr, InterfaceLanguage::English},
        {nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", InterfaceLanguage::English},
        {nullptr, "", "ru_RU.UTF-8", "en_US.UTF-8", InterfaceLanguage::Russian},
        {"ru", nullptr, nullptr, "en_US.UTF-8", InterfaceLanguage::Russian},
        {"fr:ru:en", nullptr, nullptr, "de_DE.UTF-8", InterfaceLanguage::Russian},
        {"en:ru", nullptr, nullptr, "ru_RU.UTF-8", InterfaceLanguage::English},
        // Under the C locale gettext ignores LANGUAGE.
        {"ru", "C", nullptr, nullptr, InterfaceLanguage::English},
        {"ru", nullptr, nullptr, nullptr, InterfaceLanguage::English},
        {nullptr, "ru_UA@latin", nullptr, nullptr, InterfaceLanguage::Russian},
    };
    for (const auto& c : cases) {
        // Unset variables become "-", since a std::string cannot be made from a null pointer.
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lcAll ? c.lcAll : "-") + " " +
                     (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
        EXPECT_EQ(LanguageOf(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
    }
}

// The text alone would not show the difference, since text() returns the markup as it was set; the
// format decides whether Qt draws the tags or obeys them.
TEST_F(QtPlatform, MessageTextIsShownAsPlainTextNeverAsMarkup)
{
    CQtInterface ui;
    ShownBox shown;
    AcknowledgeNextBox(shown);
    ui.MessageBox("Couldn't open /tmp/<b>x</b>.ppm\n");
    EXPECT_EQ(shown.text, "Couldn't open /tmp/<b>x</b>.ppm\n");
    EXPECT_EQ(shown.format, Qt::PlainText);
}

// No language is chosen in this test, so the expected Russian depends on the one in force for the
// test program.
TEST_F(QtPlatform, ErrorAlreadyOnStandardErrorIsShownInABox)
{
    CQtInterface ui;
    ShownBox shown;
    AcknowledgeNextBox(shown);
    ui.ShowLoggedError("Couldn't open parameter file /opt/pal.par");
    // In the window's language, Russian here.
    EXPECT_EQ(shown.text, QString::fromUtf8("Не удалось открыть файл параметров /opt/pal.par"));
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
}

TEST_F(QtPlatform, WaitCursorNestsAndIsRestored)
{
    CQtInterface ui;
    // A cursor left over from elsewhere would make the last check fail for a reason outside this
    // test.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor outer(ui);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CWaitCursor inner(ui);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // The inner cursor's end may take off only its own entry of Qt's cursor stack; clearing
        // the whole stack would give null here.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtNameFilters, FrameworkFiltersBecomeQtNameFilters)
{
    // Descriptions and patterns alternate between bars. Patterns repeated in a description's
    // brackets are replaced, while "(small)" stays because it holds none. Semicolons become
    // spaces, and the space before "*.*" is dropped. An empty description ends the list, so "All"
    // after "||" is left out, and a description without a pattern gives nothing.
    const struct {
        const char* filter;
        const char* nameFilters;
    } cases[] = {
        {"Product binary file(*.abs)|*.abs|Product binary file(*.*)| *.*|",
         "Product binary file (*.abs);;Product binary file (*.*)"},
        {"boot logo bmp(*.bmp)|*.bmp||", "boot logo bmp (*.bmp)"},
        {"block data(*.bin)|*.bin||", "block data (*.bin)"},
        {"default lang(*.txt)|*.txt", "default lang (*.txt)"},
        {"Default DB(*.df2)|*.df2|", "Default DB (*.df2)"},
        {"Pictures|*.bmp;*.dib||All|*.*||", "Pictures (*.bmp *.dib)"},
        {"Pictures (*.bmp, *.png)|*.bmp;*.png|", "Pictures (*.bmp *.png)"},
        {"Logo (small)|*.bmp|", "Logo (small) (*.bmp)"},
        {"dangling description", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtNameFilters(c.filter), c.nameFilters) << c.filter;
}

// GetOpenFileName waits for the dialog, so every ACTION has to end it with accept or reject.
class QtFileOpenDialog : public QtPlatform {
protected:
    // Opens the real file-open dialog with FILTER; ACTION sees it and closes it.
    std::optional<std::string> choose(const std::string& filter, std::function<void(QFileDialog&)> action)
    {
        OnNextModal([action = std::move(action)](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            if (dialog == nullptr) {
                // Closed before FAIL, which leaves the function at once; a window left open would
                // keep the call below waiting.
                modal.close();
                FAIL() << "not a file dialog";
            }
            action(*dialog);
        });
        return CQtFileOpenDialog().GetOpenFileName(filter, "");
    }
    TempDir dir;
};

TEST_F(QtFileOpenDialog, OffersTheTranslatedFiltersAndReturnsTheChosenPath)
{
    // The dialog takes existing files only, so the file has to be there before it is chosen.
    write_file_bytes(dir.file("fw.abs"), std::string("image"));
    QStringList offered;
    const std::optional<std::string> path =
        choose("Product binary file(*.abs)|*.abs|Product binary file(*.*)| *.*|", [&](QFileDialog& dialog) {
            offered = dialog.nameFilters();
            EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(dialog.parentWidget(), nullptr);
            dialog.selectFile(QString::fromStdString(dir.file("fw.abs").string()));
            // accept is protected in QFileDialog but public in QDialog. The cast makes the call
            // possible, and being virtual it still runs the file dialog's own handling of the
            // selected name.
            static_cast<QDialog&>(dialog).accept();
        });
    EXPECT_EQ(offered, QStringList({"Product binary file (*.abs)", "Product binary file (*.*)"}));
    EXPECT_EQ(path, dir.file("fw.abs").string());
}

TEST_F(QtFileOpenDialog, CancelReturnsNothing)
{
    // Cancelling gives no value at all, which callers can tell from an empty path.
    EXPECT_EQ(choose("boot logo bmp(*.bmp)|*.bmp||", [](QFileDialog& dialog) { dialog.reject(); }), std::nullopt);
}

}  // namespace
