// One check for every stream a test makes: the independent decoder reads it
// without complaint and gives back, in display order, the encoder's own
// reconstruction of each frame.
#pragma once

#include <filesystem>
#include <vector>

#include "tests/support/stream_check.h"

// Decodes STREAM with ffmpeg -xerror and expects no error, exactly one
// decoded frame per reconstruction, and decoded frame k within MIN_PSNR dB of
// RECONSTRUCTIONS[k] (frames in display order). Returns the lowest PSNR of
// all frames, infinity when every frame is identical.
double expect_decodes_to_reconstructions(const std::filesystem::path& stream, const PictureLayout& layout,
                                         const std::vector<PlanarFrame>& reconstructions, double min_psnr);
