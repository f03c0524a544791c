/*
 * Gets pictures into PlanarFrame form from three sources (a decoded stream, reconstruction files,
 * a frame store) and measures how far two of them differ. PictureLayout supplies the plane sizes
 * by which raw bytes are cut up or checked. Both ffmpeg helpers exchange data through files in a
 * TempDir that disappears when they return, so results are copied into memory first.
 */
#include "tests/support/stream_check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "tests/support/test_files.h"

// Components 1 and 2 share one size. At 720 x 576 in format 1, component 0 has 414720 samples and
// each chroma plane 360 * 288 = 103680.
size_t PictureLayout::plane_size(int component) const
{
    if (component == 0)
        return static_cast<size_t>(width) * static_cast<size_t>(height);
    return static_cast<size_t>(chroma_width()) * static_cast<size_t>(chroma_height());
}

std::string PictureLayout::pix_fmt() const
{
    switch (chroma_format) {
    case 2:
        return "yuv422p";
    case 3:
        return "yuv444p";
    default:
        return "yuv420p";
    }
}

DecodeResult decode_with_ffmpeg(const std::filesystem::path& stream, const PictureLayout& layout)
{
    TempDir work;
    const std::filesystem::path raw = work.file("decoded.yuv");
    // Passthrough keeps ffmpeg from repeating or dropping frames to hold a constant rate, so the
    // frame count is that of the stream. At log level "error", standard error stays free of
    // banners and progress and can serve as the error text.
    const ProgramResult run = run_program("/usr/bin/ffmpeg",
                                          {"-nostdin", "-v", "error", "-xerror", "-i", stream.string(), "-fps_mode",
                                           "passthrough", "-f", "rawvideo", "-pix_fmt", layout.pix_fmt(),
                                           raw.string()});
    DecodeResult result;
    result.exit_code = run.exit_code;
    result.errors = run.err;
    // Failure is reported in the result, not thrown: exit code and error text are already set and
    // frames stays empty.
    if (run.exit_code != 0 || !std::filesystem::exists(raw))
        return result;
    const std::vector<uint8_t> bytes = read_file_bytes(raw);
    const size_t frame_size = layout.plane_size(0) + 2 * layout.plane_size(1);
    // Testing for zero first protects the modulo. On this path exit_code is still 0, so only the
    // error text and the empty frame list tell the caller. A 720 x 576 4:2:0 frame takes 622080
    // bytes, so 1244160 bytes make two frames.
    if (frame_size == 0 || bytes.size() % frame_size != 0) {
        result.errors += "decoded size " + std::to_string(bytes.size()) + " is not a whole number of frames\n";
        return result;
    }
    for (size_t offset = 0; offset < bytes.size(); offset += frame_size) {
        PlanarFrame frame;
        // The raw file holds each frame's three planes back to back without padding, so position
        // simply walks on by each plane's size.
        size_t position = offset;
        for (int c = 0; c < 3; ++c) {
            const size_t size = layout.plane_size(c);
            frame.planes[c].assign(bytes.begin() + static_cast<ptrdiff_t>(position),
                                   bytes.begin() + static_cast<ptrdiff_t>(position + size));
            position += size;
        }
        result.frames.push_back(std::move(frame));
    }
    return result;
}

PlanarFrame read_reconstruction(const std::filesystem::path& base, const PictureLayout& layout)
{
    static constexpr const char* suffixes[3] = {".Y", ".U", ".V"};
    PlanarFrame frame;
    for (int c = 0; c < 3; ++c) {
        const std::filesystem::path name = base.string() + suffixes[c];
        frame.planes[c] = read_file_bytes(name);
        if (frame.planes[c].size() != layout.plane_size(c))
            throw std::runtime_error(name.string() + " has " + std::to_string(frame.planes[c].size()) +
                                     " bytes, expected " + std::to_string(layout.plane_size(c)));
    }
    return frame;
}

double plane_psnr(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    if (a.size() != b.size() || a.empty())
        throw std::invalid_argument("plane_psnr needs two planes of the same, non-zero size");
    double squared_error = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squared_error += d * d;
    }
    // Sums of whole-number squares are exact here, so zero means identical planes; returning now
    // avoids dividing by a zero mse below. A difference of 1 in every sample gives mse 1 and about
    // 48.13 dB.
    if (squared_error == 0.0)
        return std::numeric_limits<double>::infinity();
    const double mse = squared_error / static_cast<double>(a.size());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Taking the minimum keeps damage in one chroma plane from being hidden by two good planes. Planes
// of unequal or zero size make plane_psnr throw.
double frame_psnr(const PlanarFrame& a, const PlanarFrame& b)
{
    double lowest = std::numeric_limits<double>::infinity();
    for (int c = 0; c < 3; ++c)
        lowest = std::min(lowest, plane_psnr(a.planes[c], b.planes[c]));
    return lowest;
}

PlanarFrame planar_frame(const FrameStore& store)
{
    PlanarFrame frame;
    for (size_t c = 0; c < 3; ++c)
        frame.planes[c].assign(store.planes[c].begin(), store.planes[c].end());
    return frame;
}

double shown_rgb_psnr(const PlanarFrame& frame, std::span<const uint8_t> rgb, int32_t width, int32_t height)
{
    TempDir work;
    std::vector<uint8_t> yuv;
    for (const std::vector<uint8_t>& plane : frame.planes)
        yuv.insert(yuv.end(), plane.begin(), plane.end());
    write_file_bytes(work.file("picture.yuv"), yuv);
    write_file_bytes(work.file("picture.rgb"), std::vector<uint8_t>(rgb.begin(), rgb.end()));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Raw input carries no header, so format and size are spelled out for both files. The log
    // level stays at its default because the psnr filter reports its summary as an informational
    // message on standard error, which is parsed below.
    const ProgramResult run = run_program(
        "/usr/bin/ffmpeg",
        {"-nostdin", "-hide_banner", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i",
         work.file("picture.yuv").string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-i",
         work.file("picture.rgb").string(), "-lavfi",
         "[0:v]scale=flags=bicubic+accurate_rnd+full_chroma_int,format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr",
         "-f", "null", "-"});
    const std::string key = "average:";
    // The search runs from the end to find the final summary. The value reaches to the next space:
    // "average:41.25 min:" yields "41.25".
    const size_t at = run.err.rfind(key);
    if (run.exit_code != 0 || at == std::string::npos)
        return std::numeric_limits<double>::quiet_NaN();
    const std::string value = run.err.substr(at + key.size(), run.err.find(' ', at) - at - key.size());
    return value == "inf" ? std::numeric_limits<double>::infinity() : std::stod(value);
}
