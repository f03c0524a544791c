// Interactive mode: the dialog window.
#pragma once

class CLogoJob;

// Opens the main dialog for the job the command line began (its fields are
// taken over) and returns when the user closes it. The exit code is 0.
int RunDialogMode(const CLogoJob& job);

// The entry of the dialog module (insignio-dialog.so) that the program loads
// for interactive mode: RunDialogMode for *JOB.
extern "C" int InsignioRunDialogMode(const CLogoJob* job);
