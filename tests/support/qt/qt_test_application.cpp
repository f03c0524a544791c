/*
 * Keeps a Qt application alive across tests and lets a test act on a modal window whose event loop
 * blocks the caller. A test calls EnsureQtApplication, then OnNextModal, and only then opens the
 * dialog or menu. The waiting action lives in a timer owned by the application object, which polls
 * until a new modal is on top; CancelModalActions finds leftover timers by their object name.
 */
#include "tests/support/qt/qt_test_application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>
#include <memory>

#include <QApplication>
#include <QPixmap>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/qt/qt_application.h"
#include "platform/qt/qt_translations.h"

namespace {

constexpr const char* MODAL_ACTION = "insignio-modal-action";
constexpr int POLL_INTERVAL_MS = 5;
constexpr int POLLS_BEFORE_GIVING_UP = 1000;

QWidget* TopModal()
{
    // Popups are asked for first because a menu opened from a modal dialog lies above it.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::activeModalWidget();
}

// Owns the application object; GoogleTest ends it after the last test, while
// the program still runs, so that it frees everything it holds.
class QtApplicationEnvironment : public testing::Environment {
public:
    void Start()
    {
        if (!application_) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            // Settings go to a folder of the test program's own, never the
            // user's; Qt reads the variable once, at its first settings.
            const std::filesystem::path temporary = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
            std::string folder = (temporary / "insignio-settings-XXXXXX").string();
            // mkdtemp replaces the X's in the string itself, so folder then holds the real path.
            if (::mkdtemp(folder.data()) != nullptr) {
                config_ = folder;
                setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            }
            application_ = std::make_unique<CQtApplication>();
            // The window's original language, whatever the machine's locale;
            // tests of the English window switch to it and back.
            UseInterfaceLanguage(InterfaceLanguage::Russian);
        }
    }
    void TearDown() override
    {
        application_.reset();
        if (!config_.empty())
            std::filesystem::remove_all(config_);
    }

private:
    std::filesystem::path config_;
    std::unique_ptr<CQtApplication> application_;
};

}  // namespace

void EnsureQtApplication()
{
    // GoogleTest takes ownership of the environment.
    static QtApplicationEnvironment* const environment = [] {
        auto* created = new QtApplicationEnvironment();
        testing::AddGlobalTestEnvironment(created);
        return created;
    }();
    // Called directly because GoogleTest runs SetUp before the first test, too early for an
    // environment registered from inside one.
    environment->Start();
    // Each test starts with nothing remembered.
    QSettings settings("insignio", "insignio");
    settings.clear();
    settings.sync();
}

void OnNextModal(std::function<void(QWidget& modal)> action)
{
    // The window on top now does not count, so an action may itself wait for a second dialog
    // opened above its own.
    QWidget* const below = TopModal();
    auto* timer = new QTimer(qApp);
    timer->setObjectName(MODAL_ACTION);
    // The handler's captures are const, so it counts through a pointer; 1000 polls of 5 ms give up
    // after about 5 seconds.
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, below, polls, action = std::move(action)] {
        QWidget* modal = TopModal();
        if (modal != nullptr && modal != below && modal->isVisible()) {
            // Stopped before the action runs, since a nested event loop in it would fire the timer
            // again. Deletion is deferred because the timer's own signal is still running this
            // handler.
            timer->stop();
            timer->deleteLater();
            action(*modal);
        } else if (++*polls == POLLS_BEFORE_GIVING_UP) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog or menu opened";
        }
    });
    timer->start(POLL_INTERVAL_MS);
}

void ExpectClosed(QWidget& modal)
{
    if (modal.isVisible()) {
        ADD_FAILURE() << "still open";
        modal.close();
    }
}

int CancelModalActions()
{
    int pending = 0;
    for (QTimer* timer : qApp->findChildren<QTimer*>(MODAL_ACTION, Qt::FindDirectChildrenOnly)) {
        // A timer that has fired may still await its deferred deletion; it is deleted here but not
        // counted. An action must not call this function, as its own timer would be deleted under
        // it.
        if (timer->isActive()) {
            timer->stop();
            ++pending;
        }
        delete timer;
    }
    return pending;
}

std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(INSIGNIO_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (name + ".png");
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(file.string()), "PNG")) << file;
    return file;
}

ScopedInterfaceLanguage::ScopedInterfaceLanguage(InterfaceLanguage language)
{
    EXPECT_TRUE(UseInterfaceLanguage(language)) << "the translation files are not in the build's translations folder";
}

ScopedInterfaceLanguage::~ScopedInterfaceLanguage()
{
    // Sets Russian, not the language before, so the end of an inner object also ends an outer
    // one's choice.
    UseInterfaceLanguage(InterfaceLanguage::Russian);
}
