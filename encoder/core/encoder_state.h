// The encoder's records in three parts: the configuration (parameters as read
// and checked, the values derived from them, quantiser matrices), fixed once
// read; the buffers (frame stores, per-macroblock decisions, blocks), allocated
// once and reused; and the state of one run (rate control, predictors, the
// picture being coded, the bit writer and the statistics sink), started afresh
// by every run. EncoderState joins them, so that every routine keeps one handle.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "encoder/core/diagnostics.h"
#include "encoder/core/picture_records.h"
#include "encoder/core/run_records.h"
#include "encoder/core/syntax_values.h"
#include "platform/large_buffer.h"

// Thrown by encoder_fatal; the encoder's interface turns it into a Failure and
// hands its text, with a line break, to the diagnostics sink first.
class EncoderFatal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EncoderFatal carrying the text. Never returns.
[[noreturn]] void encoder_fatal(const std::string& text);



struct EncoderConfig {
    // Parameter values, in the order of the parameter file.
    std::string comment_text;
    std::string source_name;
    std::string recon_name_pattern;
    std::string intra_matrix_file;
    std::string non_intra_matrix_file;
    std::string stats_file_name;
    int32_t input_format = 0;
    int32_t frame_count = 0;
    int32_t first_frame_number = 0;
    int32_t start_timecode = 0;
    int32_t N = 0;
    int32_t M = 0;
    int32_t is_mpeg1 = 0;
    int32_t field_pictures = 0;
    int32_t horizontal_size = 0;
    int32_t vertical_size = 0;
    int32_t aspect_ratio_information = 0;
    int32_t frame_rate_code = 0;
    double file_bit_rate = 0.0;  // checked, then replaced by each run's bit_rate
    int32_t vbv_buffer_size = 0;
    int32_t low_delay = 0;
    int32_t constrained_parameters_flag = 0;
    int32_t profile = 0;
    int32_t level = 0;
    int32_t progressive_sequence = 0;
    int32_t chroma_format = 0;
    int32_t video_format = 0;
    int32_t color_primaries = 0;
    int32_t transfer_characteristics = 0;
    int32_t matrix_coefficients = 0;
    int32_t display_horizontal_size = 0;
    int32_t display_vertical_size = 0;
    int32_t intra_dc_precision = 0;
    int32_t top_field_first = 0;
    int32_t frame_pred_frame_dct_tab[3] = {};
    int32_t concealment_tab[3] = {};
    int32_t qscale_tab[3] = {};
    int32_t intravlc_tab[3] = {};
    int32_t altscan_tab[3] = {};
    int32_t repeat_first_field = 0;
    int32_t progressive_frame = 0;
    // Set by the best-quality mode, not by the parameter file: RGB pictures
    // are converted at exact studio levels (input/studio_conversion.h).
    int32_t studio_levels = 0;
    // Starting values of rate control; 0 lets it derive them from the bit rate.
    int32_t r = 0;
    double avg_act = 0.0;
    int32_t Xi = 0, Xp = 0, Xb = 0;
    int32_t d0i = 0, d0p = 0, d0b = 0;
    std::vector<MotionSearchParams> motion_params;

    // Derived values.
    double frame_rate = 0.0;
    int32_t mb_width = 0;
    int32_t mb_height = 0;
    int32_t picture_mb_height = 0;
    int32_t frame_width = 0;
    int32_t frame_height = 0;
    int32_t chroma_frame_width = 0;
    int32_t chroma_frame_height = 0;
    int32_t picture_height = 0;
    int32_t luma_picture_stride = 0;
    int32_t chroma_picture_stride = 0;
    int32_t block_count = 0;

    // Quantiser matrices in raster order.
    uint8_t intra_matrix[64] = {};
    uint8_t non_intra_matrix[64] = {};
    int32_t load_intra_quantiser_matrix = 0;
    int32_t load_non_intra_quantiser_matrix = 0;
};

struct EncoderBuffers {
    // Frame stores.
    FrameStore new_ref_orig;
    FrameStore old_ref_orig;
    FrameStore b_orig;
    FrameStore new_ref_recon;
    FrameStore old_ref_recon;
    FrameStore b_recon;
    FrameStore prediction;

    std::vector<MacroblockInfo> mb_info;
    LargeVector<CoefficientBlock> block_data;
    // Set when every frame is one still picture and every picture an intra
    // frame picture: the first frame coded reads it into new_ref_orig and
    // keeps its forward-transformed blocks in prepared_blocks, its DCT types
    // and activities in mb_info; later frames and runs code from them.
    bool still_picture = false;
    LargeVector<CoefficientBlock> prepared_blocks;
    ChromaScratch chroma_scratch;
};

struct EncoderRun {
    double bit_rate = 0.0;

    // Per-picture state, set by the sequence driver before each picture.
    int32_t picture_coding_type = 0;
    int32_t picture_structure = 0;
    int32_t temporal_reference = 0;
    int32_t f_code[2][2] = {};
    int32_t frame_pred_frame_dct = 0;
    int32_t q_scale_type = 0;
    int32_t intra_vlc_format = 0;
    int32_t alternate_scan = 0;

    // The statistics text goes here; none is made without a sink.
    StatisticsText statistics;
    // The statistics file open_statistics_file opened for this state, which
    // close_encoder_streams closes; null when the caller owns the file.
    std::FILE* owned_statistics_file = nullptr;
    // Set when the macroblocks' activities and DCT types belong to a
    // prepared picture and need no computing.
    bool picture_prepared = false;
    // The store holding the last frame coded, and whether its reconstruction
    // has been made (a prepared picture makes it only when asked).
    FrameStore* last_reconstruction = nullptr;
    bool last_reconstruction_made = false;

    // State owned by single stages.
    BitWriter bit_writer;
    RateControl rate_control;
    DcPredictors dc_predictors;
    VectorPredictors vector_predictors;
};

struct EncoderState : EncoderConfig, EncoderBuffers, EncoderRun {
    // Where progress and warning text goes; nowhere when it has no sink.
    Diagnostics diagnostics;
};
