/*
 * Decodes a stream and compares its frames by index with the encoder's reconstructions, using
 * expectations that let the comparison continue after a failure.
 */
#include "tests/support/decode_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

double expect_decodes_to_reconstructions(const std::filesystem::path& stream, const PictureLayout& layout,
                                         const std::vector<PlanarFrame>& reconstructions, double min_psnr)
{
    const DecodeResult decoded = decode_with_ffmpeg(stream, layout);
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.frames.size(), reconstructions.size());
    double lowest = std::numeric_limits<double>::infinity();
    // A wrong frame count does not stop the check, so the loop ends at the shorter list; with no
    // frames the result stays infinity.
    for (size_t k = 0; k < decoded.frames.size() && k < reconstructions.size(); ++k) {
        const double psnr = frame_psnr(decoded.frames[k], reconstructions[k]);
        EXPECT_GE(psnr, min_psnr) << "frame " << k << " in display order";
        lowest = std::min(lowest, psnr);
    }
    return lowest;
}
