// The program's version line, shown in the About box and by --version.
#pragma once

inline constexpr const char* VERSION_LINE = "Insignio version 061010 RUS";
