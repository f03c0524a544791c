/*
 * Runs ffmpeg on its lavfi test source, lets it write an .m2v file into the test's folder and
 * hands back the bytes of that file.
 */
#include "tests/support/ffmpeg_streams.h"

#include <stdexcept>

std::vector<uint8_t> ffmpeg_stream(const TempDir& dir, const std::string& codec, const std::string& size, int frames,
                                   const std::string& pixels)
{
    // The name is built from all four parameters, and -y lets a repeated call replace its file.
    const std::filesystem::path out = dir.file(codec + size + std::to_string(frames) + pixels + ".m2v");
    const ProgramResult r = run_program("/usr/bin/ffmpeg",
                                        {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25",
                                         "-frames:v", std::to_string(frames), "-c:v", codec, "-pix_fmt", pixels, "-q:v",
                                         "4", out.string()});
    if (r.exit_code != 0)
        throw std::runtime_error("ffmpeg failed: " + r.err);
    return read_file_bytes(out);
}
