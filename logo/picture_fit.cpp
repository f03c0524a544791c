/*
 * Resizes a picture to the PAL or NTSC logo frame by letterboxing, cropping or stretching.
 * Proportions are worked out in the frame's shown width, squareWidth, and then converted to its
 * stored width, because stored pixels need not be square.
 */
#include "logo/picture_fit.h"

#include <algorithm>
#include <cmath>

#include "media/resample.h"

namespace {

// Copies PICTURE into a black frame of WIDTH x HEIGHT at (LEFT, TOP).
RgbPicture OnBlack(const RgbPicture& picture, int width, int height, int left, int top)
{
    // The caller must choose an offset at which the picture fits wholly inside the frame, as rows
    // are copied unchecked. The width is set before RowBytes is used to size the buffer.
    RgbPicture frame;
    frame.width = width;
    frame.height = height;
    frame.rgb.assign(frame.RowBytes() * static_cast<size_t>(height), 0);
    for (int y = 0; y < picture.height; ++y)
        std::copy(picture.Row(y), picture.Row(y) + picture.RowBytes(),
                  frame.Row(top + y) + static_cast<size_t>(left) * RgbPicture::CHANNELS);
    return frame;
}

}  // namespace

std::optional<FitMode> ParseFitMode(const std::string& word)
{
    // None is left out, so the word "none" gives no mode, just like an unknown word.
    for (FitMode mode : {FitMode::Letterbox, FitMode::Crop, FitMode::Stretch})
        if (word == FitModeName(mode))
            return mode;
    return std::nullopt;
}

const char* FitModeName(FitMode mode)
{
    switch (mode) {
    case FitMode::Letterbox:
        return "letterbox";
    case FitMode::Crop:
        return "crop";
    case FitMode::Stretch:
        return "stretch";
    case FitMode::None:
        break;
    }
    return "none";
}

bool IsLogoSize(int width, int height)
{
    return width == PAL_LOGO_FRAME.width && (height == PAL_LOGO_FRAME.height || height == NTSC_LOGO_FRAME.height);
}

RgbPicture FitPicture(const RgbPicture& picture, const LogoFit& fit)
{
    const LogoFrame& frame = fit.ntsc ? NTSC_LOGO_FRAME : PAL_LOGO_FRAME;
    const double w = picture.width;
    const double h = picture.height;
    // Shown pixels become stored ones by this factor across.
    const double squeeze = static_cast<double>(frame.width) / frame.squareWidth;
    switch (fit.mode) {
    case FitMode::Letterbox: {
        // With a frame stored 720 x 576 and shown 768 wide, a 1920 x 1080 picture scales by 0.4 to
        // 720 x 432, leaving 72 black rows above and below. Width and height must not be zero,
        // being divisors.
        const double scale = std::min(frame.squareWidth / w, frame.height / h);
        // The lower bound keeps a very thin picture from rounding to nothing; the upper one keeps
        // the copy inside the frame.
        const int width = std::clamp(static_cast<int>(std::lround(w * scale * squeeze)), 1, frame.width);
        const int height = std::clamp(static_cast<int>(std::lround(h * scale)), 1, frame.height);
        return OnBlack(ResamplePicture(picture, width, height), frame.width, frame.height, (frame.width - width) / 2,
                       (frame.height - height) / 2);
    }
    case FitMode::Crop: {
        // The larger factor fills the frame and the excess is cut evenly from both sides. In the
        // same example it is 576 / 1080, which keeps the middle 1440 of 1920 columns.
        const double scale = std::max(frame.squareWidth / w, frame.height / h);
        const double keptWidth = std::min(w, frame.squareWidth / scale);
        const double keptHeight = std::min(h, frame.height / scale);
        return ResampleWindow(picture, {(w - keptWidth) / 2, (h - keptHeight) / 2, keptWidth, keptHeight}, frame.width,
                              frame.height);
    }
    case FitMode::Stretch:
    // None shares the plain resize, so a caller wanting the picture untouched must not call this,
    // as ReadLogoPicture takes care of.
    case FitMode::None:
        break;
    }
    return ResamplePicture(picture, frame.width, frame.height);
}
