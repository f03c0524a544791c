#include "app/logo_app.h"

#include <utility>

#include "app/command_line.h"
#include "encoder/encoder_state.h"
#include "image/firmware_image.h"
#include "platform/display.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

// The chunk room that convert-only mode encodes for: at most 30,592 bytes of stream.
constexpr int32_t CONVERT_ONLY_ROOM = 0x7800;

// "ГОТОВО!!" in Windows-1251, the bytes the console line of convert-only mode ends with.
constexpr const char* DONE_CP1251 = "\xC3\xCE\xD2\xCE\xC2\xCE!!";

bool AsksForHelp(const std::string& commandLine)
{
    const std::vector<std::string> words = CommandLineWords(commandLine);
    return words.size() == 2 && ToLowerAscii(words[1]) == "--help";
}

}  // namespace

CLogoApp::CLogoApp(std::string commandLine, std::ostream& out, std::ostream& err, EncoderEntry runEncoder,
                   DialogMode showDialog)
    : m_strCommandLine(std::move(commandLine)),
      m_out(out),
      m_err(err),
      m_console(err),
      m_runEncoder(std::move(runEncoder)),
      m_showDialog(std::move(showDialog))
{
}

int CLogoApp::InitInstance()
{
    if (AsksForHelp(m_strCommandLine)) {
        m_out << UsageText() << std::flush;
        return 0;
    }
    CLogoJob job(m_console);
    if (m_runEncoder)
        job.m_runEncoder = m_runEncoder;
    job.m_bBatch = 1;
    ReadCommandLine(m_strCommandLine, job);
    if (job.m_bConvertOnly)
        return ConvertOnly(job);
    if (!job.m_strImageName.empty())
        return RunBatch(job);
    return ShowDialog(job);
}

// Encodes each named bitmap into a .m2v stream beside it, for a chunk room of
// 0x7800. A bitmap that is not converted is reported and the next one is
// still tried; a fatal error of the encoder ends the mode at once, its text
// already on standard error.
int CLogoApp::ConvertOnly(CLogoJob& job)
{
    const std::pair<std::string*, const char*> logos[] = {
        {&job.m_strBootName, MSG_CONVERT_BOOT_LOGO_FAIL},
        {&job.m_strMenuName, MSG_CONVERT_MENU_LOGO_FAIL},
        {&job.m_strRadioName, MSG_CONVERT_RADIO_LOGO_FAIL},
    };
    int exitCode = 0;
    try {
        for (const auto& [name, convertFailMessage] : logos) {
            if (!name->empty() && !ConvertBitmap(job, *name, convertFailMessage))
                exitCode = 1;
        }
    } catch (const EncoderFatal&) {
        return 1;
    }
    return exitCode;
}

// Returns 1 when NAME was encoded into its .m2v stream. A relative NAME is
// taken from the program folder, and the field keeps the full path.
int CLogoApp::ConvertBitmap(CLogoJob& job, std::string& name, const char* convertFailMessage)
{
    if (!EndsWithNoCase(name, "bmp")) {
        m_out << name << " not bmp file\n" << std::flush;
        return 0;
    }
    std::string output = name.substr(0, name.size() - 3) + "m2v";
    if (!IsAbsolutePath(name)) {
        const std::string folder = GetProgramFolder();
        output = folder + output;
        name = folder + name;
    }
    if (!job.EncodeLogo(name, output, CONVERT_ONLY_ROOM)) {
        m_console.MessageBox(convertFailMessage);
        return 0;
    }
    m_out << "convert" << name << DONE_CP1251 << '\n' << std::flush;
    return 1;
}

int CLogoApp::RunBatch(CLogoJob& job)
{
    ResolvePaths(job);
    if (const auto version = ReadVersionText(job.m_strImagePath)) {
        job.m_strImageVersion = *version;
        job.m_strVersion = *version;
    }
    return job.OnButtonUpdate() ? 0 : 1;
}

// Without a display the toolkit would abort the program, so the user learns
// how to use the command line instead.
int CLogoApp::ShowDialog(CLogoJob& job)
{
    if (!m_showDialog || !HasDisplay()) {
        m_err << "insignio: no firmware image named, and no display to open the dialog window on\n"
                 "(DISPLAY and WAYLAND_DISPLAY are not set).\n\n"
              << UsageText() << std::flush;
        return 2;
    }
    job.m_bBatch = 0;
    return m_showDialog(job);
}

std::string UsageText()
{
    return "Usage:\n"
           "  insignio IMAGE [-t BOOT] [-m MENU] [-r RADIO] [-b BLOCK] [-d LANG] [-db DB]\n"
           "      update the firmware image IMAGE (a name ending in bin or abs) and exit\n"
           "  insignio -c BITMAP...\n"
           "      encode 24-bit bitmaps into .m2v streams beside them and exit\n"
           "  insignio\n"
           "      open the dialog window\n"
           "  insignio --help\n"
           "      show this text\n"
           "\n"
           "Options of an update (each takes the next word):\n"
           "  -t   boot logo: a 720 x 576 or 720 x 480 bitmap, or a ready .m2v stream\n"
           "  -m   menu logo, likewise\n"
           "  -r   radio logo, likewise\n"
           "  -b   block data file (.bin)\n"
           "  -d   default language file (.txt)\n"
           "  -db  default channel database file (.df2)\n"
           "\n"
           "Words are separated by spaces only; options may be written in any letter case.\n"
           "Relative file names are taken from the program's folder, not from the\n"
           "working directory.\n"
           "\n"
           "Exit codes:\n"
           "  0  the update ran to its end (warnings about absent logo chunks included),\n"
           "     or every bitmap was converted\n"
           "  1  the update stopped on a failure, a bitmap was not converted, or the\n"
           "     encoder failed\n"
           "  2  no image named and no dialog window to show\n";
}
