#include "tests/support/picture_files.h"

#include <stdexcept>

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
    if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("make_ppm: pixel count does not match the size");
    return make_ppm_with_header("P6\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n255\n", pixels);
}

std::vector<Rgb> flat_picture(int width, int height, Rgb colour)
{
    return std::vector<Rgb>(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}
