// The Qt forms of the platform layer: message boxes, the wait cursor and the
// file-open dialog with its translated filters.
#include <gtest/gtest.h>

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
#include "tests/support/qt/qt_test_application.h"
#include "tests/support/test_files.h"

namespace {

// Each test opens a real modal window and closes it from a handler. OnNextModal must register that
// handler before the call that opens the window, because the call returns only once the handler
// has closed it. What the handler saw goes out through captured references and is checked
// afterwards. The wait cursor test instead follows the application-wide override cursor through
// nested scopes, and the filter table checks QtNameFilters as plain string work without an
// application object.
class QtPlatform : public testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }
};

struct ShownBox {
    QString title;
    QString text;
    // The defaults differ from what the tests expect, so if no box was seen the format, icon and
    // button checks fail instead of passing by chance.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Notes what the next message box shows and presses its OK button.
void AcknowledgeNextBox(ShownBox& shown)
{
    OnNextModal([&shown](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        // The values are read before the click, which ends the box, and their order must match the
        // field order of ShownBox.
        shown = {box->windowTitle(), box->text(), box->textFormat(), box->icon(), box->standardButtons()};
        box->button(QMessageBox::Ok)->click();
    });
}

TEST_F(QtPlatform, MessageBoxIsAWarningCaptionedInsignioWithOneOkButton)
{
    CQtInterface ui;
    ShownBox shown;
    AcknowledgeNextBox(shown);
    ui.MessageBox("Update boot logo fail");
    EXPECT_EQ(shown.title, "Insignio");
    EXPECT_EQ(shown.text, "Update boot logo fail");
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    // The whole button set is compared, so a second button beside OK fails here.
    EXPECT_EQ(shown.buttons, QMessageBox::Ok);
}

TEST_F(QtPlatform, MessageTextIsShownAsPlainTextNeverAsMarkup)
{
    CQtInterface ui;
    ShownBox shown;
    AcknowledgeNextBox(shown);
    ui.MessageBox("Couldn't open /tmp/<b>x</b>.ppm\n");
    EXPECT_EQ(shown.text, "Couldn't open /tmp/<b>x</b>.ppm\n");
    // QMessageBox::text() gives back the string as it was set, whatever the format, so only this
    // check shows that the tags are not rendered.
    EXPECT_EQ(shown.format, Qt::PlainText);
}

TEST_F(QtPlatform, ErrorAlreadyOnStandardErrorIsShownInABox)
{
    CQtInterface ui;
    ShownBox shown;
    AcknowledgeNextBox(shown);
    ui.ShowLoggedError("Couldn't open parameter file /opt/pal.par");
    EXPECT_EQ(shown.text, "Couldn't open parameter file /opt/pal.par");
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
}

TEST_F(QtPlatform, WaitCursorNestsAndIsRestored)
{
    CQtInterface ui;
    // Override cursors form one stack for the whole application; one left over from an earlier
    // test would spoil the null check at the end.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor outer(ui);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CWaitCursor inner(ui);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // Leaving the inner scope must undo one level only. The pointer is asserted first because
        // the next line dereferences it.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtNameFilters, FrameworkFiltersBecomeQtNameFilters)
{
    // Descriptions and patterns alternate between bars. A pattern already in the description is
    // not repeated, semicolons become spaces, and an empty description ends the list, so
    // "Pictures|*.bmp;*.dib||All|*.*||" gives only "Pictures (*.bmp *.dib)". Other parentheses
    // stay, as in "Logo (small)", and a description without a pattern gives nothing.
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

class QtFileOpenDialog : public QtPlatform {
protected:
    // Opens the real file-open dialog with FILTER; ACTION sees it and closes it.
    std::optional<std::string> choose(const std::string& filter, std::function<void(QFileDialog&)> action)
    {
        OnNextModal([action = std::move(action)](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            if (dialog == nullptr) {
                // Closing the window lets GetOpenFileName return; FAIL then leaves the handler
                // before the null dialog is used.
                modal.close();
                FAIL() << "not a file dialog";
            }
            action(*dialog);
        });
        return CQtFileOpenDialog().GetOpenFileName(filter);
    }
    TempDir dir;
};

TEST_F(QtFileOpenDialog, OffersTheTranslatedFiltersAndReturnsTheChosenPath)
{
    // The dialog is in ExistingFile mode, so accepting a name needs a file that is really there.
    write_file_bytes(dir.file("fw.abs"), std::string("image"));
    QStringList offered;
    const std::optional<std::string> path =
        choose("Product binary file(*.abs)|*.abs|Product binary file(*.*)| *.*|", [&](QFileDialog& dialog) {
            offered = dialog.nameFilters();
            EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(dialog.parentWidget(), nullptr);
            dialog.selectFile(QString::fromStdString(dir.file("fw.abs").string()));
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog&>(dialog).accept();
        });
    EXPECT_EQ(offered, QStringList({"Product binary file (*.abs)", "Product binary file (*.*)"}));
    EXPECT_EQ(path, dir.file("fw.abs").string());
}

TEST_F(QtFileOpenDialog, CancelReturnsNothing)
{
    EXPECT_EQ(choose("boot logo bmp(*.bmp)|*.bmp||", [](QFileDialog& dialog) { dialog.reject(); }), std::nullopt);
}

}  // namespace
