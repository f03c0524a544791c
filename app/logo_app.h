// The application object: reads the command line and runs one of the three
// modes (convert-only, batch update, interactive).
#pragma once

#include <ostream>
#include <string>

#include "logo/logo_job.h"
#include "platform/message_box.h"

class CLogoApp {
public:
    // COMMAND_LINE is the whole command line as one string, the program's path
    // first. Console lines go to OUT; message boxes and the usage after a
    // mistake go to ERR. ENCODE_LOGO is the encoding driver for bitmap logos.
    CLogoApp(std::string commandLine, std::ostream& out, std::ostream& err, LogoEncoder encodeLogo = {});

    // Runs the mode the command line asks for and returns the process's exit
    // code:
    //   0  the update ran to its end, every bitmap was converted, or --help
    //   1  the update stopped on a failure, or a bitmap was not converted
    //   2  no image named, and no dialog window to show
    int InitInstance();

private:
    int ConvertOnly(CLogoJob& job);
    int RunBatch(CLogoJob& job);
    int ShowDialog();

    std::string m_strCommandLine;
    std::ostream& m_out;
    std::ostream& m_err;
    CConsoleInterface m_console;
    LogoEncoder m_encodeLogo;
};

// What the program accepts on its command line, with the exit codes and where
// relative names are looked up.
std::string UsageText();
