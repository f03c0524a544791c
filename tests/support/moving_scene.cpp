/*
 * Computes test pictures from the arguments alone, with a hash in place of a random generator, so
 * equal arguments give equal pictures. For each pixel moving_scene takes either the panning
 * texture or the gradient with shapes, depending on the line, and adds noise on top.
 * interlaced_scene weaves the lines of two such pictures into one frame. The hash feeds both the
 * texture's lattice and the noise, kept apart by different channel numbers.
 */
#include "tests/support/moving_scene.h"

#include <algorithm>
#include <cstdint>

namespace {

uint32_t mix(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// A lattice value every 8 samples, interpolated between, so the texture is
// smooth but never repeats; CHANNEL picks an independent lattice.
int value_noise(int u, int v, uint32_t channel)
{
    const int cell = 8;
    // Rounds down for negative coordinates too, which arise as the pan moves on: u = -1 gives cell
    // -1 and fu = 7. Plain division would give cell 0 and a negative weight.
    const int iu = u >= 0 ? u / cell : -((-u + cell - 1) / cell);
    const int iv = v >= 0 ? v / cell : -((-v + cell - 1) / cell);
    const int fu = u - iu * cell;
    const int fv = v - iv * cell;
    const auto lattice = [&](int a, int b) {
        return static_cast<int>(mix(static_cast<uint32_t>(a), static_cast<uint32_t>(b), channel) & 0xFF);
    };
    const int top = lattice(iu, iv) * (cell - fu) + lattice(iu + 1, iv) * fu;
    const int bottom = lattice(iu, iv + 1) * (cell - fu) + lattice(iu + 1, iv + 1) * fu;
    // The weights add up to 8 in each direction, so dividing by 64 keeps the result within 0 to
    // 255.
    return (top * (cell - fv) + bottom * fv) / (cell * cell);
}

// The texture at texture coordinates (u, v): smooth colour with a darker
// grid of lines that gives the search clear edges.
Rgb texture(int u, int v)
{
    const bool line = ((u % 21) + 21) % 21 == 0 || ((v % 17) + 17) % 17 == 0;
    const int shade = line ? 60 : 0;
    return Rgb{static_cast<uint8_t>(std::max(0, value_noise(u, v, 1) - shade)),
               static_cast<uint8_t>(std::max(0, value_noise(u, v, 2) - shade)),
               static_cast<uint8_t>(std::max(0, value_noise(u, v, 3) - shade))};
}

Rgb gradient_with_shapes(int x, int y, int width, int height, int time)
{
    const int disc_x = 10 + 4 * time;
    const int disc_y = scene_pan_height(height) + (height - scene_pan_height(height)) / 2;
    const int square_x = width - 30 - 2 * time;
    const int square_y = height - 20 - time;
    const int dx = x - disc_x;
    const int dy = y - disc_y;
    if (dx * dx + dy * dy <= 81)
        return Rgb{230, 40, 40};
    if (x >= square_x && x < square_x + 12 && y >= square_y && y < square_y + 12)
        return Rgb{30, 30, 200};
    return Rgb{static_cast<uint8_t>(x * 255 / std::max(1, width - 1)), 120,
               static_cast<uint8_t>(y * 255 / std::max(1, height - 1))};
}

uint8_t with_noise(uint8_t value, int x, int y, int time, uint32_t channel)
{
    // An offset from -2 to 2. Adding 10 to the channel keeps it clear of the texture's channels 1
    // to 3.
    const int noise = static_cast<int>(mix(static_cast<uint32_t>(x * 7919 + y), static_cast<uint32_t>(time),
                                           channel + 10) % 5) - 2;
    return static_cast<uint8_t>(std::clamp(value + noise, 0, 255));
}

}  // namespace

int scene_pan_height(int height)
{
    return height * 2 / 3;
}

std::vector<Rgb> moving_scene(int width, int height, int time, ScenePan pan)
{
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Subtracting the pan moves the content right and down: with the default pan, the
            // texture at (0, 0) in step 0 is at (3, 2) in step 1. The noise depends on the pixel's
            // position and does not move along.
            const Rgb p = y < scene_pan_height(height)
                              ? texture(x - pan.x * time, y - pan.y * time)
                              : gradient_with_shapes(x, y, width, height, time);
            pixels.push_back(Rgb{with_noise(p.r, x, y, time, 0), with_noise(p.g, x, y, time, 1),
                                 with_noise(p.b, x, y, time, 2)});
        }
    }
    return pixels;
}

std::vector<Rgb> interlaced_scene(int width, int height, int frame, bool top_field_first, ScenePan pan)
{
    const std::vector<Rgb> first = moving_scene(width, height, 2 * frame, pan);
    const std::vector<Rgb> second = moving_scene(width, height, 2 * frame + 1, pan);
    std::vector<Rgb> pixels = first;
    const int second_parity = top_field_first ? 1 : 0;
    for (int y = second_parity; y < height; y += 2) {
        const size_t line = static_cast<size_t>(y) * static_cast<size_t>(width);
        std::copy(second.begin() + static_cast<ptrdiff_t>(line), second.begin() + static_cast<ptrdiff_t>(line + width),
                  pixels.begin() + static_cast<ptrdiff_t>(line));
    }
    return pixels;
}
