// The best-quality mode for one intra picture (4:2:0, frame picture,
// progressive): searches the coding settings for the stream with the smallest
// squared error that fits a byte budget.
//
// Searched: a constant quantiser scale found by bisection (linear or
// non-linear scale, whichever has the value), then two neighbouring scales
// across the macroblocks (the finer one for the first K) to fill the room;
// a flat intra matrix sent in the sequence header (16, or 8 and 4 for
// pictures that fit even at the finest scale); intra VLC table 1 and intra DC
// precision of 9 or 10 bits where they give a smaller error; each block's
// levels chosen by rate-distortion optimised quantisation with a Lagrangian
// tied to the quantiser step. The predicted size is exact: it is built from
// the same code lengths the picture coder writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct EncoderState;
struct FrameStore;

struct BestFitChoice {
    int32_t matrix_value = 16;  // every intra weight but the DC one
    int32_t q_scale_type = 0;
    int32_t intra_vlc_format = 0;
    int32_t intra_dc_precision = 0;
    int32_t fine_mquant = 0;     // quantiser scale of the first macroblocks
    int32_t coarse_mquant = 0;   // and of the rest
    int32_t fine_macroblocks = 0;
    int64_t predicted_bytes = 0;
    int64_t squared_error = 0;   // all three components, coefficient domain
};

// Searches the settings for SOURCE (the prepared source frame of S, set up
// from a 4:2:0 progressive frame-picture parameter file) within BUDGET bytes.
// Empty when no stream of the mode fits.
std::optional<BestFitChoice> search_best_fit(const EncoderState& s, const FrameStore& source, int64_t budget);

// Writes the whole stream of CHOICE for SOURCE into the bit writer: sequence
// header with the matrix, extensions, group, one intra picture, sequence end.
// Returns the bytes written.
int64_t write_best_fit_stream(EncoderState& s, const FrameStore& source, const BestFitChoice& choice);

// Luma PSNR in dB of the stream CHOICE describes against SOURCE (reconstructed
// as a decoder does).
double best_fit_luma_psnr(const EncoderState& s, const FrameStore& source, const BestFitChoice& choice);

// The encoder's entry for the mode: like run_encoder, for a one-picture intra
// parameter file, with a byte budget in place of a bit rate (the header's bit
// rate is 8 x budget x frame rate). Returns 1 when a stream that fits was
// written to OUTPUT_FILE_NAME, 0 when none fits (nothing is written then).
int run_best_fit_encoder(const std::string& parameter_file_name, const std::string& output_file_name,
                         const std::string& input_name, int64_t budget, const std::string& work_folder);
