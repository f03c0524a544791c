#include <iostream>

#include "app/logo_app.h"
#include "app/window/dialog_mode.h"
#include "platform/process.h"

int main(int argc, char** argv)
{
    CLogoApp app(CommandLineArguments(argc, argv), std::cout, std::cerr, {}, RunDialogMode);
    return EndProcess(app.InitInstance());
}
