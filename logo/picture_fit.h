// Fitting a picture of any size into a logo. A logo is stored 720 pixels
// wide and shown on a 4:3 screen, so its frame is 768 x 576 (PAL) or
// 640 x 480 (NTSC) square pixels squeezed to 720 wide; the picture is taken
// to have square pixels.
#pragma once

#include <optional>
#include <string>

#include "media/picture.h"

enum class FitMode {
    None,       // other sizes are refused
    Letterbox,  // the whole picture inside the frame, black bars on two sides
    Crop,       // the frame filled, the overflow cut equally on both sides
    Stretch,    // the frame filled, the picture's aspect ignored
};

// "letterbox", "crop" or "stretch"; nothing for any other word.
std::optional<FitMode> ParseFitMode(const std::string& word);
const char* FitModeName(FitMode mode);

// How the logos of one job are fitted.
struct LogoFit {
    FitMode mode = FitMode::None;
    // Aim at 720 x 480 instead of 720 x 576.
    bool ntsc = false;
};

struct LogoFrame {
    int width;        // stored
    int height;
    int squareWidth;  // shown, in square pixels
};
// The stored and shown sizes of the two logo kinds.
inline constexpr LogoFrame PAL_LOGO_FRAME{720, 576, 768};
inline constexpr LogoFrame NTSC_LOGO_FRAME{720, 480, 640};

// True for the two sizes a logo is stored in, which are used as they are.
bool IsLogoSize(int width, int height);

// The picture fitted into the frame FIT aims at, resampled with Lanczos-3.
// FIT.mode must not be None.
RgbPicture FitPicture(const RgbPicture& picture, const LogoFit& fit);
