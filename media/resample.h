// High-quality resampling of RGB pictures: separable Lanczos-3 on the 8-bit
// sRGB values as stored (not in linear light), with the filter widened by
// the reduction ratio when reducing, so that it averages every source pixel
// it covers instead of skipping some. A source more than 32 times the output
// along an axis is first averaged over blocks of whole pixels along it, so
// that the filter's memory and time depend on the output's size, not on how
// long and thin the source is.
#pragma once

#include "media/picture.h"

// The part of a source picture that is resampled, in source pixels; it may
// start and end between pixels.
struct SourceWindow {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// WINDOW of SOURCE resampled to WIDTH x HEIGHT pixels. Pixels outside the
// source that the filter reaches repeat its edge. WIDTH and HEIGHT must be at
// least 1, and the window inside the picture.
RgbPicture ResampleWindow(const RgbPicture& source, const SourceWindow& window, int width, int height);

// The whole of SOURCE resampled to WIDTH x HEIGHT pixels.
RgbPicture ResamplePicture(const RgbPicture& source, int width, int height);
