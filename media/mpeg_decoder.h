// Decoding of logo streams: MPEG-1 and MPEG-2 video elementary streams whose
// first picture is intra coded, as a frame or as two fields, in 4:2:0. The
// picture is decoded by libmpeg2 in a child process, so that a stream that
// breaks it cannot harm the program; every slice of the stream is then
// checked by libavcodec's decoder in the program insignio-slice-check. Nothing
// outside this unit sees either library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/result.h"
#include "media/ycbcr_picture.h"

// Pictures larger than this either way are refused before any memory is
// taken for them (logos are 720 x 576 or 720 x 480).
inline constexpr int MAX_DECODED_PICTURE_SIDE = 4096;

// The first picture of the stream DATA (SIZE bytes), at the size its sequence
// header gives (horizontal_size x vertical_size). The stream must end with a
// sequence end code (zero bytes after it are allowed) and every macroblock
// row of the picture must decode to its end, and every slice without an
// error; otherwise, and for anything that is not such a stream, a Failure
// (with an empty path) says why.
Result<YCbCrPicture> DecodeLogoStream(const uint8_t* data, std::size_t size);
