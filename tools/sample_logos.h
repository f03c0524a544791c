// Sample logo pictures of any size, as a receiver's owner might draw them:
// a test card with colour bars, grey and colour ramps, gratings of fine lines
// and a line of large lettering, and a smooth colour gradient.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/bitmap_writer.h"

enum class SampleLogo { TestCard, Gradient };

// "card" or "gradient".
inline std::optional<SampleLogo> sample_logo_kind(const std::string& name)
{
    if (name == "card")
        return SampleLogo::TestCard;
    if (name == "gradient")
        return SampleLogo::Gradient;
    return std::nullopt;
}

namespace sample_logo_detail {

inline uint8_t ramp(int position, int length)
{
    return static_cast<uint8_t>(length > 1 ? position * 255 / (length - 1) : 0);
}

// Red, green and blue rise and fall in turn across the picture, without any edge.
inline Rgb smooth_colour(int x, int y, int width, int height)
{
    const int u = ramp(x, width);
    const int v = ramp(y, height);
    return Rgb{static_cast<uint8_t>(40 + u * 3 / 4), static_cast<uint8_t>(200 - v * 3 / 5),
               static_cast<uint8_t>(60 + (u + v) / 3)};
}

// The eight bars of a test card at 75 % amplitude: white, yellow, cyan, green,
// magenta, red, blue, black.
inline Rgb colour_bar(int x, int width)
{
    static constexpr std::array<Rgb, 8> bars = {{{191, 191, 191},
                                                 {191, 191, 0},
                                                 {0, 191, 191},
                                                 {0, 191, 0},
                                                 {191, 0, 191},
                                                 {191, 0, 0},
                                                 {0, 0, 191},
                                                 {0, 0, 0}}};
    return bars[static_cast<size_t>(std::min(7, x * 8 / std::max(1, width)))];
}

// Vertical lines of one, two, three and four pixels' width, each in its own
// quarter of the picture, black on white.
inline Rgb grating(int x, int width)
{
    const int period = 2 * (1 + x * 4 / std::max(1, width));
    const uint8_t level = (x % period) < period / 2 ? 16 : 235;
    return Rgb{level, level, level};
}

// 5 x 7 glyphs of the letters of "INSIGNIO", one row per byte, the leftmost
// column in bit 4.
inline const std::array<uint8_t, 7>& glyph(char letter)
{
    static constexpr std::array<uint8_t, 7> i = {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E};
    static constexpr std::array<uint8_t, 7> n = {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11};
    static constexpr std::array<uint8_t, 7> s = {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};
    static constexpr std::array<uint8_t, 7> g = {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F};
    static constexpr std::array<uint8_t, 7> o = {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
    switch (letter) {
    case 'N':
        return n;
    case 'S':
        return s;
    case 'G':
        return g;
    case 'O':
        return o;
    default:
        return i;
    }
}

// True where the word "INSIGNIO" in cells of SCALE pixels, its top left
// corner at (0, 0), covers (x, y).
inline bool lettering(int x, int y, int scale)
{
    static constexpr char word[] = "INSIGNIO";
    const int column = x / scale;
    const int row = y / scale;
    const int letter = column / 6;
    if (row >= 7 || letter >= 8 || column % 6 == 5)
        return false;
    return (glyph(word[letter])[static_cast<size_t>(row)] >> (4 - column % 6)) & 1;
}

// Bands from top to bottom: colour bars, a grey ramp, a colour ramp with
// lettering over it, gratings, and the smooth colours with a thin frame.
inline Rgb test_card_pixel(int x, int y, int width, int height)
{
    const int band = y * 8 / std::max(1, height);
    if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2)
        return Rgb{235, 235, 235};
    switch (band) {
    case 0:
    case 1:
        return colour_bar(x, width);
    case 2: {
        const uint8_t level = ramp(x, width);
        return Rgb{level, level, level};
    }
    case 3:
    case 4: {
        // The two bands hold the word in cells as large as fit, centred.
        const int text_band_top = (3 * height + 7) / 8;
        const int text_band_height = (5 * height + 7) / 8 - text_band_top;
        const int scale = std::max(1, std::min(text_band_height / 9, width / 52));
        const int text_left = width / 2 - 24 * scale;
        const int text_top = text_band_top + (text_band_height - 7 * scale) / 2;
        if (x >= text_left && y >= text_top && lettering(x - text_left, y - text_top, scale))
            return Rgb{250, 250, 250};
        return Rgb{ramp(x, width), 90, ramp(width - 1 - x, width)};
    }
    case 5:
        return grating(x, width);
    default:
        return smooth_colour(x, y, width, height);
    }
}

}  // namespace sample_logo_detail

// width x height pixels of the chosen sample, top line first.
inline std::vector<Rgb> sample_logo(SampleLogo kind, int width, int height)
{
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<size_t>(std::max(0, width)) * static_cast<size_t>(std::max(0, height)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(kind == SampleLogo::TestCard
                                 ? sample_logo_detail::test_card_pixel(x, y, width, height)
                                 : sample_logo_detail::smooth_colour(x, y, width, height));
        }
    }
    return pixels;
}
