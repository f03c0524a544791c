// The sequence driver: coding order and picture types from N and M, groups of
// pictures, the per-picture state, and the chain that codes and reconstructs
// every picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct EncoderState;
struct FrameStore;

// Fills STORE with the source picture of the frame with display index F.
using FrameSource = std::function<void(EncoderState& s, int32_t f, FrameStore& store)>;

// Receives every reconstructed frame with its number (first_frame_number
// plus its display index).
using ReconstructionSink = std::function<void(const EncoderState& s, int64_t frame_number, const FrameStore& frame)>;

// Search ranges in whole samples: forward horizontal and vertical, backward
// horizontal and vertical.
struct SearchRanges {
    int32_t sxf = 0;
    int32_t syf = 0;
    int32_t sxb = 0;
    int32_t syb = 0;
};

// What the driver decides for the frame at coding index i.
struct FramePlan {
    int32_t picture_coding_type = 0;
    int32_t display_index = 0;  // f
    int32_t group_start = 0;    // g
    // An I frame opens a group of pictures with these values.
    int32_t closed_gop = 0;
    int32_t np = 0;
    int32_t nb = 0;
    // The motion_params record of a P (0) or B (1...M-1) frame; -1 for I.
    int32_t motion_record = -1;
};

FramePlan plan_frame(const EncoderState& s, int32_t i);

// The reconstruction file name for frame NUMBER: each %d or %i conversion,
// with optional flags and width, takes the number; %% gives %; everything
// else is copied as it is. The pattern is never used as a print format.
std::string expand_recon_name(const std::string& pattern, int64_t number);

// The frame's lines in the statistics file, written before it is read.
void write_frame_report(const EncoderState& s, int32_t i, int32_t f, const SearchRanges& ranges);

// The caller supplies one picture, so every frame is read from the same
// name, source_name, whatever its index.
void read_source_frame(EncoderState& s, int32_t f, FrameStore& store);

// The reconstruction files of recon_name_pattern, as a ReconstructionSink.
void write_reconstruction_files(const EncoderState& s, int64_t frame_number, const FrameStore& frame);

// Codes frame_count frames into the stream: sequence headers, groups,
// pictures, reconstruction files and the sequence end code. Every frame is
// read from source_name.
void encode_sequence(EncoderState& s);

// The same with the frames taken from FRAMES.
void encode_sequence(EncoderState& s, const FrameSource& frames);

// The same with every reconstructed frame handed to RECONSTRUCTION (none
// when it is empty).
void encode_sequence(EncoderState& s, const FrameSource& frames, const ReconstructionSink& reconstruction);

// Whether every picture of the sequence is an intra frame picture (N = 1,
// frame pictures), so that a still source picture can be prepared once
// (EncoderBuffers::still_picture).
bool intra_frames_only(const EncoderState& s);

// Prepares the still picture from frame 0 of FRAMES as the first run would,
// when S has one (EncoderBuffers::still_picture) and no run has prepared it.
void prepare_still_picture(EncoderState& s, const FrameSource& frames);

