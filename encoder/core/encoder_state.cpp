/*
 * Carries the encoder's text output: printf-style messages are formatted for the diagnostics sink,
 * statistics go to a C file, and fatal errors become exceptions.
 */
#include "encoder/core/encoder_state.h"

#include <cstdarg>
#include <cstdio>
#include <string>

void encoder_fatal(const std::string& text)
{
    throw EncoderFatal(text);
}

void Diagnostics::sayf(const char* format, ...) const
{
    if (!sink_)
        return;
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // The first vsnprintf, which only measures the length, uses up its argument list, so the
    // second needs a copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        say(std::string_view(text.data(), static_cast<std::size_t>(length)));
    }
    va_end(again);
}

StatisticsText statistics_into(std::FILE* file)
{
    if (!file)
        return {};
    return StatisticsText([file](std::string_view text) { std::fwrite(text.data(), 1, text.size(), file); });
}
