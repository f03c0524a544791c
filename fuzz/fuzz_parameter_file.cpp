// The parameter file as the encoder reads it: the line patterns, the checks
// of every value, the corrections and, when the file describes a small
// enough sequence, encoder sessions on synthetic pictures. Matrix files the
// file names are replaced by a fixed one before anything is opened; the
// sessions write no statistics or reconstruction files.
// Properties: a second run of a session gives the same stream as the first,
// and the still-picture shortcut (every frame the same picture, transformed
// once) gives the same stream as coding every frame.
#include <string>

#include "encoder/core/encoder_state.h"
#include "encoder/config/parameters.h"
#include "encoder/sequence/session.h"
#include "fuzz/fuzz_support.h"

namespace {

// A "tiny encode": pictures of at most this many luminance samples, and at
// most this many over all frames. The frame stores are allocated for the
// picture size whatever the frame count, so both bounds count.
constexpr int64_t MAX_PICTURE_SAMPLES = 64 * 64;
constexpr int64_t MAX_ENCODED_SAMPLES = 3 * MAX_PICTURE_SAMPLES;
// Lines 4 and 5 of a parameter file name the intra and non-intra matrix files.
constexpr size_t FIRST_MATRIX_LINE = 3;
constexpr size_t LAST_MATRIX_LINE = 4;

const std::string& MatrixFile()
{
    static const std::string path = [] {
        std::string values;
        for (int i = 0; i < 64; ++i)
            values += std::to_string(8 + i) + (i % 8 == 7 ? "\n" : " ");
        const std::string file = fuzz::ScratchPath("matrix.txt");
        fuzz::WriteFile(file, reinterpret_cast<const uint8_t*>(values.data()), values.size());
        return file;
    }();
    return path;
}

// The input with every matrix file name it gives (a name not starting with
// '-') replaced by the fixed matrix file.
std::string WithFixedMatrixFiles(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string result;
    size_t line = 0;
    for (size_t start = 0; start < text.size(); ++line) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string content = text.substr(start, end - start);
        const bool namesMatrix = line >= FIRST_MATRIX_LINE && line <= LAST_MATRIX_LINE && !content.starts_with('-');
        result += namesMatrix ? MatrixFile() : content;
        if (end < text.size())
            result += '\n';
        start = end + 1;
    }
    return result;
}

bool IsTiny(const EncoderState& s)
{
    const int64_t picture = int64_t{s.horizontal_size} * s.vertical_size;
    return picture <= MAX_PICTURE_SAMPLES && picture * s.frame_count <= MAX_ENCODED_SAMPLES;
}

// One gradient picture for every frame, so that the still-picture shortcut
// and the frame-by-frame coding must agree.
void SyntheticFrame(EncoderState& s, int32_t, FrameStore& store)
{
    const int32_t widths[3] = {s.frame_width, s.chroma_frame_width, s.chroma_frame_width};
    const int32_t heights[3] = {s.frame_height, s.chroma_frame_height, s.chroma_frame_height};
    for (int c = 0; c < 3; ++c) {
        uint8_t* plane = store[c];
        for (int32_t y = 0; y < heights[c]; ++y) {
            for (int32_t x = 0; x < widths[c]; ++x)
                plane[y * widths[c] + x] = static_cast<uint8_t>(x * (3 + c) + y * 5);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string parameterPath = fuzz::ScratchPath("fuzzed.par");
    const std::string text = WithFixedMatrixFiles(data, size);
    fuzz::WriteFile(parameterPath, reinterpret_cast<const uint8_t*>(text.data()), text.size());

    try {
        EncoderState parsed;
        read_parameter_file(parsed, parameterPath);
        if (!IsTiny(parsed))
            return 0;
        const SessionNames names{"fuzzed", fuzz::ScratchFolder()};
        EncoderSession session(parameterPath, names, SyntheticFrame, false);
        const std::vector<uint8_t> first = session.encode(parsed.bit_rate);
        FUZZ_CHECK(!first.empty());
        FUZZ_CHECK(session.encode(parsed.bit_rate) == first);
        EncoderSession still(parameterPath, names, SyntheticFrame, true);
        FUZZ_CHECK(still.encode(parsed.bit_rate) == first);
    } catch (const EncoderFatal&) {
    }
    return 0;
}
