// The dialog window started from the command line, as `insignio FILE` (the
// desktop entry's form) and with options: the files named are in their
// fields with full paths, taken as when chosen with the browse buttons (the
// image's version read, a picture of another size asking for its fit).
// Screenshots go to the build folder's "screenshots" folder.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "app/logo_app.h"
#include "app/window/logo_dialog.h"
#include "media/png_file.h"
#include "tests/support/event_interface.h"
#include "tests/support/firmware_files.h"
#include "tests/support/qt/qt_test_application.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

void write_png(const fs::path& path, int width, int height)
{
    RgbPicture picture;
    picture.Resize(width, height);
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = static_cast<uint8_t>(i * 7 / 3);
    ASSERT_TRUE(WritePng(path.string(), picture).Ok());
}

// What the open dialog showed and held.
struct Shown {
    QString image, boot, version;
    std::string imagePath, bootPath, fit;
};

class OpenFromCommandLine : public testing::Test {
protected:
    OpenFromCommandLine() : old_dir(fs::current_path())
    {
        EnsureQtApplication();
        fs::current_path(dir.path());
        write_file_bytes(dir.file("fw 1.abs"), make_image(standard_chunks(), "V2.0"));
        write_png(dir.file("лого.png"), 720, 576);
        write_png(dir.file("wide.png"), 1280, 720);
    }
    ~OpenFromCommandLine() override
    {
        fs::current_path(old_dir);
        EXPECT_EQ(CancelModalActions(), 0) << "a modal action never ran";
    }

    // Runs `insignio WORDS` with the dialog window shown modally; FIT_ANSWER
    // is the button clicked in the fit box that must open first, when given.
    // The open dialog's fields are noted, a screenshot named SCREENSHOT is
    // taken, and the dialog is closed.
    Shown run(const std::vector<std::string>& words, const std::string& screenshot,
              std::optional<const char*> fit_answer = std::nullopt)
    {
        std::vector<std::string> arguments{"/opt/insignio/insignio"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        Shown shown;
        const auto on_dialog = [&shown, screenshot](QWidget& modal) {
            auto& dialog = dynamic_cast<CLogoDlg&>(modal);
            const auto text = [&dialog](int id) {
                QWidget* control = dialog.GetDlgItem(id);
                if (auto* field = qobject_cast<QLineEdit*>(control))
                    return field->text();
                return qobject_cast<QLabel*>(control)->text();
            };
            shown = {text(IDC_IMAGE_NAME), text(IDC_BOOT_NAME), text(IDC_VERSION),
                     dialog.Job().m_strImagePath, dialog.Job().m_strBootPath, dialog.Job().m_strFit};
            SaveScreenshot(dialog, screenshot);
            // Closed without the question a chosen logo would bring.
            dialog.done(QDialog::Rejected);
        };
        if (fit_answer) {
            OnNextModal([answer = *fit_answer, on_dialog](QWidget& modal) {
                auto* box = qobject_cast<QMessageBox*>(&modal);
                ASSERT_NE(box, nullptr);
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == QString::fromUtf8(answer)) {
                        OnNextModal(on_dialog);
                        button->click();
                        return;
                    }
                }
                ADD_FAILURE() << "no button " << answer;
                box->reject();
            });
        } else {
            OnNextModal(on_dialog);
        }
        CLogoApp app(arguments, out, err, {}, [this](const CLogoJob& job) {
            CLogoDlg dialog(job, ui, files);
            dialog.DoModal();
            return 0;
        });
        EXPECT_EQ(app.InitInstance(), 0);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(ui.events, std::vector<std::string>{});
        return shown;
    }

    std::string full(const std::string& name) const { return fs::canonical(dir.path()).string() + "/" + name; }

    TempDir dir;
    fs::path old_dir;
    std::ostringstream out;
    std::ostringstream err;
    EventInterface ui;
    ScriptedFileDialog files;
};

TEST_F(OpenFromCommandLine, ImageFillsTheImageFieldAndShowsItsVersion)
{
    const Shown shown = run({"fw 1.abs"}, "logo_dialog_opened_image");
    EXPECT_EQ(shown.image.toStdString(), full("fw 1.abs"));
    EXPECT_EQ(shown.imagePath, full("fw 1.abs"));
    EXPECT_EQ(shown.version, "V2.0");
    EXPECT_EQ(shown.boot, "");
}

TEST_F(OpenFromCommandLine, PictureOfALogosSizeFillsTheBootLogoField)
{
    const Shown shown = run({full("лого.png")}, "logo_dialog_opened_picture");
    EXPECT_EQ(shown.boot.toStdString(), full("лого.png"));
    EXPECT_EQ(shown.bootPath, full("лого.png"));
    EXPECT_EQ(shown.image, "");
    EXPECT_EQ(shown.fit, "");
}

TEST_F(OpenFromCommandLine, PictureOfAnotherSizeAsksForItsFitAsBrowsingDoes)
{
    const Shown fitted = run({"wide.png"}, "logo_dialog_opened_wide_picture", "Вписать");
    EXPECT_EQ(fitted.boot.toStdString(), full("wide.png"));
    EXPECT_EQ(fitted.bootPath, full("wide.png"));
    EXPECT_EQ(fitted.fit, "letterbox");

    const Shown refused = run({"wide.png"}, "logo_dialog_refused_picture", "Отмена");
    EXPECT_EQ(refused.boot, "");
    EXPECT_EQ(refused.bootPath, "");
    EXPECT_EQ(refused.fit, "");
}

// Files named with options are used by the update too, not only shown.
TEST_F(OpenFromCommandLine, OptionsFillPathsAsWell)
{
    const Shown shown = run({"-t", "лого.png", "-db", "chan.df2"}, "logo_dialog_opened_with_options");
    EXPECT_EQ(shown.boot.toStdString(), full("лого.png"));
    EXPECT_EQ(shown.bootPath, full("лого.png"));
}

}  // namespace
