// Turns a picture file (a Windows bitmap of any common kind, or another
// format the platform's picture readers take) into the RGB picture the logo
// encoding uses, or into the binary PPM file the encoder reads. Progress and
// errors are printed on standard output; a failed conversion leaves no PPM
// file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logo/picture_fit.h"
#include "platform/large_buffer.h"
#include "media/picture.h"
#include "platform/result.h"

// Reads the picture at bmpPath into memory and prints "width: W, height: H"
// or, when it cannot be used, "Error: REASON!" (after the size line when a
// bitmap's header could be read). width and height are set as soon as the
// size is known (also when the picture then proves unusable) and left
// untouched when it cannot be read. No picture when it cannot be read or used.
// A picture of another size than a logo's is fitted into the logo frame when
// FIT names a mode: then "MODE: 720 x H" follows and width and height are
// set to the fitted size.
std::optional<RgbPicture> BmpToPicture(const std::string& bmpPath, int* width, int* height, const LogoFit& fit = {});

// BmpToPicture with the reason when there is no picture: the Failure names
// bmpPath and gives the system's reason ("No such file or directory") or
// the reader's ("not a picture in a format the program reads (...)").
Result<RgbPicture> ReadLogoPicture(const std::string& bmpPath, int* width, int* height, const LogoFit& fit = {});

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

// ReadLogoPicture of a file already read: the same lines, the same picture
// and the same failures as reading FILE's path had given then.
Result<RgbPicture> ReadLogoPicture(const LogoFileContent& file, int* width, int* height, const LogoFit& fit = {});

// The binary PPM file BmpToPpm writes for PICTURE.
std::vector<uint8_t> PpmFileBytes(const RgbPicture& picture);

// BmpToPicture, then the picture written into ppmPath as a PPM file with the
// header "P6", "# LEAD Tech.", the sizes with at least three digits, "255".
void BmpToPpm(const std::string& bmpPath, const std::string& ppmPath, int* width, int* height,
              const LogoFit& fit = {});

// The whole file, its length in *size; no buffer when the file cannot be
// opened or read completely.
std::unique_ptr<uint8_t[]> ReadWholeFile(const std::string& path, std::size_t* size);

// Creates or truncates path and writes size bytes. Returns 1 on success; on a
// failure returns 0 and leaves no partial file behind.
int WriteWholeFile(const uint8_t* data, std::size_t size, const std::string& path);
