/*
 * Turns the encoder's result-returning file entries into calls that throw, and runs single stages
 * with their text captured or forwarded. The run functions pass write_to_standard_error as the
 * text sink and unwrap the outcome through value_or_throw, so a failed run leaves as EncoderFatal,
 * not as a return code. The stage wrappers go the other way: they catch EncoderFatal and turn it
 * into text and a flag.
 */
#include "tests/support/encoder_runs.h"

#include <cstdio>

#include "encoder/core/encoder_state.h"

namespace {

template <typename T>
T value_or_throw(Result<T> result)
{
    if (!result)
        throw EncoderFatal(result.Error().reason);
    return std::move(result).Value();
}

}  // namespace

void write_to_standard_error(std::string_view text)
{
    // The length is passed explicitly because a string_view need not end in a null byte.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int run_encoder(const std::string& parameter_file_name, const std::string& output_file_name,
                const std::string& input_name, double bit_rate, const std::string& work_folder)
{
    value_or_throw(encode_files({parameter_file_name, output_file_name, input_name, work_folder}, bit_rate,
                                write_to_standard_error));
    return 0;
}

int run_encoder_on_frames(const std::string& parameter_file_name, const std::string& output_file_name,
                          const std::string& input_name, double bit_rate, const std::string& work_folder,
                          const FrameSource& frames)
{
    value_or_throw(encode_files_on_frames({parameter_file_name, output_file_name, input_name, work_folder}, bit_rate,
                                          frames, write_to_standard_error));
    return 0;
}

int run_best_fit_encoder(const std::string& parameter_file_name, const std::string& output_file_name,
                         const std::string& input_name, int64_t budget, const std::string& work_folder)
{
    const std::optional<BestFitPicture> chosen = value_or_throw(encode_best_fit_file(
        {parameter_file_name, output_file_name, input_name, work_folder}, budget, write_to_standard_error));
    // An empty optional is a normal outcome, not a failure: it gives 0 without throwing.
    if (!chosen)
        return 0;
    write_to_standard_error(best_fit_summary(*chosen));
    return 1;
}

EncoderText encoder_text_of(EncoderState& s, const std::function<void()>& stage)
{
    EncoderText out;
    const Diagnostics kept = s.diagnostics;
    // This sink refers to the local out, so the kept diagnostics must be back in s before the
    // function returns.
    s.diagnostics = Diagnostics([&out](std::string_view text) { out.text += text; });
    try {
        stage();
    } catch (const EncoderFatal& fatal) {
        out.text += std::string(fatal.what()) + '\n';
        out.fatal = true;
    }
    s.diagnostics = kept;
    return out;
}

bool fails_with_message_on_stderr(const std::function<void()>& stage)
{
    try {
        // Only EncoderFatal counts as the expected failure; other exceptions pass through to the
        // caller.
        stage();
    } catch (const EncoderFatal& fatal) {
        write_to_standard_error(std::string(fatal.what()) + '\n');
        return true;
    }
    return false;
}

void show_diagnostics_on_stderr(EncoderState& s)
{
    s.diagnostics = Diagnostics(write_to_standard_error);
}
