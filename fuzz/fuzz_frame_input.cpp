// The encoder's frame readers: three plane files, one planar file or a PPM
// picture, read into a frame store of the geometry a parameter file sets up.
// The first four input bytes choose the picture size, input format, chroma
// format, MPEG-1 or MPEG-2, field/frame settings and colour matrix; the
// parameter file made of them goes through the encoder's own reading and
// checks, so only geometries the encoder accepts reach the readers. The rest
// of the input is the file content (split in three for the plane files).
#include <string>

#include "encoder/core/encoder_state.h"
#include "encoder/input/frame_input.h"
#include "encoder/config/parameters.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t CHOICE_BYTES = 4;
// Small pictures keep every execution short; 48 still spans three macroblocks
// and the reach of the chroma decimation filters.
constexpr int MAX_PICTURE_SIZE = 48;
// Profile 1 (High) allows 4:2:2; 8 is reserved, which skips the profile and
// level checks and so lets 4:4:4 through as well.
constexpr int PROFILES[] = {4, 1, 8};
constexpr int MATRIX_COEFFICIENTS[] = {1, 2, 4, 5, 6, 7};

struct Geometry {
    int width;
    int height;
    int inputFormat;
    int mpeg1;
    int fieldPictures;
    int progressiveSequence;
    int progressiveFrame;
    int chromaFormat;
    int profile;
    int matrixCoefficients;
};

Geometry GeometryOf(const uint8_t* choice)
{
    return {1 + choice[0] % MAX_PICTURE_SIZE,
            1 + choice[1] % MAX_PICTURE_SIZE,
            choice[2] % 3,
            (choice[2] >> 2) & 1,
            (choice[2] >> 3) & 1,
            (choice[2] >> 4) & 1,
            (choice[2] >> 5) & 1,
            1 + choice[3] % 3,
            PROFILES[(choice[3] >> 2) % 3],
            MATRIX_COEFFICIENTS[(choice[3] >> 4) % 6]};
}

std::string ParameterFileFor(const Geometry& g)
{
    const std::string w = std::to_string(g.width);
    const std::string h = std::to_string(g.height);
    const std::string lines[] = {
        "fuzzed frame", "-", "-", "-", "-", "/dev/null", std::to_string(g.inputFormat), "1", "0", "00:00:00:00",
        "1", "1", std::to_string(g.mpeg1), std::to_string(g.fieldPictures), w, h, "2", "3", "1000000.0", "112", "0",
        "0", std::to_string(g.profile), "4", std::to_string(g.progressiveSequence), std::to_string(g.chromaFormat),
        "1", "5", "5", std::to_string(g.matrixCoefficients), w, h, "0", "0", "1 1 1", "0 0 0", "0 0 0", "0 0 0",
        "0 0 0", "0", std::to_string(g.progressiveFrame), "0", "0", "0.0", "0", "0", "0", "0", "0", "0", "2 2 11 11"};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

void WriteSourceFiles(const std::string& name, int inputFormat, const uint8_t* data, size_t size)
{
    switch (inputFormat) {
    case 0: {
        const size_t third = size / 3;
        fuzz::WriteFile(name + ".Y", data, third);
        fuzz::WriteFile(name + ".U", data + third, third);
        fuzz::WriteFile(name + ".V", data + 2 * third, size - 2 * third);
        break;
    }
    case 1: fuzz::WriteFile(name + ".yuv", data, size); break;
    default: fuzz::WriteFile(name + ".ppm", data, size); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < CHOICE_BYTES)
        return 0;
    const Geometry geometry = GeometryOf(data);
    const std::string parameterPath = fuzz::ScratchPath("frame.par");
    const std::string text = ParameterFileFor(geometry);
    fuzz::WriteFile(parameterPath, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const std::string source = fuzz::ScratchPath("frame");
    WriteSourceFiles(source, geometry.inputFormat, data + CHOICE_BYTES, size - CHOICE_BYTES);

    EncoderState s;
    try {
        read_parameter_file(s, parameterPath);
        compute_geometry(s);
        allocate_buffers(s);
        read_frame(s, source, s.new_ref_orig);
    } catch (const EncoderFatal&) {
    }
    return 0;
}
