/*
 * Runs the main dialog to its end inside the module, behind an entry with C linkage.
 */
#include "app/window/dialog_mode.h"

#include <type_traits>

#include "app/dialog_module.h"
#include "app/window/logo_dialog.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_file_open_dialog.h"
#include "platform/qt/qt_interface.h"

static_assert(std::is_same_v<decltype(&InsignioRunDialogMode), DialogModuleEntry>,
              "the module's entry must have the type the program calls it with");

int RunDialogMode(const CLogoJob& job)
{
    // Qt needs its application object before any widget; declared first, it is also destroyed
    // last.
    CQtApplication application;
    CQtInterface ui;
    CQtFileOpenDialog fileDialog;
    CLogoDlg dialog(job, ui, fileDialog);
    dialog.DoModal();
    return 0;
}

// C linkage keeps the name unmangled, so a lookup by DIALOG_MODULE_ENTRY finds it.
extern "C" int InsignioRunDialogMode(const CLogoJob* job)
{
    return RunDialogMode(*job);
}
