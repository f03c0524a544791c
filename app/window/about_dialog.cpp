#include "app/window/about_dialog.h"

#include "app/version.h"
#include "app/window/dialog_template.h"
#include "app/window/program_icon.h"

namespace {

// Positions and sizes are in dialog units. The icon's 20 x 20 goes unused, as ControlRect gives
// icons a fixed pixel size.
constexpr ControlTemplate ABOUT_CONTROLS[] = {
    {IDC_STATIC, ControlKind::Icon, "", 11, 17, 20, 20},
    {IDC_STATIC, ControlKind::Label, VERSION_LINE, 40, 10, 119, 8},
    {IDC_STATIC, ControlKind::Label, "Made and translated by the Insignio developers", 40, 25, 186, 8},
    {IDOK, ControlKind::DefaultButton, "OK", 165, 39, 50, 14},
};

constexpr DialogTemplate ABOUT_TEMPLATE = {221, 58, 9, "Insignio RUS", ABOUT_CONTROLS, "CAboutDlg"};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    CreateFromTemplate(*this, ABOUT_TEMPLATE, LoadProgramIcon());
}

int CAboutDlg::DoModal()
{
    return exec();
}
