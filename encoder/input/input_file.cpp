/*
 * Turns a failed open into a fatal message, adding the reason only for non-regular files.
 */
#include "encoder/input/input_file.h"

#include "encoder/core/encoder_state.h"

StdioFile open_encoder_input(const std::string& name, const std::string& failure_text)
{
    Result<StdioFile> file = OpenRegularStdioFile(name);
    if (file)
        return std::move(file).Value();
    if (file.Error().reason != REASON_NOT_REGULAR_FILE)
        encoder_fatal(failure_text);
    // Without a newline, find gives npos and substr keeps the whole text.
    const std::string line = failure_text.substr(0, failure_text.find('\n'));
    encoder_fatal(line + ": " + REASON_NOT_REGULAR_FILE);
}
