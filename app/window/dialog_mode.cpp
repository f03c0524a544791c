#include "app/window/dialog_mode.h"

#include "app/window/logo_dialog.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_file_open_dialog.h"
#include "platform/qt/qt_interface.h"

int RunDialogMode(const CLogoJob& job)
{
    CQtApplication application;
    CQtInterface ui;
    CQtFileOpenDialog fileDialog;
    CLogoDlg dialog(job, ui, fileDialog);
    dialog.DoModal();
    return 0;
}
