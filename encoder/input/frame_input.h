// Reads a source frame into a FrameStore: three plane files, one planar file
// or an RGB PPM picture converted to Y'CbCr and decimated to the stream's
// chroma format. Every plane is extended from the picture size to the frame
// store size by repeating its last column and last line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct EncoderState;
struct FrameStore;

// One line of full-resolution Cb and Cr (frame_width samples) and, for
// 4:2:0, the half-width planes between the two decimation steps. Allocated at
// first use and kept, growing when a larger frame comes.
struct ChromaScratch {
    std::vector<uint8_t> full_cb;
    std::vector<uint8_t> full_cr;
    std::vector<uint8_t> half_cb;
    std::vector<uint8_t> half_cr;
};

// Fills store from name plus the suffix of s.input_format (".Y"/".U"/".V",
// ".yuv" or ".ppm").
void read_frame(EncoderState& s, const std::string& name, FrameStore& store);

void read_separate_planes(EncoderState& s, const std::string& name, FrameStore& store);
void read_planar_file(EncoderState& s, const std::string& name, FrameStore& store);
void read_ppm_frame(EncoderState& s, const std::string& name, FrameStore& store);

// The PPM path without the file: RGB holds the picture's samples line after
// line, as they follow a PPM header; bytes it lacks count as 0.
void convert_rgb_frame(EncoderState& s, std::span<const uint8_t> rgb, FrameStore& store);

// Weights of R, G and B in luma and the scales of the two colour differences.
struct ColourConversion {
    double kr;
    double kg;
    double kb;
    double cb_scale;
    double cr_scale;
};

// Fatal for a matrix_coefficients value without weights.
ColourConversion colour_conversion(int32_t matrix_coefficients);

// The reference kernels of the input stage.

// WIDTH RGB pixels into one line each of Y, Cb and Cr at full resolution.
void convert_rgb_line(const ColourConversion& k, const uint8_t* rgb, int32_t width, uint8_t* luma, uint8_t* cb,
                      uint8_t* cr);

// Repeats the last sample of each of the first height lines up to pitch, then
// copies the last line down to total_height. width and height are at least 1.
void extend_borders(uint8_t* plane, int32_t width, int32_t height, int32_t pitch, int32_t total_height);

// Halves the width of a width x height plane (line pitch = width) into a
// plane of pitch width / 2, with the MPEG-1 or MPEG-2 chroma siting.
void convert_444_to_422(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t is_mpeg1);

// Halves the height of a width x height plane (line pitch = width), each
// field within itself unless progressive_frame is set.
void convert_422_to_420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                        int32_t progressive_frame);
