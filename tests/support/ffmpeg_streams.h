// Streams of the kinds a user may hand in as ready logos, made by ffmpeg run
// as a black-box command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

// FRAMES frames of ffmpeg's test pattern at SIZE ("720x576"), coded by CODEC
// ("mpeg2video", "mpeg1video") in PIXELS chroma ("yuv420p"); made in DIR.
// ffmpeg writes no sequence end code. Throws when ffmpeg fails.
std::vector<uint8_t> ffmpeg_stream(const TempDir& dir, const std::string& codec, const std::string& size, int frames,
                                   const std::string& pixels = "yuv420p");
