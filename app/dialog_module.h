// Interactive mode through the dialog module. The window code and the toolkit
// live in a shared module that only this mode loads, so that the console
// modes (--help, batch update, convert-only) start without them.
#pragma once

class CLogoJob;

// The module's file name, looked for in the module folders, and its entry:
// runs the dialog for the job and returns the exit code.
inline constexpr const char* DIALOG_MODULE_FILE = "insignio-dialog.so";
inline constexpr const char* DIALOG_MODULE_ENTRY = "InsignioRunDialogMode";
using DialogModuleEntry = int (*)(const CLogoJob* job);

// Loads the dialog module from the first module folder that has it and runs
// the dialog for JOB. When no folder has it, or it cannot be loaded (a
// library of the toolkit missing), says so on standard error with the usage
// and returns 2, as when there is no display. So does a display that cannot
// be reached, found out before the module is loaded.
int RunDialogModule(const CLogoJob& job);
