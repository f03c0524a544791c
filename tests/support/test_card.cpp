/*
 * Both builders compute each sample from its position and the picture size alone, so equal sizes
 * give equal pictures. Pixels are stored top line first, left to right.
 */
#include "tests/support/test_card.h"

#include <cstdint>

std::vector<Rgb> test_card(int width, int height)
{
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The guard avoids a division by zero in a picture one pixel wide; otherwise the ramp
            // runs from 0 at the left edge to exactly 255 at the right.
            const int ramp_x = width > 1 ? x * 255 / (width - 1) : 0;
            const int ramp_y = height > 1 ? y * 255 / (height - 1) : 0;
            const bool checker = ((x / 12) + (y / 12)) % 2 == 0;
            const bool fine_line = x % 23 == 0 || y % 19 == 0;
            const bool bar = (x * 8 / width) % 2 == 1 && y > height / 2;
            Rgb p;
            p.r = static_cast<uint8_t>(ramp_x);
            p.g = static_cast<uint8_t>(fine_line ? 240 : ramp_y);
            p.b = static_cast<uint8_t>(bar ? 30 : checker ? 200 : 90);
            pixels.push_back(p);
        }
    }
    return pixels;
}

std::vector<Rgb> comb_and_stripes(int width, int height)
{
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The stripes repeat every 7 columns, from 40 up to 40 + 6 * 25 = 190.
            const int v = y < height / 2 ? (y % 2 ? 30 : 220) : 40 + (x % 7) * 25;
            pixels.push_back(Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
        }
    }
    return pixels;
}
