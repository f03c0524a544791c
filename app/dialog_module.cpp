#include "app/dialog_module.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/logo_app.h"
#include "platform/display.h"
#include "platform/install_layout.h"
#include "platform/loadable_module.h"

namespace {

// Exit code of a dialog that cannot be shown, as without a display.
constexpr int NO_DIALOG_EXIT_CODE = 2;

bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

int NoDialog(const std::string& reason)
{
    std::cerr << "insignio: the dialog window cannot be opened: " << reason << "\n\n" << UsageText() << std::flush;
    return NO_DIALOG_EXIT_CODE;
}

}  // namespace

int RunDialogModule(const CLogoJob& job)
{
    // Before the toolkit is loaded: it aborts the program when its display
    // does not answer.
    if (const Status display = CheckDisplayReachable(); !display)
        return NoDialog(display.Error().Describe());
    std::string lookedAt;
    for (const std::string& folder : ModuleFolders()) {
        const std::string path = folder + DIALOG_MODULE_FILE;
        if (!Exists(path)) {
            lookedAt += (lookedAt.empty() ? "" : " nor ") + path;
            continue;
        }
        const Result<void*> entry = LoadModuleEntry(path, DIALOG_MODULE_ENTRY);
        if (!entry)
            return NoDialog(entry.Error().Describe());
        return reinterpret_cast<DialogModuleEntry>(*entry)(&job);
    }
    return NoDialog("its module is not installed (neither " + lookedAt + " exists)");
}
