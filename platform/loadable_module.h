// Parts of the program kept in their own shared module, loaded only by the
// mode that needs them (the dialog window and the toolkit it brings).
#pragma once

#include <string>

#include "platform/result.h"

// Loads the shared module at PATH, binding every symbol it needs at once so
// that a missing library or symbol is reported here and not in the middle of
// the work, and returns the address of its function named ENTRY. The module
// stays loaded until the process ends: the libraries it brings register exit
// handlers that must find their code there.
Result<void*> LoadModuleEntry(const std::string& path, const std::string& entry);
