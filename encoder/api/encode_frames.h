// Encoding of files with the source frames made in code, for the encoder's
// own tests and benchmarks of moving sequences (FrameSource is the
// encoder's internal frame callback; the rest of the program encodes
// pictures through encoder.h).
#pragma once

#include "encoder/api/encoder.h"
#include "encoder/sequence/sequence.h"

// As encode_files, with every frame taken from FRAMES (none is read from a
// file).
Status encode_files_on_frames(const EncodeFilesRequest& request, double bit_rate, const FrameSource& frames,
                              const EncoderDiagnostics& diagnostics = {});
