// A batch update that writes a logo of the other standard than the one its
// chunk holds (an NTSC picture into a PAL image, or the other way round) says
// so on standard error and still writes it; a logo of the same standard, or
// a chunk whose stream declares no size, gets no warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/encoder_runs.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"
#include "tools/bitmap_writer.h"

namespace {

namespace fs = std::filesystem;

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";
const fs::path SOURCE_DIR = INSIGNIO_SOURCE_DIR;

std::vector<uint8_t> stream_of(const char* parameters, int width, int height)
{
    TempDir dir;
    write_file_bytes(dir.file("card.ppm"), make_ppm(width, height, test_card(width, height)));
    run_encoder((SOURCE_DIR / "params" / parameters).string(), dir.file("out.m2v").string(), "card", 2000000.0,
                dir.path().string() + "/");
    return read_file_bytes(dir.file("out.m2v"));
}

TEST(OtherStandardWarning, IsPrintedOnlyForALogoOfTheOtherStandard)
{
    TempDir dir;
    ScopedEnvironment environment;
    environment.without_display();
    const std::vector<uint8_t> pal = stream_of("pal.par", 720, 576);
    const std::vector<uint8_t> ntsc = stream_of("ntsc.par", 720, 480);
    const struct {
        const char* what;
        std::vector<uint8_t> held;
        int height;
        bool warned;
    } cases[] = {
        {"NTSC picture, PAL image", pal, 480, true},
        {"PAL picture, NTSC image", ntsc, 576, true},
        {"PAL picture, PAL image", pal, 576, false},
        {"NTSC picture, NTSC image", ntsc, 480, false},
        {"a chunk without a stream", std::vector<uint8_t>(40, 7), 480, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestChunk> chunks = standard_chunks();
        chunks[1].room = 0x10000;
        chunks[1].payload = c.held;
        const fs::path image = dir.file("fw.abs");
        write_file_bytes(image, make_image(chunks, "V1"));
        const fs::path picture = dir.file("boot.bmp");
        write_file_bytes(picture, make_bmp24(720, c.height, test_card(720, c.height)));
        const ProgramResult r = run_program(INSIGNIO, {image.string(), "-t", picture.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string warning = "warning: " + picture.string() + " makes a 720 x " + std::to_string(c.height) +
                                    (c.height == 480 ? " (NTSC)" : " (PAL)") + " logo, and the image's boot logo is 720 x " +
                                    (c.height == 480 ? "576 (PAL)" : "480 (NTSC)") +
                                    ": the receiver may not show it as meant\n";
        EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << r.err;
        EXPECT_EQ(r.err.find("warning:") != std::string::npos, c.warned) << r.err;
    }
}

}  // namespace
