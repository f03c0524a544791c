/*
 * Judges whether an MPEG video stream can serve as a logo, from its headers and without decoding
 * it in the usual case. One pass over the start codes collects version, size, chroma format and
 * picture types into a form, and a separate check compares that form with what a logo must be. Two
 * entry points build on both steps: one demands a sequence end code, the other returns a copy of
 * the stream and may append the missing code. The appended form is accepted only after a trial
 * decode, since headers alone do not show that the picture data is complete.
 */
#include "media/logo_stream_form.h"

#include <algorithm>
#include <array>
#include <string>

#include "media/mpeg_decoder.h"

namespace {

// Start codes are 00 00 01 and one byte naming what follows.
constexpr uint8_t PICTURE_START_CODE = 0x00;
constexpr uint8_t SEQUENCE_HEADER_CODE = 0xB3;
constexpr uint8_t EXTENSION_START_CODE = 0xB5;
constexpr uint8_t SEQUENCE_END_CODE = 0xB7;
constexpr std::array<uint8_t, 4> SEQUENCE_END_BYTES = {0x00, 0x00, 0x01, SEQUENCE_END_CODE};
constexpr size_t START_CODE_SIZE = 4;

// The extension_start_code_identifier of the two extensions read here.
constexpr unsigned SEQUENCE_EXTENSION_ID = 1;
constexpr unsigned PICTURE_CODING_EXTENSION_ID = 8;
// picture_structure 3 is a frame picture; 1 and 2 are a top and a bottom field.
constexpr unsigned FRAME_PICTURE = 3;

// The bytes each header needs after its start code for the fields read:
// sizes (sequence header), chroma format and size extensions (sequence
// extension), picture_coding_type (picture header), picture_structure
// (picture coding extension).
constexpr size_t SEQUENCE_HEADER_BYTES = 3;
// Derived from the last bit read: the sizes end after bit 23, the sequence extension fields after
// bit 18, picture_structure after bit 23 and picture_coding_type after bit 12. Reading a further
// field may need a larger number here.
constexpr size_t EXTENSION_BYTES = 3;
constexpr size_t PICTURE_HEADER_BYTES = 2;

// The logo sizes a receiver shows: PAL and NTSC frames.
constexpr std::array<std::array<int, 2>, 2> LOGO_SIZES = {{{720, 576}, {720, 480}}};

// COUNT bits from bit FIRST (0 the top bit of BYTES[0]) of a big-endian field.
unsigned Bits(const uint8_t* bytes, unsigned first, unsigned count)
{
    // The bytes 2D 02 40 give 2D0, which is 720, for bits 0 to 11 and 240, which is 576, for bits
    // 12 to 23. The caller must make sure the bytes exist.
    unsigned value = 0;
    for (unsigned bit = first; bit < first + count; ++bit)
        value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
    return value;
}

// The offsets of every start code prefix 00 00 01 in STREAM.
std::vector<size_t> StartCodes(std::span<const uint8_t> stream)
{
    std::vector<size_t> codes;
    // The bound leaves room for the byte after the prefix, so stream[at + 3] is valid for each
    // offset returned; a bare prefix at the very end is not reported.
    for (size_t at = 0; at + 3 < stream.size();) {
        if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1) {
            codes.push_back(at);
            // Steps over the prefix but not the code byte, because a code byte of 00 may itself
            // begin the next prefix.
            at += 3;
        } else {
            ++at;
        }
    }
    return codes;
}

// The structure keeps its default unless a picture coding extension follows the picture header, so
// MPEG-1 pictures, which have none, count as frames.
struct CodedPicture {
    uint8_t type;
    unsigned structure = FRAME_PICTURE;
};

// Two field pictures in a row make one frame: the first field's type unless
// the second is not intra coded.
std::vector<uint8_t> FrameTypes(const std::vector<CodedPicture>& pictures)
{
    // Fields typed 1 and 2 become a single entry of 2, while two fields of type 1 become a single
    // 1. Without this pairing an intra picture coded as two fields would be counted as two
    // pictures.
    std::vector<uint8_t> types;
    bool fieldOpen = false;
    for (const CodedPicture& picture : pictures) {
        if (picture.structure != FRAME_PICTURE && fieldOpen) {
            // An open field implies that its type was pushed just before, so types is not empty
            // here.
            if (picture.type != INTRA_CODED_PICTURE)
                types.back() = picture.type;
            fieldOpen = false;
            continue;
        }
        types.push_back(picture.type);
        // A lone field followed by a frame picture keeps its own entry, and the frame gets
        // another.
        fieldOpen = picture.structure != FRAME_PICTURE;
    }
    return types;
}

// Zero bytes after the end code are accepted as padding, and so is nothing at all; any other byte
// means the stream goes on.
bool EndsAfter(std::span<const uint8_t> stream, size_t endCodeAt)
{
    return std::all_of(stream.begin() + static_cast<ptrdiff_t>(endCodeAt + START_CODE_SIZE), stream.end(),
                       [](uint8_t byte) { return byte == 0; });
}

std::string PictureTypeName(uint8_t type)
{
    switch (type) {
    case 2: return "a predicted (P) picture";
    case 3: return "a bidirectionally predicted (B) picture";
    case 4: return "a DC-only (D) picture";
    default: return "a picture of coding type " + std::to_string(type);
    }
}

std::string ChromaName(ChromaFormat chroma)
{
    switch (chroma) {
    case ChromaFormat::Yuv420: return "4:2:0";
    case ChromaFormat::Yuv422: return "4:2:2";
    case ChromaFormat::Yuv444: return "4:4:4";
    case ChromaFormat::Reserved: break;
    }
    return "reserved chroma format 0";
}

Failure NotAStream(const std::string& why)
{
    return Failure{"", "not an MPEG video stream (" + why + ")"};
}

}  // namespace

Result<LogoStreamForm> ReadLogoStreamForm(std::span<const uint8_t> stream)
{
    const std::vector<size_t> codes = StartCodes(stream);
    // The order matters: an offset of 0 in the list proves that the stream has at least four bytes
    // before stream[3] is read.
    if (codes.empty() || codes.front() != 0 || stream[3] != SEQUENCE_HEADER_CODE)
        return NotAStream("it does not begin with a sequence header");
    LogoStreamForm form;
    form.version = MpegVersion::Mpeg1;
    std::vector<CodedPicture> pictures;
    for (size_t i = 0; i < codes.size(); ++i) {
        const size_t at = codes[i];
        const uint8_t code = stream[at + 3];
        const uint8_t* body = stream.data() + at + START_CODE_SIZE;
        // A picture start code's last byte, 00, may begin the next prefix
        // (00 00 01 00 00 01 B7, as decoders find start codes): the header
        // between them is empty.
        const size_t bodyEnd = i + 1 < codes.size() ? codes[i + 1] : stream.size();
        // In the overlapping case bodyEnd is at + 3, less than the start of the body, and the
        // plain subtraction would wrap to a huge size.
        const size_t bodySize = bodyEnd > at + START_CODE_SIZE ? bodyEnd - at - START_CODE_SIZE : 0;
        // Sequence headers repeated later in the stream are passed over, so the first one decides
        // the size.
        if (code == SEQUENCE_HEADER_CODE && i == 0) {
            if (bodySize < SEQUENCE_HEADER_BYTES)
                return NotAStream("its sequence header is cut short");
            form.width = static_cast<int>(Bits(body, 0, 12));
            form.height = static_cast<int>(Bits(body, 12, 12));
        } else if (code == EXTENSION_START_CODE && bodySize >= 1) {
            const unsigned id = Bits(body, 0, 4);
            if (bodySize < EXTENSION_BYTES &&
                (id == SEQUENCE_EXTENSION_ID || id == PICTURE_CODING_EXTENSION_ID))
                return NotAStream("an extension is cut short");
            // A sequence extension is what tells MPEG-2 from MPEG-1. Once the version has changed
            // or a picture has begun, further ones are ignored, so the size bits are merged at
            // most once.
            if (id == SEQUENCE_EXTENSION_ID && form.version == MpegVersion::Mpeg1 && pictures.empty()) {
                form.version = MpegVersion::Mpeg2;
                form.chroma = static_cast<ChromaFormat>(Bits(body, 13, 2));
                // The extension carries the two bits above the header's 12: a value of 1 adds 4096
                // to the width, and 0 leaves 720 as it is.
                form.width |= static_cast<int>(Bits(body, 15, 2) << 12);
                form.height |= static_cast<int>(Bits(body, 17, 2) << 12);
            } else if (id == PICTURE_CODING_EXTENSION_ID && !pictures.empty()) {
                // The extension belongs to the picture header read last; one that comes before any
                // picture is ignored.
                pictures.back().structure = Bits(body, 22, 2);
            }
        } else if (code == PICTURE_START_CODE) {
            if (bodySize < PICTURE_HEADER_BYTES)
                return NotAStream("a picture header is cut short");
            // The type follows the 10 bits of temporal_reference: header bytes 00 08 give type 1.
            pictures.push_back({static_cast<uint8_t>(Bits(body, 10, 3))});
        }
    }
    form.pictureTypes = FrameTypes(pictures);
    const size_t last = codes.back();
    // The end code must be the last start code; one in the middle of the stream does not count.
    form.endsWithEndCode = stream[last + 3] == SEQUENCE_END_CODE && EndsAfter(stream, last);
    return form;
}

Status CheckLogoForm(const LogoStreamForm& form, bool mpeg1Accepted)
{
    // The checks run from the stream as a whole down to its picture, and the first one that fails
    // supplies the reason, so a stream with several faults reports one.
    if (form.version == MpegVersion::Mpeg1 && !mpeg1Accepted)
        return Failure{"", "MPEG-1 stream; a logo must be MPEG-2"};
    const bool logoSize = std::any_of(LOGO_SIZES.begin(), LOGO_SIZES.end(), [&](const std::array<int, 2>& size) {
        return size[0] == form.width && size[1] == form.height;
    });
    if (!logoSize)
        return Failure{"", std::to_string(form.width) + " x " + std::to_string(form.height) +
                               "; a logo must be 720 x 576 or 720 x 480"};
    if (form.chroma != ChromaFormat::Yuv420)
        return Failure{"", ChromaName(form.chroma) + " chroma; a logo must be 4:2:0"};
    const size_t count = form.pictureTypes.size();
    if (count == 0)
        return Failure{"", "no picture; a logo must be one intra picture"};
    if (count > 1)
        return Failure{"", std::to_string(count) + " pictures; a logo must be one intra picture"};
    // The count is exactly 1 here, so front() is valid.
    if (form.pictureTypes.front() != INTRA_CODED_PICTURE)
        return Failure{"", PictureTypeName(form.pictureTypes.front()) + "; a logo must be one intra picture"};
    return Success();
}

bool AreMpeg1Logos(std::span<const std::span<const uint8_t>> logoStreams)
{
    bool mpeg1 = false;
    for (std::span<const uint8_t> stream : logoStreams) {
        const Result<LogoStreamForm> form = ReadLogoStreamForm(stream);
        // Unreadable streams have no say. The result is true when at least one stream can be read
        // and each readable one is MPEG-1; an empty list gives false.
        if (!form)
            continue;
        if (form->version != MpegVersion::Mpeg1)
            return false;
        mpeg1 = true;
    }
    return mpeg1;
}

Status CheckLogoStream(std::span<const uint8_t> stream, bool mpeg1Accepted)
{
    const Result<LogoStreamForm> form = ReadLogoStreamForm(stream);
    if (!form)
        return form.Error();
    // The form is checked before the end code, so a stream of the wrong size is reported as such
    // even when it is also cut short.
    if (Status fits = CheckLogoForm(*form, mpeg1Accepted); !fits)
        return fits;
    if (!form->endsWithEndCode)
        return Failure{"", "not a whole MPEG video stream (it does not end with a sequence end code)"};
    return Success();
}

Result<ReadyLogoStream> TakeReadyLogoStream(std::span<const uint8_t> stream, bool mpeg1Accepted)
{
    const Result<LogoStreamForm> form = ReadLogoStreamForm(stream);
    if (!form)
        return form.Error();
    if (Status fits = CheckLogoForm(*form, mpeg1Accepted); !fits)
        return fits.Error();
    // The result owns a copy of the bytes, so the caller's buffer is left unchanged and may go
    // away afterwards.
    ReadyLogoStream ready{{stream.begin(), stream.end()}, false};
    if (form->endsWithEndCode)
        return ready;
    // The code is added before decoding so that the decoder sees exactly the bytes that would be
    // handed out.
    ready.bytes.insert(ready.bytes.end(), SEQUENCE_END_BYTES.begin(), SEQUENCE_END_BYTES.end());
    const Result<YCbCrPicture> decoded = DecodeLogoStream(ready.bytes.data(), ready.bytes.size());
    if (!decoded)
        return Failure{"", "not a whole MPEG video stream (it does not end with a sequence end code, and with one "
                           "it does not decode: " + decoded.Error().reason + ")"};
    // Tells the caller that the bytes differ from the input by the four added at the end.
    ready.endCodeAppended = true;
    return ready;
}
