// The encoder's input files: the parameter file, the quantiser matrix files
// and the source pictures.
#pragma once

#include <string>

#include "platform/file_io.h"

// NAME opened for reading; a file that cannot be opened stops the encoder with
// FAILURE_TEXT. Only a regular file is read: a pipe, a folder or a device
// stops it at once with FAILURE_TEXT's line and ": not a regular file" (a
// pipe would block it until a writer came, a device could be read without end).
StdioFile open_encoder_input(const std::string& name, const std::string& failure_text);
