#include "encoder/input/frame_input.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <span>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/dispatch.h"
#include "encoder/input/input_file.h"
#include "encoder/input/studio_conversion.h"

namespace {

using File = StdioFile;

File open_source(const std::string& file_name)
{
    return open_encoder_input(file_name, "Couldn't open " + file_name + "\n");
}

void provide_plane(std::vector<uint8_t>& plane, std::size_t samples)
{
    try {
        if (plane.size() < samples)
            plane.resize(samples);
    } catch (const std::bad_alloc&) {
        encoder_fatal("malloc failed");
    }
}

std::size_t samples_of(int32_t width, int32_t height)
{
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

uint8_t* line_of(uint8_t* plane, int32_t y, int32_t pitch)
{
    return plane + static_cast<std::ptrdiff_t>(y) * pitch;
}

struct PlaneSize {
    int32_t width;
    int32_t height;
};

// The source picture's chroma size, subsampled the way the frame store is.
PlaneSize chroma_picture_size(const EncoderState& s)
{
    return {s.chroma_format == 3 ? s.horizontal_size : s.horizontal_size / 2,
            s.chroma_format == 1 ? s.vertical_size / 2 : s.vertical_size};
}

// Samples the file does not supply keep their previous values.
void read_plane(std::FILE* file, uint8_t* plane, PlaneSize picture, int32_t pitch, int32_t total_height)
{
    for (int32_t y = 0; y < picture.height; ++y)
        static_cast<void>(std::fread(line_of(plane, y, pitch), 1, static_cast<std::size_t>(picture.width), file));
    extend_borders(plane, picture.width, picture.height, pitch, total_height);
}

void read_plane_file(const std::string& file_name, uint8_t* plane, PlaneSize picture, int32_t pitch,
                     int32_t total_height)
{
    const File file = open_source(file_name);
    read_plane(file.get(), plane, picture, pitch, total_height);
}

// The next header byte as a signed 8-bit value; a comment reads as the byte
// that ends it, so it counts as white space.
int8_t read_ppm_char(std::FILE* file)
{
    int8_t c = static_cast<int8_t>(std::getc(file));
    if (c == '#') {
        do
            c = static_cast<int8_t>(std::getc(file));
        while (c != '\n' && c != '\r' && c != static_cast<int8_t>(EOF));
    }
    return c;
}

bool is_ppm_white_space(int8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Consumes white space, the first other byte (taken as a digit whatever it
// is), further digits and the byte that ends them.
void skip_ppm_number(std::FILE* file)
{
    int8_t c = read_ppm_char(file);
    while (is_ppm_white_space(c))
        c = read_ppm_char(file);
    do
        c = read_ppm_char(file);
    while (c >= '0' && c <= '9');
}

// The magic number and the three numbers are passed over: the samples that
// follow are read at the parameter file's picture size whatever the header says.
void skip_ppm_header(std::FILE* file)
{
    read_ppm_char(file);
    read_ppm_char(file);
    for (int number = 0; number < 3; ++number)
        skip_ppm_number(file);
}

}  // namespace

ColourConversion colour_conversion(int32_t matrix_coefficients)
{
    double kr = 0.299, kg = 0.587, kb = 0.114;
    switch (matrix_coefficients) {
    case 1:
        kr = 0.2125, kg = 0.7154, kb = 0.0721;
        break;
    case 2:
    case 5:
    case 6:
        break;
    case 4:
        kr = 0.3, kg = 0.59, kb = 0.11;
        break;
    case 7:
        kr = 0.212, kg = 0.701, kb = 0.087;
        break;
    default:
        encoder_fatal("matrix_coefficients must be in range 1...2 or 4...7");
    }
    return {kr, kg, kb, 0.5 / (1.0 - kb), 0.5 / (1.0 - kr)};
}

namespace {

// Line Y of the picture's RGB samples, as far as RGB holds it; bytes missing
// at the end count as 0 (PADDED then holds the line).
const uint8_t* rgb_line(const EncoderState& s, std::span<const uint8_t> rgb, int32_t y, std::vector<uint8_t>& padded)
{
    const std::size_t line_bytes = samples_of(3, s.horizontal_size);
    const std::size_t offset = static_cast<std::size_t>(y) * line_bytes;
    if (offset + line_bytes <= rgb.size())
        return rgb.data() + offset;
    provide_plane(padded, line_bytes);
    const std::size_t available = offset < rgb.size() ? rgb.size() - offset : 0;
    std::fill(std::copy_n(rgb.data() + std::min(offset, rgb.size()), available, padded.begin()), padded.end(), 0);
    return padded.data();
}

// The picture's RGB samples, line after line, into three planes of the
// frame's pitch.
void convert_rgb_samples(const EncoderState& s, std::span<const uint8_t> rgb, const ColourConversion& k,
                         uint8_t* luma, uint8_t* cb, uint8_t* cr)
{
    std::vector<uint8_t> padded;
    for (int32_t y = 0; y < s.vertical_size; ++y)
        dsp().convert_rgb_line(k, rgb_line(s, rgb, y, padded), s.horizontal_size, line_of(luma, y, s.frame_width),
                               line_of(cb, y, s.frame_width), line_of(cr, y, s.frame_width));
}

// Up to the picture's size in bytes of what follows the header; the rest
// counts as missing.
std::vector<uint8_t> read_rgb_samples(const EncoderState& s, std::FILE* file)
{
    std::vector<uint8_t> rgb;
    provide_plane(rgb, samples_of(3, s.horizontal_size) * static_cast<std::size_t>(s.vertical_size));
    rgb.resize(std::fread(rgb.data(), 1, rgb.size(), file));
    return rgb;
}

void provide_chroma_scratch(EncoderState& s)
{
    ChromaScratch& scratch = s.chroma_scratch;
    provide_plane(scratch.full_cb, static_cast<std::size_t>(s.frame_width));
    provide_plane(scratch.full_cr, static_cast<std::size_t>(s.frame_width));
    if (s.chroma_format == 1) {
        const std::size_t half = samples_of(s.frame_width / 2, s.frame_height);
        provide_plane(scratch.half_cb, half);
        provide_plane(scratch.half_cr, half);
    }
}

}  // namespace

void extend_borders(uint8_t* plane, int32_t width, int32_t height, int32_t pitch, int32_t total_height)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = line_of(plane, y, pitch);
        std::fill(line + width, line + pitch, line[width - 1]);
    }
    for (int32_t y = height; y < total_height; ++y)
        std::copy_n(line_of(plane, y - 1, pitch), pitch, line_of(plane, y, pitch));
}

void read_separate_planes(EncoderState& s, const std::string& name, FrameStore& store)
{
    const PlaneSize luma{s.horizontal_size, s.vertical_size};
    const PlaneSize chroma = chroma_picture_size(s);
    read_plane_file(name + ".Y", store[0], luma, s.frame_width, s.frame_height);
    read_plane_file(name + ".U", store[1], chroma, s.chroma_frame_width, s.chroma_frame_height);
    read_plane_file(name + ".V", store[2], chroma, s.chroma_frame_width, s.chroma_frame_height);
}

void read_planar_file(EncoderState& s, const std::string& name, FrameStore& store)
{
    const PlaneSize luma{s.horizontal_size, s.vertical_size};
    const PlaneSize chroma = chroma_picture_size(s);
    const File file = open_source(name + ".yuv");
    read_plane(file.get(), store[0], luma, s.frame_width, s.frame_height);
    read_plane(file.get(), store[1], chroma, s.chroma_frame_width, s.chroma_frame_height);
    read_plane(file.get(), store[2], chroma, s.chroma_frame_width, s.chroma_frame_height);
}

void convert_rgb_frame(EncoderState& s, std::span<const uint8_t> rgb, FrameStore& store)
{
    if (s.studio_levels && s.chroma_format == 1) {
        convert_rgb_frame_studio(s, rgb, store);
        return;
    }
    const ColourConversion conversion = colour_conversion(s.matrix_coefficients);
    if (s.chroma_format == 3) {
        convert_rgb_samples(s, rgb, conversion, store[0], store[1], store[2]);
        for (uint8_t* plane : {store[0], store[1], store[2]})
            extend_borders(plane, s.horizontal_size, s.vertical_size, s.frame_width, s.frame_height);
        return;
    }
    // The horizontal decimation works within one line, so each line's
    // full-resolution chroma is decimated as soon as it is made, and no
    // full-resolution chroma plane is kept: the same samples as extending
    // and decimating whole planes, with far less memory to fill.
    provide_chroma_scratch(s);
    ChromaScratch& scratch = s.chroma_scratch;
    uint8_t* const half_cb = s.chroma_format == 2 ? store[1] : scratch.half_cb.data();
    uint8_t* const half_cr = s.chroma_format == 2 ? store[2] : scratch.half_cr.data();
    const int32_t half_width = s.frame_width / 2;
    std::vector<uint8_t> padded;
    for (int32_t y = 0; y < s.vertical_size; ++y) {
        uint8_t* const luma = line_of(store[0], y, s.frame_width);
        uint8_t* const full_cb = scratch.full_cb.data();
        uint8_t* const full_cr = scratch.full_cr.data();
        dsp().convert_rgb_line(conversion, rgb_line(s, rgb, y, padded), s.horizontal_size, luma, full_cb, full_cr);
        for (uint8_t* line : {luma, full_cb, full_cr})
            std::fill(line + s.horizontal_size, line + s.frame_width, line[s.horizontal_size - 1]);
        dsp().convert_444_to_422(full_cb, line_of(half_cb, y, half_width), s.frame_width, 1, s.is_mpeg1);
        dsp().convert_444_to_422(full_cr, line_of(half_cr, y, half_width), s.frame_width, 1, s.is_mpeg1);
    }
    // Lines below the picture repeat its last line, before decimation as
    // after it.
    for (int32_t y = s.vertical_size; y < s.frame_height; ++y) {
        std::copy_n(line_of(store[0], y - 1, s.frame_width), s.frame_width, line_of(store[0], y, s.frame_width));
        std::copy_n(line_of(half_cb, y - 1, half_width), half_width, line_of(half_cb, y, half_width));
        std::copy_n(line_of(half_cr, y - 1, half_width), half_width, line_of(half_cr, y, half_width));
    }
    if (s.chroma_format == 1) {
        dsp().convert_422_to_420(half_cb, store[1], half_width, s.frame_height, s.progressive_frame);
        dsp().convert_422_to_420(half_cr, store[2], half_width, s.frame_height, s.progressive_frame);
    }
}

std::vector<uint8_t> read_ppm_samples(const EncoderState& s, const std::string& name)
{
    // The matrix is checked before the file is opened.
    static_cast<void>(colour_conversion(s.matrix_coefficients));
    const File file = open_source(name + ".ppm");
    skip_ppm_header(file.get());
    return read_rgb_samples(s, file.get());
}

void read_ppm_frame(EncoderState& s, const std::string& name, FrameStore& store)
{
    convert_rgb_frame(s, read_ppm_samples(s, name), store);
}

void read_frame(EncoderState& s, const std::string& name, FrameStore& store)
{
    switch (s.input_format) {
    case 0:
        read_separate_planes(s, name, store);
        break;
    case 1:
        read_planar_file(s, name, store);
        break;
    case ppm_input_format:
        read_ppm_frame(s, name, store);
        break;
    default:
        encoder_fatal("input_format must be in range 0...2");
    }
}
