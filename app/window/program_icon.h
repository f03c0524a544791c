// The program's icon (icon resource 128): a satellite dish on a blue tile.
#pragma once

#include <QIcon>

// The icon drawn at the usual sizes from 16 to 64 pixels.
QIcon LoadProgramIcon();
