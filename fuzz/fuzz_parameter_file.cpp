// The parameter file as the encoder reads it: the line patterns, the checks
// of every value, the corrections and, when the file describes a small
// enough sequence, the encoding of that sequence from synthetic pictures.
// The file names it gives are replaced before anything is opened or written:
// no statistics or reconstruction files, matrices from a fixed file.
#include <string>

#include "encoder/encoder_state.h"
#include "encoder/parameters.h"
#include "encoder/sequence.h"
#include "fuzz/fuzz_support.h"

namespace {

// A "tiny encode": pictures of at most this many luminance samples, and at
// most this many over all frames. The frame stores are allocated for the
// picture size whatever the frame count, so both bounds count.
constexpr int64_t MAX_PICTURE_SAMPLES = 64 * 64;
constexpr int64_t MAX_ENCODED_SAMPLES = 3 * MAX_PICTURE_SAMPLES;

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

void KeepFilesInScratch(EncoderState& s)
{
    s.recon_name_pattern = "-";
    s.stats_file_name = "/dev/null";
    for (std::string* matrix : {&s.intra_matrix_file, &s.non_intra_matrix_file}) {
        if (!matrix->starts_with('-'))
            *matrix = MatrixFile();
    }
}

bool IsTiny(const EncoderState& s)
{
    const int64_t picture = int64_t{s.horizontal_size} * s.vertical_size;
    return picture <= MAX_PICTURE_SAMPLES && picture * s.frame_count <= MAX_ENCODED_SAMPLES;
}

// A moving gradient, different in every frame and component.
void SyntheticFrame(EncoderState& s, int32_t frame, FrameStore& store)
{
    const int32_t widths[3] = {s.frame_width, s.chroma_frame_width, s.chroma_frame_width};
    const int32_t heights[3] = {s.frame_height, s.chroma_frame_height, s.chroma_frame_height};
    for (int c = 0; c < 3; ++c) {
        uint8_t* plane = store[c];
        for (int32_t y = 0; y < heights[c]; ++y) {
            for (int32_t x = 0; x < widths[c]; ++x)
                plane[y * widths[c] + x] = static_cast<uint8_t>(x * (3 + c) + y * 5 + frame * 7);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string parameterPath = fuzz::ScratchPath("fuzzed.par");
    fuzz::WriteFile(parameterPath, data, size);

    EncoderState s;
    try {
        read_parameter_file(s, parameterPath);
        if (!IsTiny(s))
            return 0;
        KeepFilesInScratch(s);
        read_quant_matrices(s);
        init_encoder(s);
        encode_sequence(s, SyntheticFrame);
    } catch (const EncoderFatal&) {
    }
    close_encoder_streams(s);
    return 0;
}
