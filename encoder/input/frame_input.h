// Reads a source frame into a FrameStore: three plane files, one planar file
// or an RGB PPM picture converted to Y'CbCr and decimated to the stream's
// chroma format. Every plane is extended from the picture size to the frame
// store size by repeating its last column and last line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "encoder/core/picture_records.h"
#include "encoder/dsp/picture_conversion.h"

struct EncoderState;
struct FrameStore;

// The input_format of PPM picture files.
constexpr int32_t ppm_input_format = 2;

// Fills store from name plus the suffix of s.input_format (".Y"/".U"/".V",
// ".yuv" or ".ppm").
void read_frame(EncoderState& s, const std::string& name, FrameStore& store);

void read_separate_planes(EncoderState& s, const std::string& name, FrameStore& store);
void read_planar_file(EncoderState& s, const std::string& name, FrameStore& store);
void read_ppm_frame(EncoderState& s, const std::string& name, FrameStore& store);

// The RGB samples of NAME.ppm, horizontal_size x vertical_size of them (fewer
// when the file is short).
std::vector<uint8_t> read_ppm_samples(const EncoderState& s, const std::string& name);

// The PPM path without the file: RGB holds the picture's samples line after
// line, as they follow a PPM header; bytes it lacks count as 0.
void convert_rgb_frame(EncoderState& s, std::span<const uint8_t> rgb, FrameStore& store);

// Fatal for a matrix_coefficients value without weights.
ColourConversion colour_conversion(int32_t matrix_coefficients);

// Repeats the last sample of each of the first height lines up to pitch, then
// copies the last line down to total_height. width and height are at least 1.
void extend_borders(uint8_t* plane, int32_t width, int32_t height, int32_t pitch, int32_t total_height);
