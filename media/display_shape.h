// Logos are stored 720 samples wide but a receiver shows them on a 4:3
// screen: pictures for people to look at are brought to that shape, e.g.
// 720 x 576 shown as 768 x 576 and 720 x 480 as 640 x 480.
#pragma once

#include "media/picture.h"

// The width a 4:3 screen gives a picture of HEIGHT lines: 4/3 of it, rounded.
int DisplayWidthOf(int height);

// PICTURE resampled horizontally to WIDTH columns (lines unchanged) with a
// three-lobed Lanczos filter, the edge columns repeated outwards.
RgbPicture ResampleWidth(const RgbPicture& picture, int width);

// PICTURE at the shape a 4:3 screen shows it.
RgbPicture ToDisplayAspect(const RgbPicture& picture);
