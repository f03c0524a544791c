/*
 * Lets a test read back what encoder code wrote through an EncoderState. The capture holds only a
 * reference: the statistics file and the bit writer live in the state, so the state must outlive
 * the capture.
 */
#include "tests/support/stream_capture.h"

#include <cstdio>
#include <stdexcept>

#include "encoder/stream/bit_writer.h"

namespace {

std::FILE* open_temporary_file()
{
    std::FILE* f = std::tmpfile();
    if (!f)
        throw std::runtime_error("tmpfile failed");
    return f;
}

// Relies on the file position standing at the end, so that ftell gives the length. C streams need
// a flush or seek between writing and reading; the closing seek lets later statistics append.
std::vector<uint8_t> whole_content(std::FILE* f)
{
    std::fflush(f);
    const long end = std::ftell(f);
    std::rewind(f);
    std::vector<uint8_t> content(static_cast<size_t>(end));
    const size_t got = std::fread(content.data(), 1, content.size(), f);
    std::fseek(f, end, SEEK_SET);
    if (got != content.size())
        throw std::runtime_error("reading back a temporary file failed");
    return content;
}

}  // namespace

StreamCapture::StreamCapture(EncoderState& s) : s_(s)
{
    s_.owned_statistics_file = open_temporary_file();
    s_.statistics = statistics_into(s_.owned_statistics_file);
    reset_bit_writer(s_);
}

StreamCapture::~StreamCapture()
{
    std::fclose(s_.owned_statistics_file);
    // tmpfile's file vanishes on closing, so the state must not keep pointing at it.
    s_.owned_statistics_file = nullptr;
    s_.statistics = {};
}

std::vector<uint8_t> StreamCapture::bytes() const
{
    return finished_bytes(s_.bit_writer);
}

std::string StreamCapture::bits() const
{
    std::string out;
    for (const uint8_t byte : bytes())
        out += field_bits(byte, 8);
    // pending_bits is the field width, so leading zeros survive and 0 adds nothing.
    out += field_bits(unfinished_bits(s_.bit_writer), s_.bit_writer.pending_bits);
    return out;
}

std::string StreamCapture::stats() const
{
    const std::vector<uint8_t> content = whole_content(s_.owned_statistics_file);
    return std::string(content.begin(), content.end());
}

// For value 5 and n 4, bits 3 down to 0 give "0101".
std::string field_bits(int64_t value, int n)
{
    std::string out;
    for (int i = n - 1; i >= 0; --i)
        out += ((value >> i) & 1) ? '1' : '0';
    return out;
}

std::string bits_of(const std::string& spaced)
{
    std::string out;
    for (const char c : spaced)
        if (c != ' ')
            out += c;
    return out;
}
