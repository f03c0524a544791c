// Turns a picture file (a Windows bitmap of any common kind, or another
// format the media readers take) into the RGB picture the logo encoding
// uses. Nothing is printed: what the user is told about the reading comes
// back as lines for the application to show.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logo/picture_fit.h"
#include "media/bmp_file.h"
#include "media/picture.h"
#include "platform/large_buffer.h"
#include "platform/result.h"

// A logo's file as it was read once: its bytes, or why it could not be read.
// Whatever is made of it (a preview, then the update's stream) is made of
// these same bytes, however the file changes afterwards.
struct LogoFileContent {
    std::string path;
    Result<LargeVector<uint8_t>> bytes;
};
using SharedLogoFile = std::shared_ptr<const LogoFileContent>;

// The file at PATH read whole, or the reason it cannot be.
SharedLogoFile ReadLogoFile(const std::string& path);

// What reading a logo picture found out, for the user, whether or not the
// picture could be used.
struct LogoPictureReport {
    // Known as soon as the header tells it (also when the picture then proves
    // unusable); the fitted size once the picture was fitted; none when the
    // file could not be read or is no picture of a known format.
    std::optional<PictureSize> size;
    // In order, each without its line break: "width: W, height: H" once the
    // size is known, "MODE: 720 x H" after a fit, and "Error: REASON!" or
    // "Error: open file PATH failed!" when the picture cannot be used.
    std::vector<std::string> lines;
};

// The picture in FILE, fitted into the logo frame when FIT names a mode and
// the picture has another size than a logo's. REPORT gets what the reading
// found out. The Failure names the file's path and gives the system's reason
// ("No such file or directory") or the reader's ("not a picture in a format
// the program reads (...)").
Result<RgbPicture> ReadLogoPicture(const LogoFileContent& file, const LogoFit& fit, LogoPictureReport& report);
