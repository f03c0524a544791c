// What a logo stream is, read from its headers alone, and whether a receiver
// shows it: one intra-coded picture of a logo size (720 x 576 or 720 x 480) in
// 4:2:0, coded as MPEG-2 (or MPEG-1 for an image whose logos are MPEG-1 now).
// The headers are parsed here without any library: the sequence header, the
// sequence extension (which makes a stream MPEG-2 and gives its chroma
// format), the picture headers and picture coding extensions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/result.h"

enum class MpegVersion { Mpeg1, Mpeg2 };

// The sequence extension's chroma_format codes (MPEG-1 is always 4:2:0).
enum class ChromaFormat : uint8_t { Reserved = 0, Yuv420 = 1, Yuv422 = 2, Yuv444 = 3 };

// The picture_coding_type of an intra-coded picture (P is 2, B 3, D 4).
inline constexpr uint8_t INTRA_CODED_PICTURE = 1;

struct LogoStreamForm {
    MpegVersion version = MpegVersion::Mpeg2;
    // horizontal_size x vertical_size, with the sequence extension's high bits.
    int width = 0;
    int height = 0;
    ChromaFormat chroma = ChromaFormat::Yuv420;
    // The picture_coding_type of each picture; the two field pictures of one
    // frame count as one picture, of its first field's type unless a later
    // field is not intra coded.
    std::vector<uint8_t> pictureTypes;
    // The last start code is the sequence end code (zero bytes may follow).
    bool endsWithEndCode = false;
};

// The headers of STREAM. A Failure (without a path) when it does not begin
// with a sequence header or a header it needs is cut short.
Result<LogoStreamForm> ReadLogoStreamForm(std::span<const uint8_t> stream);

// Whether FORM is what a receiver shows as a logo: MPEG-2 (or MPEG-1 when
// MPEG1ACCEPTED), 720 x 576 or 720 x 480, 4:2:0, one intra-coded picture.
// The reason says what the stream is and what is needed, "352 x 288; a logo
// must be 720 x 576 or 720 x 480". The end code is not looked at.
Status CheckLogoForm(const LogoStreamForm& form, bool mpeg1Accepted);

// CheckLogoForm of STREAM's headers, and the stream must end with its
// sequence end code.
Status CheckLogoStream(std::span<const uint8_t> stream, bool mpeg1Accepted);

// Whether the logos an image holds now, LOGOSTREAMS (the payloads of its logo
// chunks), are MPEG-1: every payload that reads as a stream is MPEG-1, and one
// at least does. A receiver whose logos are MPEG-1 may show nothing else, so
// ready MPEG-1 streams are taken for such an image.
bool AreMpeg1Logos(std::span<const std::span<const uint8_t>> logoStreams);

// A ready stream as it goes into a logo chunk.
struct ReadyLogoStream {
    std::vector<uint8_t> bytes;
    // The stream lacked only its sequence end code, which has been appended.
    bool endCodeAppended = false;
};

// STREAM checked by CheckLogoForm. A stream without its sequence end code is
// taken with one appended when it then decodes whole; otherwise it is refused
// as incomplete, with the decoder's reason.
Result<ReadyLogoStream> TakeReadyLogoStream(std::span<const uint8_t> stream, bool mpeg1Accepted);
