// The application object: reads the command line and runs one of the three
// modes (convert-only, batch update, interactive).
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "logo/logo_job.h"
#include "platform/message_box.h"

// Interactive mode: shows the dialog window for the job the command line
// began and returns the exit code once the window is closed.
using DialogMode = std::function<int(const CLogoJob& job)>;

class CLogoApp {
public:
    // ARGUMENTS are the program's arguments, each one word as the shell passed
    // it, the program's path first. Console lines, the usage asked for and the
    // version go to OUT; message boxes and usage errors go to ERR. ENCODE_ATTEMPT stands in for the encoder when
    // given (tests); empty, pictures are encoded by an encoder session.
    // SHOW_DIALOG is the interactive mode (without one, no window can be shown).
    CLogoApp(std::vector<std::string> arguments, std::ostream& out, std::ostream& err, LogoAttemptEntry encodeAttempt = {},
             DialogMode showDialog = {});

    // Runs the mode the command line asks for and returns the process's exit
    // code:
    //   0  the update of every image ran to its end, every picture was
    //      converted, or the usage or the version was asked for
    //   1  the update of an image stopped on a failure, a picture was not
    //      converted, or the encoder failed
    //   2  a usage error (nothing was read or written), or no image named
    //      and no dialog window to show (no display)
    // After the dialog window it returns what the dialog mode returned.
    int InitInstance();

private:
    int UsageError(const std::string& error);
    int PrintedText();
    int ConvertOnly(CLogoJob& job, const std::vector<std::string>& pictures, uint32_t streamRoom);
    // What became of one picture of the convert-only mode; a failure of the
    // encoder ends the mode.
    enum class Conversion { Converted, NotConverted, EncoderFailed };
    Conversion ConvertBitmap(CLogoJob& job, const std::string& name, uint32_t streamRoom,
                             const char* convertFailMessage);
    int RunBatch(CLogoJob& job);
    int RunBatchOnEach(CLogoJob& job, const std::vector<std::string>& imagePaths);
    int ShowDialog(CLogoJob& job, DialogFile dialogFile);

    std::vector<std::string> m_arguments;
    std::ostream& m_out;
    std::ostream& m_err;
    CConsoleInterface m_console;
    LogoAttemptEntry m_encodeAttempt;
    DialogMode m_showDialog;
};
