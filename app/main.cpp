/*
 * Runs the application object on the process's arguments and standard streams, with the dialog
 * module as interactive mode.
 */
#include <iostream>

#include "app/dialog_module.h"
#include "app/logo_app.h"
#include "platform/process.h"

int main(int argc, char** argv)
{
    CLogoApp app(CommandLineArguments(argc, argv), std::cout, std::cerr, {}, RunDialogModule);
    return EndProcess(app.InitInstance());
}
