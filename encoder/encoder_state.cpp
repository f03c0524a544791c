/*
 * Prints and throws fatal errors, and precomputes clamping to 0..255.
 */
#include "encoder/encoder_state.h"

#include <algorithm>
#include <iostream>

void encoder_fatal(const std::string& text)
{
    std::cerr << text << '\n' << std::flush;
    throw EncoderFatal(text);
}

ClipTable::ClipTable()
{
    // Index 0 holds the entry for -origin.
    for (int i = -origin; i < size - origin; ++i)
        table_[static_cast<size_t>(i + origin)] = static_cast<uint8_t>(std::clamp(i, 0, 255));
}
