#include "platform/mpeg_decoder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <mpeg2dec/mpeg2.h>
}

#include "platform/file_io.h"

namespace {

// The sequence end code 00 00 01 B7: the last thing in a complete stream.
constexpr std::array<uint8_t, 4> SEQUENCE_END_CODE = {0x00, 0x00, 0x01, 0xB7};
constexpr unsigned MACROBLOCK_SIZE = 16;
constexpr unsigned CHROMA_ROWS_PER_MACROBLOCK = 8;

// libmpeg2 chooses its inverse DCT and motion compensation once per process.
// The plain C routines are taken on every machine, so that a preview shows
// the same samples everywhere; their first set-up is made thread-safe here,
// since previews are decoded on worker threads.
void ChoosePlainRoutinesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mpeg2_accel(0); });
}

// A stream is complete when its last bytes, apart from zero filler, are the
// sequence end code.
bool EndsWithSequenceEndCode(const uint8_t* data, std::size_t size)
{
    while (size > 0 && data[size - 1] == 0)
        --size;
    return size >= SEQUENCE_END_CODE.size() &&
           std::equal(SEQUENCE_END_CODE.begin(), SEQUENCE_END_CODE.end(), data + size - SEQUENCE_END_CODE.size());
}

// Collects the first picture from the decoder: libmpeg2 hands over every
// macroblock row it has decoded to its end (a row cut short by an error is
// never handed over), which is how an incomplete picture is noticed.
class FirstPictureCollector {
public:
    Failure* Problem() { return m_problem.path.empty() && m_problem.reason.empty() ? nullptr : &m_problem; }
    bool Complete() const { return m_nRowsExpected > 0 && m_nRowsCopied == m_nRowsExpected; }
    YCbCrPicture& Picture() { return m_picture; }

    // The sequence's sizes: checked, and the picture's planes made.
    bool Prepare(const mpeg2_sequence_t& sequence)
    {
        if (m_bPrepared)
            return Fail("the picture size changes before the first picture is complete");
        if (sequence.picture_width == 0 || sequence.picture_height == 0 ||
            sequence.picture_width > MAX_DECODED_PICTURE_SIDE || sequence.picture_height > MAX_DECODED_PICTURE_SIDE ||
            sequence.width < sequence.picture_width || sequence.height < sequence.picture_height)
            return Fail("the picture size " + std::to_string(sequence.picture_width) + " x " +
                        std::to_string(sequence.picture_height) + " is not supported");
        if (sequence.chroma_width * 2 != sequence.width || sequence.chroma_height * 2 != sequence.height)
            return Fail("only 4:2:0 pictures are supported");
        m_nCodedWidth = sequence.width;
        m_nCodedHeight = sequence.height;
        m_picture.Allocate(static_cast<int>(sequence.picture_width), static_cast<int>(sequence.picture_height));
        m_picture.matrixCoefficients = sequence.matrix_coefficients;
        m_bPrepared = true;
        return true;
    }

    // A picture (or field) starts. Only the first frame, or its two fields,
    // are kept; it must be intra coded.
    void StartPicture(const mpeg2_picture_t& picture)
    {
        ++m_nPicturesStarted;
        const bool field = picture.nb_fields == 1;
        if (m_nPicturesStarted == 1) {
            if ((picture.flags & PIC_MASK_CODING_TYPE) != PIC_FLAG_CODING_TYPE_I) {
                Fail("the first picture is not intra coded");
                return;
            }
            m_bFieldPictures = field;
            m_nRowsExpected = (m_bFieldPictures ? 2 : 1) * RowsPerPicture();
        }
        m_bKeeping = m_bPrepared && (m_nPicturesStarted == 1 || (m_bFieldPictures && m_nPicturesStarted == 2 && field));
        m_nParity = field && !(picture.flags & PIC_FLAG_TOP_FIELD_FIRST) ? 1 : 0;
    }

    // One macroblock row, V_OFFSET lines down the frame or the field: SRC
    // points at its first luma, Cb and Cr lines in the decoder's buffers.
    void CopyRow(const uint8_t* const* src, unsigned vOffset)
    {
        if (!m_bKeeping || vOffset % MACROBLOCK_SIZE != 0 || vOffset / MACROBLOCK_SIZE >= RowsPerPicture())
            return;
        const unsigned lineStep = m_bFieldPictures ? 2 : 1;
        CopyLines(src[0], m_nCodedWidth * lineStep, vOffset, MACROBLOCK_SIZE, m_picture.y, m_picture.width,
                  m_picture.height);
        const unsigned chromaStride = m_nCodedWidth / 2 * lineStep;
        CopyLines(src[1], chromaStride, vOffset / 2, CHROMA_ROWS_PER_MACROBLOCK, m_picture.cb, m_picture.ChromaWidth(),
                  m_picture.ChromaHeight());
        CopyLines(src[2], chromaStride, vOffset / 2, CHROMA_ROWS_PER_MACROBLOCK, m_picture.cr, m_picture.ChromaWidth(),
                  m_picture.ChromaHeight());
        ++m_nRowsCopied;
    }

    bool Fail(const std::string& reason)
    {
        if (!Problem())
            m_problem = {"", reason};
        return false;
    }

private:
    // Macroblock rows of one frame picture or of one field.
    unsigned RowsPerPicture() const
    {
        return m_nCodedHeight / MACROBLOCK_SIZE / (m_bFieldPictures ? 2 : 1);
    }

    // COUNT lines from FIRST_LINE of the frame or field into PLANE, clipped
    // to the picture's size.
    void CopyLines(const uint8_t* src, unsigned srcStride, unsigned firstLine, unsigned count,
                   std::vector<uint8_t>& plane, int width, int height) const
    {
        for (unsigned i = 0; i < count; ++i) {
            const unsigned line = firstLine + i;
            const unsigned frameLine = m_bFieldPictures ? 2 * line + m_nParity : line;
            if (frameLine >= static_cast<unsigned>(height))
                return;
            std::memcpy(plane.data() + static_cast<std::size_t>(frameLine) * width,
                        src + static_cast<std::size_t>(i) * srcStride, static_cast<std::size_t>(width));
        }
    }

    YCbCrPicture m_picture;
    Failure m_problem;
    unsigned m_nCodedWidth = 0;
    unsigned m_nCodedHeight = 0;
    bool m_bPrepared = false;
    bool m_bFieldPictures = false;
    bool m_bKeeping = false;
    unsigned m_nParity = 0;
    int m_nPicturesStarted = 0;
    unsigned m_nRowsExpected = 0;
    unsigned m_nRowsCopied = 0;
};

// libmpeg2's output stage ("convert") is how the collector receives rows:
// the stage's private record holds the collector's address.
FirstPictureCollector* CollectorOf(void* id)
{
    FirstPictureCollector* collector = nullptr;
    std::memcpy(&collector, id, sizeof collector);
    return collector;
}

void OnPictureStart(void* id, const mpeg2_fbuf_t*, const mpeg2_picture_t* picture, const mpeg2_gop_t*)
{
    CollectorOf(id)->StartPicture(*picture);
}

void OnRowDecoded(void* id, uint8_t* const* src, unsigned vOffset)
{
    CollectorOf(id)->CopyRow(src, vOffset);
}

// The decoder still makes frame buffers for the output stage; the rows are
// copied out instead, so they need only a token size.
constexpr unsigned OUTPUT_BUFFER_TOKEN_SIZE = 16;

int OutputStage(int stage, void* id, const mpeg2_sequence_t*, int stride, uint32_t, void* arg,
                mpeg2_convert_init_t* result)
{
    if (stage == MPEG2_CONVERT_STRIDE)
        return stride;
    if (stage == MPEG2_CONVERT_START)
        std::memcpy(id, &arg, sizeof arg);
    result->id_size = sizeof(FirstPictureCollector*);
    std::fill(std::begin(result->buf_size), std::end(result->buf_size), OUTPUT_BUFFER_TOKEN_SIZE);
    result->start = OnPictureStart;
    result->copy = OnRowDecoded;
    return 0;
}

struct DecoderCloser {
    void operator()(mpeg2dec_t* decoder) const { mpeg2_close(decoder); }
};

// The decoding itself, in the process that calls it.
Result<YCbCrPicture> DecodeFirstPicture(const uint8_t* data, std::size_t size)
{
    const std::unique_ptr<mpeg2dec_t, DecoderCloser> decoder(mpeg2_init());
    if (!decoder)
        return Failure{"", "the video decoder could not be started"};
    const mpeg2_info_t* info = mpeg2_info(decoder.get());
    FirstPictureCollector collector;
    // libmpeg2 reads its input through a non-const pointer but never writes it.
    std::vector<uint8_t> stream(data, data + size);
    mpeg2_buffer(decoder.get(), stream.data(), stream.data() + stream.size());
    for (;;) {
        const mpeg2_state_t state = mpeg2_parse(decoder.get());
        if (collector.Problem())
            return *collector.Problem();
        if (collector.Complete())
            return std::move(collector.Picture());
        switch (state) {
        case STATE_SEQUENCE:
            if (collector.Prepare(*info->sequence) &&
                mpeg2_convert(decoder.get(), OutputStage, &collector) != 0)
                collector.Fail("the video decoder could not be set up");
            break;
        case STATE_INVALID:
        case STATE_INVALID_END:
            collector.Fail("the stream is not a valid MPEG video stream");
            break;
        case STATE_BUFFER:
        case STATE_END:
            return Failure{"", info->sequence ? "the stream ends before its first picture is complete"
                                              : "the stream has no sequence header"};
        default:
            break;
        }
        if (collector.Problem())
            return *collector.Problem();
    }
}

// ---- the decoder in a child process ----
//
// libmpeg2 writes outside its buffers on some damaged streams (found by
// fuzzing: field pictures of a few lines whose slices run past the frame), so
// no stream is decoded in the program's own process: a child decodes it and
// sends the picture back through a pipe. A child that crashes
// is a stream that does not decode, and the program's memory stays intact.
//
// The message: one byte (1 a picture, 0 a failure); for a picture, width,
// height and matrix_coefficients as 32-bit values, then the Y, Cb and Cr
// samples; for a failure, the reason's bytes.

constexpr uint8_t MESSAGE_PICTURE = 1;
constexpr uint8_t MESSAGE_FAILURE = 0;
constexpr const char* REASON_DECODER_STOPPED = "the stream is damaged: the video decoder stopped on it";

bool WriteMessage(int fd, const Result<YCbCrPicture>& decoded)
{
    int error = 0;
    const auto send = [fd, &error](const void* data, std::size_t size) { return WriteAll(fd, data, size, error); };
    if (!decoded) {
        const std::string& reason = decoded.Error().reason;
        return send(&MESSAGE_FAILURE, 1) && send(reason.data(), reason.size());
    }
    const YCbCrPicture& picture = *decoded;
    const int32_t header[3] = {picture.width, picture.height, picture.matrixCoefficients};
    return send(&MESSAGE_PICTURE, 1) && send(header, sizeof header) &&
           send(picture.y.data(), picture.y.size()) && send(picture.cb.data(), picture.cb.size()) &&
           send(picture.cr.data(), picture.cr.size());
}

[[noreturn]] void DecodeInChild(int fd, const uint8_t* data, std::size_t size)
{
    // Interrupting the program ends the child plainly; the parent cleans up.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ::signal(signalNumber, SIG_DFL);
    const bool sent = WriteMessage(fd, DecodeFirstPicture(data, size));
    ::_exit(sent ? 0 : 1);
}

std::vector<uint8_t> ReadUntilEnd(int fd)
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

bool ExitedCleanly(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Result<YCbCrPicture> ReadMessage(const std::vector<uint8_t>& message)
{
    if (message.empty())
        return Failure{"", REASON_DECODER_STOPPED};
    if (message[0] == MESSAGE_FAILURE)
        return Failure{"", std::string(message.begin() + 1, message.end())};
    int32_t header[3] = {};
    if (message[0] != MESSAGE_PICTURE || message.size() < 1 + sizeof header)
        return Failure{"", REASON_DECODER_STOPPED};
    std::memcpy(header, message.data() + 1, sizeof header);
    if (header[0] <= 0 || header[1] <= 0 || header[0] > MAX_DECODED_PICTURE_SIDE || header[1] > MAX_DECODED_PICTURE_SIDE)
        return Failure{"", REASON_DECODER_STOPPED};
    YCbCrPicture picture;
    picture.Allocate(header[0], header[1]);
    picture.matrixCoefficients = header[2];
    if (message.size() != 1 + sizeof header + picture.y.size() + picture.cb.size() + picture.cr.size())
        return Failure{"", REASON_DECODER_STOPPED};
    auto at = message.begin() + 1 + sizeof header;
    for (std::vector<uint8_t>* plane : {&picture.y, &picture.cb, &picture.cr}) {
        std::copy_n(at, plane->size(), plane->begin());
        at += static_cast<std::ptrdiff_t>(plane->size());
    }
    return picture;
}

}  // namespace

Result<YCbCrPicture> DecodeLogoStream(const uint8_t* data, std::size_t size)
{
    if (!EndsWithSequenceEndCode(data, size))
        return Failure{"", "the stream is incomplete: it does not end with a sequence end code"};
    ChoosePlainRoutinesOnce();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return Failure{"", std::string("the video decoder could not be started: ") + std::strerror(errno)};
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return Failure{"", std::string("the video decoder could not be started: ") + std::strerror(error)};
    }
    if (child == 0) {
        ::close(fds[0]);
        DecodeInChild(fds[1], data, size);
    }
    ::close(fds[1]);
    const std::vector<uint8_t> message = ReadUntilEnd(fds[0]);
    ::close(fds[0]);
    if (!ExitedCleanly(child))
        return Failure{"", REASON_DECODER_STOPPED};
    return ReadMessage(message);
}
