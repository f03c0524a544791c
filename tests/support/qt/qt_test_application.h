// Running Qt widgets in tests: the program's own application object, on the
// offscreen platform unless QT_QPA_PLATFORM chooses another, and a way to act
// on modal dialogs and popup menus from inside their event loops.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/qt/qt_translations.h"

class QWidget;

// Creates the application object on the first call, speaking Russian and
// keeping its settings in a temporary XDG_CONFIG_HOME; it lives until all
// tests of the program have run. Every call forgets the dialog's settings.
void EnsureQtApplication();

// Runs ACTION on the next modal dialog or popup menu that opens above the
// ones open now, from inside its event loop; ACTION must close it. A test
// fails when none opens within a few seconds.
void OnNextModal(std::function<void(QWidget& modal)> action);

// Fails the test when MODAL is still open after an action that should have
// closed it, and closes it, so that the test goes on instead of waiting.
void ExpectClosed(QWidget& modal);

// Drops the actions of OnNextModal that have not run yet, so that they cannot
// act in a later test, and returns how many there were.
int CancelModalActions();

// Saves a picture of WIDGET as a PNG file named NAME in the build folder's
// "screenshots" folder and returns its path.
std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name);

// The window speaks LANGUAGE for the life of the object, Russian again after
// (after EnsureQtApplication).
class ScopedInterfaceLanguage {
public:
    explicit ScopedInterfaceLanguage(InterfaceLanguage language);
    ~ScopedInterfaceLanguage();
    ScopedInterfaceLanguage(const ScopedInterfaceLanguage&) = delete;
    ScopedInterfaceLanguage& operator=(const ScopedInterfaceLanguage&) = delete;
};
