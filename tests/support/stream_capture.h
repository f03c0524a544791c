// Points an EncoderState's statistics stream at a temporary file and starts
// its stream afresh, so tests can read back exactly what a stage wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/core/encoder_state.h"

class StreamCapture {
public:
    // Opens the statistics stream and resets the bit writer of S.
    explicit StreamCapture(EncoderState& s);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Every bit produced since the reset as '0'/'1' characters, the bits still
    // waiting in the unfinished byte included.
    std::string bits() const;
    // The whole bytes that have reached the stream.
    std::vector<uint8_t> bytes() const;
    // Everything written to the statistics stream.
    std::string stats() const;

private:
    EncoderState& s_;
};

// VALUE as an N-bit field, most significant bit first ("0101...").
std::string field_bits(int64_t value, int n);

// The bits of a string of '0', '1' and spaces, with the spaces removed.
std::string bits_of(const std::string& spaced);
