// Synthetic stand-ins for photographs, made in memory, for encoder tests and
// benchmarks that need a picture like a detailed photograph (the logo loop
// needs several attempts for it) or an easy one (it fits at the first).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "media/picture.h"

namespace synthetic_photos {

inline uint8_t to_sample(double value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Random values on a lattice of CELL samples, bilinearly interpolated: detail
// at one scale, as a photograph has at many.
class ValueNoise {
public:
    ValueNoise(int width, int height, int cell, uint32_t seed)
        : cell_(cell), columns_(width / cell + 2), values_(static_cast<size_t>(columns_) * (height / cell + 2))
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (double& v : values_)
            v = value(random);
    }

    double at(int x, int y) const
    {
        const int cx = x / cell_;
        const int cy = y / cell_;
        const double fx = static_cast<double>(x % cell_) / cell_;
        const double fy = static_cast<double>(y % cell_) / cell_;
        const double top = lattice(cx, cy) * (1 - fx) + lattice(cx + 1, cy) * fx;
        const double bottom = lattice(cx, cy + 1) * (1 - fx) + lattice(cx + 1, cy + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }

private:
    double lattice(int cx, int cy) const { return values_[static_cast<size_t>(cy) * columns_ + cx]; }

    int cell_;
    int columns_;
    std::vector<double> values_;
};

// Like a detailed photograph: coloured gradients, texture at several scales,
// hard-edged shapes and sensor-like noise in every sample. In a chunk of room
// 0x7800 the logo loop needs 8 attempts at 720 x 576 (PAL) and 6 at 720 x 480
// (NTSC), as the detailed photograph of scripts/sample-photos.sh needs 8.
inline RgbPicture detailed_photo_like(int width, int height)
{
    RgbPicture picture{width, height, LargeVector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    const ValueNoise coarse(width, height, 48, 1);
    const ValueNoise medium(width, height, 12, 2);
    const ValueNoise fine(width, height, 3, 3);
    std::mt19937 grain(4);
    std::uniform_int_distribution<int> grain_value(-14, 14);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double texture = 50 * coarse.at(x, y) + 40 * medium.at(x, y) + 40 * fine.at(x, y);
            const bool in_disc = (x - 500) * (x - 500) + (y - 200) * (y - 200) < 110 * 110;
            const bool in_bar = (x / 40) % 3 == 0 && y > height / 2;
            const double edge = in_disc ? 60 : in_bar ? -45 : 0;
            uint8_t* rgb = picture.Row(y) + 3 * x;
            rgb[0] = to_sample(90 + 100.0 * x / width + texture + edge + grain_value(grain));
            rgb[1] = to_sample(120 + 60.0 * y / height + 0.8 * texture - edge + grain_value(grain));
            rgb[2] = to_sample(160 - 80.0 * y / height + 0.6 * texture + 0.5 * edge + grain_value(grain));
        }
    }
    return picture;
}

// Smooth gradients and one soft shape: fits the room at the first attempt,
// so that the higher rates leave rate control with bits to spare.
inline RgbPicture easy_photo_like(int width, int height)
{
    RgbPicture picture{width, height, LargeVector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double distance = std::hypot(x - width / 3.0, y - height / 2.0);
            const double glow = 70 * std::exp(-distance * distance / (2 * 90.0 * 90.0));
            uint8_t* rgb = picture.Row(y) + 3 * x;
            rgb[0] = to_sample(40 + 120.0 * y / height + glow);
            rgb[1] = to_sample(70 + 80.0 * x / width + 0.5 * glow);
            rgb[2] = to_sample(200 - 100.0 * y / height);
        }
    }
    return picture;
}

// Four flat colours well inside the RGB cube meeting along a slanted line
// and a vertical one, like a poster or a drawn logo: their exact colour
// differences lie between levels, so the nearest levels are off by up to
// half a level over whole areas, and the best-quality mode codes it at its
// finest scales.
inline RgbPicture flat_regions_like(int width, int height)
{
    constexpr uint8_t colours[4][3] = {{40, 90, 130}, {150, 120, 60}, {200, 210, 190}, {90, 60, 100}};
    RgbPicture picture{width, height, LargeVector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* colour = colours[(3 * y > x + width / 4 ? 1 : 0) + (x > 3 * width / 5 ? 2 : 0)];
            std::copy(colour, colour + 3, picture.Row(y) + 3 * x);
        }
    return picture;
}

}  // namespace synthetic_photos

using synthetic_photos::detailed_photo_like;
using synthetic_photos::easy_photo_like;
using synthetic_photos::flat_regions_like;
