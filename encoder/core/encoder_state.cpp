#include "encoder/core/encoder_state.h"

#include <iostream>

void encoder_fatal(const std::string& text)
{
    std::cerr << text << '\n' << std::flush;
    throw EncoderFatal(text);
}
