// The encoder's file entries as the tests call them: the diagnostics go to
// standard error as the command-line tool writes them, and a failure is
// thrown as EncoderFatal carrying the encoder's message, so that a test can
// capture both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "encoder/api/encode_frames.h"

// Returns 0 after a complete stream in OUTPUT_FILE_NAME.
int run_encoder(const std::string& parameter_file_name, const std::string& output_file_name,
                const std::string& input_name, double bit_rate, const std::string& work_folder = "");

int run_encoder_on_frames(const std::string& parameter_file_name, const std::string& output_file_name,
                          const std::string& input_name, double bit_rate, const std::string& work_folder,
                          const FrameSource& frames);

// Returns 1 when a stream that fits BUDGET was written to OUTPUT_FILE_NAME
// (and its summary line to standard error), 0 when none fits.
int run_best_fit_encoder(const std::string& parameter_file_name, const std::string& output_file_name,
                         const std::string& input_name, int64_t budget, const std::string& work_folder);

// Writes each piece of TEXT to standard error at once.
void write_to_standard_error(std::string_view text);

struct EncoderState;

// Runs STAGE and, when it ends in the encoder's fatal error, writes that
// error's text and a line break to standard error as the encoder's interface
// hands it to the tools' sink. Whether it did.
bool fails_with_message_on_stderr(const std::function<void()>& stage);

// Sends S's progress and warning text to standard error.
void show_diagnostics_on_stderr(EncoderState& s);

// What a stage of the encoder says when it runs as the encoder's interface
// runs it: its progress and warning text and, when it ends in a fatal error,
// that error's text and a line break.
struct EncoderText {
    std::string text;
    bool fatal = false;
};

EncoderText encoder_text_of(EncoderState& s, const std::function<void()>& stage);
