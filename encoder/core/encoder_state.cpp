#include "encoder/core/encoder_state.h"

#include <cstdarg>
#include <cstdio>

void encoder_fatal(const std::string& text)
{
    throw EncoderFatal(text);
}

void Diagnostics::sayf(const char* format, ...) const
{
    if (!sink_)
        return;
    char text[256];
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length > 0)
        sink_(std::string_view(text, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1)));
}
