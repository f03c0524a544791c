// The application object: reads the command line and runs one of the three
// modes (convert-only, batch update, interactive).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "logo/logo_job.h"
#include "platform/message_box.h"

// Interactive mode: shows the dialog window for the job the command line
// began and returns the exit code once the window is closed.
using DialogMode = std::function<int(const CLogoJob& job)>;

class CLogoApp {
public:
    // COMMAND_LINE is the whole command line as one string, the program's path
    // first. Console lines go to OUT; message boxes and the usage after a
    // mistake go to ERR. RUN_ENCODER stands in for the encoder's entry when
    // given (tests); empty, bitmap logos are encoded by run_encoder.
    // SHOW_DIALOG is the interactive mode (without one, no window can be shown).
    CLogoApp(std::string commandLine, std::ostream& out, std::ostream& err, EncoderEntry runEncoder = {},
             DialogMode showDialog = {});

    // Runs the mode the command line asks for and returns the process's exit
    // code:
    //   0  the update ran to its end, every bitmap was converted, or --help
    //   1  the update stopped on a failure, a bitmap was not converted, or
    //      the encoder failed
    //   2  no image named, and no dialog window to show (no display)
    // After the dialog window it returns what the dialog mode returned.
    int InitInstance();

private:
    int ConvertOnly(CLogoJob& job);
    int ConvertBitmap(CLogoJob& job, std::string& name, const char* convertFailMessage);
    int RunBatch(CLogoJob& job);
    int ShowDialog(CLogoJob& job);

    std::string m_strCommandLine;
    std::ostream& m_out;
    std::ostream& m_err;
    CConsoleInterface m_console;
    EncoderEntry m_runEncoder;
    DialogMode m_showDialog;
};

// What the program accepts on its command line, with the exit codes and where
// relative names are looked up.
std::string UsageText();
