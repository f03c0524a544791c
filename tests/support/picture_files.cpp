/*
 * Turns pixel lists and decoded pictures into PPM bytes and reads PNG files back. It also supplies
 * what tests compare pictures with: the largest sample difference and the luma expected from the
 * encoder. The functions share no state; make_ppm checks the sizes and leaves the byte layout to
 * make_ppm_with_header.
 */
#include "tests/support/picture_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "media/png_file.h"
#include "tests/support/test_files.h"

std::vector<uint8_t> make_ppm_with_header(const std::string& header, const std::vector<Rgb>& pixels)
{
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(header.size() + 3 * pixels.size());
    for (const Rgb& p : pixels) {
        bytes.push_back(p.r);
        bytes.push_back(p.g);
        bytes.push_back(p.b);
    }
    return bytes;
}

std::vector<uint8_t> make_ppm(int width, int height, const std::vector<Rgb>& pixels)
{
    // Negative sizes are refused first: cast to size_t, -1 by -1 would multiply to 1 and match a
    // single pixel.
    if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("make_ppm: pixel count does not match the size");
    return make_ppm_with_header("P6\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n255\n", pixels);
}

std::vector<uint8_t> ppm_file_of(const RgbPicture& picture)
{
    char sizes[32];
    // A picture of 88 by 72 gets the line "088 072".
    std::snprintf(sizes, sizeof sizes, "%03d %03d\n", picture.width, picture.height);
    const std::string header = std::string("P6\n# LEAD Tech.\n") + sizes + "255\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), picture.rgb.begin(), picture.rgb.end());
    return ppm;
}

std::vector<Rgb> flat_picture(int width, int height, Rgb colour)
{
    return std::vector<Rgb>(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}

RgbPicture read_png(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    Result<RgbPicture> picture = DecodePng(bytes.data(), bytes.size());
    if (!picture)
        throw std::runtime_error(picture.Error().Describe());
    return std::move(picture).Value();
}

int largest_difference(const RgbPicture& a, const RgbPicture& b)
{
    // Two bytes differ by at most 255, so 256 fails any tolerance up to that.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        largest = std::max(largest, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
    return largest;
}

std::vector<uint8_t> encoder_luma(const std::vector<Rgb>& pixels)
{
    std::vector<uint8_t> luma;
    luma.reserve(pixels.size());
    for (const Rgb& p : pixels) {
        const double y = 0.587 * p.g + 0.299 * p.r + 0.114 * p.b;
        // The factor is 219/256, and the extra 0.5 makes floor round to nearest. Black gives 16
        // and white 218.14 + 16.5 = 234.64, so 234, which keeps the cast in range.
        luma.push_back(static_cast<uint8_t>(std::floor(y * 0.85546875 + 16.5)));
    }
    return luma;
}
