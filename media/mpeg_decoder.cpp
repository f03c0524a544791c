#include "media/mpeg_decoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <mpeg2dec/mpeg2.h>
}

#include "platform/child_process.h"
#include "platform/file_io.h"
#include "platform/install_layout.h"

namespace {

// The sequence end code 00 00 01 B7: the last thing in a complete stream.
constexpr std::array<uint8_t, 4> SEQUENCE_END_CODE = {0x00, 0x00, 0x01, 0xB7};
constexpr unsigned MACROBLOCK_SIZE = 16;
constexpr unsigned CHROMA_ROWS_PER_MACROBLOCK = 8;

// libmpeg2 chooses its inverse DCT and motion compensation once per process.
// The plain C routines are taken on every machine, so that a preview shows
// the same samples everywhere. The choice is made in the program, once and
// thread-safe (previews are decoded on worker threads), before any child is
// made, so that children find it made.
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

// ---- the decoder runs in a child process ----
//
// libmpeg2 writes outside its buffers on some damaged streams (found by
// fuzzing: field pictures of a few lines whose slices run past the frame), so
// no stream is decoded in the program's own process: a child decodes it and
// sends the picture back through a pipe. A child that crashes is a stream that
// does not decode, and the program's memory stays intact.
//
// The child must not use the allocator (child_process.h says why): libmpeg2's
// blocks and the picture come from an arena mapped before the fork, and the
// child's failures travel as codes that the parent puts into words.

// A logo decodes in a few milliseconds; a child still busy after this long
// is stuck and is stopped.
constexpr auto DECODER_TIME_LIMIT = std::chrono::seconds(30);

// Reserved for the child's memory, touched only as it is used: the decoder's
// three frames of the largest picture accepted (4096 x 4096, 4:2:0, 72 MiB),
// the picture itself (24 MiB), libmpeg2's 1.2 MB input buffer and records,
// with room to spare.
constexpr std::size_t ARENA_SIZE = std::size_t{128} << 20;
// libmpeg2 aligns its own blocks to 64 bytes; its routines may rely on it.
constexpr std::size_t ARENA_ALIGNMENT = 64;
// The child's exit status when the arena runs out: returning no memory would
// make libmpeg2 fall back to the allocator.
constexpr int EXIT_ARENA_EXHAUSTED = 3;

// A private anonymous mapping handed out front to back and given back whole.
class Arena {
public:
    Arena()
        : m_base(::mmap(nullptr, ARENA_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }
    ~Arena()
    {
        if (Mapped())
            ::munmap(m_base, ARENA_SIZE);
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    bool Mapped() const { return m_base != MAP_FAILED; }

    // SIZE bytes, zeroed, or nullptr when the arena is used up.
    uint8_t* Take(std::size_t size)
    {
        const std::size_t start = (m_used + ARENA_ALIGNMENT - 1) / ARENA_ALIGNMENT * ARENA_ALIGNMENT;
        if (start > ARENA_SIZE || size > ARENA_SIZE - start)
            return nullptr;
        m_used = start + size;
        return static_cast<uint8_t*>(m_base) + start;
    }

private:
    void* m_base;
    std::size_t m_used = 0;
};

// The arena of the child that this process is; set in the child only.
Arena* g_childArena = nullptr;

uint8_t* TakeOrEndTheChild(Arena& arena, std::size_t size)
{
    uint8_t* block = arena.Take(size);
    if (!block)
        ::_exit(EXIT_ARENA_EXHAUSTED);
    return block;
}

void* TakeFromChildArena(unsigned size, mpeg2_alloc_t)
{
    return TakeOrEndTheChild(*g_childArena, size);
}

// Nothing is given back one block at a time: the arena goes with the child.
int KeepInChildArena(void*)
{
    return 1;
}

// What stopped a decode, as the child reports it.
enum class Problem : uint8_t {
    None,
    DecoderNotStarted,
    DecoderNotSetUp,
    SizeChanges,
    SizeNotSupported,
    NotFourTwoZero,
    FirstPictureNotIntra,
    NotAVideoStream,
    NoSequenceHeader,
    EndsBeforeThePicture,
};

std::string Describe(Problem problem, uint32_t width, uint32_t height)
{
    switch (problem) {
    case Problem::DecoderNotStarted:
        return "the video decoder could not be started";
    case Problem::DecoderNotSetUp:
        return "the video decoder could not be set up";
    case Problem::SizeChanges:
        return "the picture size changes before the first picture is complete";
    case Problem::SizeNotSupported:
        return "the picture size " + std::to_string(width) + " x " + std::to_string(height) + " is not supported";
    case Problem::NotFourTwoZero:
        return "only 4:2:0 pictures are supported";
    case Problem::FirstPictureNotIntra:
        return "the first picture is not intra coded";
    case Problem::NotAVideoStream:
        return "the stream is not a valid MPEG video stream";
    case Problem::NoSequenceHeader:
        return "the stream has no sequence header";
    case Problem::EndsBeforeThePicture:
        return "the stream ends before its first picture is complete";
    case Problem::None:
        break;
    }
    return "the stream is damaged: the video decoder stopped on it";
}

// The decoded picture in the child's arena: planes as in YCbCrPicture.
struct ArenaPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t matrixCoefficients = 0;
    std::array<uint8_t*, 3> planes{};
    std::array<std::size_t, 3> planeSizes{};

    uint32_t ChromaWidth() const { return (width + 1) / 2; }
    uint32_t ChromaHeight() const { return (height + 1) / 2; }
};

// Collects the first picture from the decoder: libmpeg2 hands over every
// macroblock row it has decoded to its end (a row cut short by an error is
// never handed over), which is how an incomplete picture is noticed.
class FirstPictureCollector {
public:
    explicit FirstPictureCollector(Arena& arena) : m_arena(arena) {}

    Problem FirstProblem() const { return m_problem; }
    bool Complete() const { return m_nRowsExpected > 0 && m_nRowsCopied == m_nRowsExpected; }
    const ArenaPicture& Picture() const { return m_picture; }

    // The sequence's sizes: checked, and the picture's planes made.
    void Prepare(const mpeg2_sequence_t& sequence)
    {
        m_picture.width = sequence.picture_width;
        m_picture.height = sequence.picture_height;
        if (m_bPrepared)
            return Fail(Problem::SizeChanges);
        if (sequence.picture_width == 0 || sequence.picture_height == 0 ||
            sequence.picture_width > MAX_DECODED_PICTURE_SIDE || sequence.picture_height > MAX_DECODED_PICTURE_SIDE ||
            sequence.width < sequence.picture_width || sequence.height < sequence.picture_height)
            return Fail(Problem::SizeNotSupported);
        if (sequence.chroma_width * 2 != sequence.width || sequence.chroma_height * 2 != sequence.height)
            return Fail(Problem::NotFourTwoZero);
        m_nCodedWidth = sequence.width;
        m_nCodedHeight = sequence.height;
        m_picture.matrixCoefficients = sequence.matrix_coefficients;
        const std::size_t lumaSize = std::size_t{m_picture.width} * m_picture.height;
        const std::size_t chromaSize = std::size_t{m_picture.ChromaWidth()} * m_picture.ChromaHeight();
        m_picture.planeSizes = {lumaSize, chromaSize, chromaSize};
        for (int plane = 0; plane < 3; ++plane)
            m_picture.planes[plane] = TakeOrEndTheChild(m_arena, m_picture.planeSizes[plane]);
        m_bPrepared = true;
    }

    // A picture (or field) starts. Only the first frame, or its two fields,
    // are kept; it must be intra coded.
    void StartPicture(const mpeg2_picture_t& picture)
    {
        ++m_nPicturesStarted;
        const bool field = picture.nb_fields == 1;
        if (m_nPicturesStarted == 1) {
            if ((picture.flags & PIC_MASK_CODING_TYPE) != PIC_FLAG_CODING_TYPE_I)
                return Fail(Problem::FirstPictureNotIntra);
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
        CopyLines(src[0], m_nCodedWidth * lineStep, vOffset, MACROBLOCK_SIZE, m_picture.planes[0], m_picture.width,
                  m_picture.height);
        const unsigned chromaStride = m_nCodedWidth / 2 * lineStep;
        for (int plane = 1; plane < 3; ++plane)
            CopyLines(src[plane], chromaStride, vOffset / 2, CHROMA_ROWS_PER_MACROBLOCK, m_picture.planes[plane],
                      m_picture.ChromaWidth(), m_picture.ChromaHeight());
        ++m_nRowsCopied;
    }

    void Fail(Problem problem)
    {
        if (m_problem == Problem::None)
            m_problem = problem;
    }

private:
    // Macroblock rows of one frame picture or of one field.
    unsigned RowsPerPicture() const
    {
        return m_nCodedHeight / MACROBLOCK_SIZE / (m_bFieldPictures ? 2 : 1);
    }

    // COUNT lines from FIRST_LINE of the frame or field into PLANE, clipped
    // to the picture's size.
    void CopyLines(const uint8_t* src, unsigned srcStride, unsigned firstLine, unsigned count, uint8_t* plane,
                   uint32_t width, uint32_t height) const
    {
        for (unsigned i = 0; i < count; ++i) {
            const unsigned line = firstLine + i;
            const unsigned frameLine = m_bFieldPictures ? 2 * line + m_nParity : line;
            if (frameLine >= height)
                return;
            std::memcpy(plane + std::size_t{frameLine} * width, src + std::size_t{i} * srcStride, width);
        }
    }

    Arena& m_arena;
    ArenaPicture m_picture;
    Problem m_problem = Problem::None;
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

// The decoding itself, in the child. The decoder is never closed: its memory
// is the arena's and goes with the child.
Problem DecodeFirstPicture(const uint8_t* data, std::size_t size, FirstPictureCollector& collector)
{
    mpeg2dec_t* decoder = mpeg2_init();
    if (!decoder)
        return Problem::DecoderNotStarted;
    const mpeg2_info_t* info = mpeg2_info(decoder);
    // libmpeg2 reads its input through a non-const pointer but never writes
    // it; and the child's memory is its own copy.
    uint8_t* input = const_cast<uint8_t*>(data);
    mpeg2_buffer(decoder, input, input + size);
    for (;;) {
        const mpeg2_state_t state = mpeg2_parse(decoder);
        if (collector.FirstProblem() != Problem::None)
            return collector.FirstProblem();
        if (collector.Complete())
            return Problem::None;
        switch (state) {
        case STATE_SEQUENCE:
            collector.Prepare(*info->sequence);
            if (collector.FirstProblem() == Problem::None && mpeg2_convert(decoder, OutputStage, &collector) != 0)
                collector.Fail(Problem::DecoderNotSetUp);
            break;
        case STATE_INVALID:
        case STATE_INVALID_END:
            collector.Fail(Problem::NotAVideoStream);
            break;
        case STATE_BUFFER:
        case STATE_END:
            collector.Fail(info->sequence ? Problem::EndsBeforeThePicture : Problem::NoSequenceHeader);
            break;
        default:
            break;
        }
        if (collector.FirstProblem() != Problem::None)
            return collector.FirstProblem();
    }
}

// The message: one byte, MESSAGE_PICTURE or MESSAGE_PROBLEM. A picture is
// followed by its width, height and matrix_coefficients as 32-bit values and
// its Y, Cb and Cr samples; a problem by its code and the sequence's picture
// width and height (for the words of an unsupported size).
constexpr uint8_t MESSAGE_PICTURE = 1;
constexpr uint8_t MESSAGE_PROBLEM = 0;
constexpr std::size_t PICTURE_HEADER_SIZE = 1 + 3 * sizeof(uint32_t);
constexpr std::size_t PROBLEM_MESSAGE_SIZE = 2 + 2 * sizeof(uint32_t);

bool DecodeAndSend(int fd, const uint8_t* data, std::size_t size, Arena& arena)
{
    g_childArena = &arena;
    mpeg2_malloc_hooks(TakeFromChildArena, KeepInChildArena);
    FirstPictureCollector collector(arena);
    const Problem problem = DecodeFirstPicture(data, size, collector);
    const ArenaPicture& picture = collector.Picture();
    int error = 0;
    if (problem != Problem::None) {
        uint8_t message[PROBLEM_MESSAGE_SIZE] = {MESSAGE_PROBLEM, static_cast<uint8_t>(problem)};
        std::memcpy(message + 2, &picture.width, sizeof picture.width);
        std::memcpy(message + 2 + sizeof picture.width, &picture.height, sizeof picture.height);
        return WriteAll(fd, message, sizeof message, error);
    }
    uint8_t header[PICTURE_HEADER_SIZE] = {MESSAGE_PICTURE};
    const uint32_t fields[3] = {picture.width, picture.height, picture.matrixCoefficients};
    std::memcpy(header + 1, fields, sizeof fields);
    if (!WriteAll(fd, header, sizeof header, error))
        return false;
    for (int plane = 0; plane < 3; ++plane)
        if (!WriteAll(fd, picture.planes[plane], picture.planeSizes[plane], error))
            return false;
    return true;
}

constexpr const char* REASON_DECODER_STOPPED = "the stream is damaged: the video decoder stopped on it";

Result<YCbCrPicture> ReadMessage(const std::vector<uint8_t>& message)
{
    if (message.size() == PROBLEM_MESSAGE_SIZE && message[0] == MESSAGE_PROBLEM) {
        uint32_t size[2] = {};
        std::memcpy(size, message.data() + 2, sizeof size);
        return Failure{"", Describe(static_cast<Problem>(message[1]), size[0], size[1])};
    }
    uint32_t fields[3] = {};
    if (message.size() < PICTURE_HEADER_SIZE || message[0] != MESSAGE_PICTURE)
        return Failure{"", REASON_DECODER_STOPPED};
    std::memcpy(fields, message.data() + 1, sizeof fields);
    if (fields[0] == 0 || fields[1] == 0 || fields[0] > MAX_DECODED_PICTURE_SIDE || fields[1] > MAX_DECODED_PICTURE_SIDE)
        return Failure{"", REASON_DECODER_STOPPED};
    YCbCrPicture picture;
    picture.Allocate(static_cast<int>(fields[0]), static_cast<int>(fields[1]));
    picture.matrixCoefficients = static_cast<int>(fields[2]);
    if (message.size() != PICTURE_HEADER_SIZE + picture.y.size() + picture.cb.size() + picture.cr.size())
        return Failure{"", REASON_DECODER_STOPPED};
    auto at = message.begin() + PICTURE_HEADER_SIZE;
    for (std::vector<uint8_t>* plane : {&picture.y, &picture.cb, &picture.cr}) {
        std::copy_n(at, plane->size(), plane->begin());
        at += static_cast<std::ptrdiff_t>(plane->size());
    }
    return picture;
}

// ---- every slice is checked by libavcodec, in a program of its own ----
//
// libmpeg2 hands over every macroblock row it decoded to its end, but a slice
// whose macroblocks are garbage may still decode to some row: it reports no
// error inside a slice. libavcodec's decoder does (a macroblock type that
// cannot be, a slice that ends early or runs on). It takes its memory through av_malloc, which cannot be pointed at
// an arena, so it is not run in a forked copy of this program (whose
// allocator lock another thread may hold) but in the program
// insignio-slice-check, started by fork and exec: a fresh process with its own
// allocator. Between the fork and the exec the child only makes system calls.
// The stream reaches it as its standard input, a memory file the child
// fills; its verdict comes back on its standard output, the pipe.

constexpr const char* SLICE_CHECK_PROGRAM = "insignio-slice-check";
constexpr std::string_view VERDICT_OK = "ok\n";
constexpr std::string_view VERDICT_DAMAGED = "damaged\n";
// Sent by the child instead of a verdict when the program could not be
// started, followed by errno.
constexpr uint8_t MESSAGE_NOT_STARTED = 0xFF;

// The slice check's path, or the places it was looked for, when it is not
// there.
Result<std::string> FindSliceCheckProgram()
{
    std::string placesLookedAt;
    for (const std::string& folder : ModuleFolders()) {
        const std::string path = folder + SLICE_CHECK_PROGRAM;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
        placesLookedAt += (placesLookedAt.empty() ? "" : " nor ") + path;
    }
    return Failure{"", "the slice check is not installed (neither " + placesLookedAt + " exists)"};
}

bool ReportNotStarted(int fd)
{
    uint8_t message[1 + sizeof(int)] = {MESSAGE_NOT_STARTED};
    const int reason = errno;
    std::memcpy(message + 1, &reason, sizeof reason);
    int error = 0;
    WriteAll(fd, message, sizeof message, error);
    return false;
}

// In the child: the stream as standard input, FD as standard output, and the
// slice check in place of this program.
bool BecomeTheSliceCheck(int fd, const char* program, const uint8_t* data, std::size_t size)
{
    const int input = ::memfd_create(SLICE_CHECK_PROGRAM, 0);
    int error = 0;
    if (input < 0 || !WriteAll(input, data, size, error) || ::lseek(input, 0, SEEK_SET) != 0 ||
        ::dup2(input, STDIN_FILENO) < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
        return ReportNotStarted(fd);
    if (input != STDIN_FILENO)
        ::close(input);
    char* const arguments[] = {const_cast<char*>(program), nullptr};
    ::execve(program, arguments, environ);
    return ReportNotStarted(fd);
}

// The verdict of a slice check that exited normally.
Status ReadVerdict(const std::vector<uint8_t>& output)
{
    const std::string verdict(output.begin(), output.end());
    if (verdict == VERDICT_OK)
        return Success();
    if (verdict.starts_with(VERDICT_DAMAGED) && verdict.size() > VERDICT_DAMAGED.size() + 1 && verdict.ends_with('\n'))
        return Failure{"", "the stream is damaged inside its picture (" +
                               verdict.substr(VERDICT_DAMAGED.size(), verdict.size() - VERDICT_DAMAGED.size() - 1) +
                               ")"};
    return Failure{"", REASON_DECODER_STOPPED};
}

// A slice check that failed: it could not be started, or it crashed or
// stopped on the stream.
Failure FailureOfSliceCheck(const std::vector<uint8_t>& output)
{
    if (output.size() == 1 + sizeof(int) && output[0] == MESSAGE_NOT_STARTED) {
        int reason = 0;
        std::memcpy(&reason, output.data() + 1, sizeof reason);
        return Failure{"", std::string("the slice check could not be started: ") + std::strerror(reason)};
    }
    return Failure{"", REASON_DECODER_STOPPED};
}

Status CheckEverySlice(const uint8_t* data, std::size_t size)
{
    const Result<std::string> program = FindSliceCheckProgram();
    if (!program)
        return program.Error();
    const char* path = program->c_str();
    const Result<ChildProcessEnd> child = RunInChildProcess(
        [path, data, size](int fd) { return BecomeTheSliceCheck(fd, path, data, size); }, DECODER_TIME_LIMIT);
    if (!child)
        return Failure{"", "the slice check could not be started: " + child.Error().reason};
    switch (child->how) {
    case ChildProcessEnd::How::Finished:
        return ReadVerdict(child->output);
    case ChildProcessEnd::How::Failed:
        return FailureOfSliceCheck(child->output);
    case ChildProcessEnd::How::TimedOut:
        break;
    }
    return Failure{"", "the slice check did not finish within " + std::to_string(DECODER_TIME_LIMIT.count()) +
                           " seconds"};
}

}  // namespace

Result<YCbCrPicture> DecodeLogoStream(const uint8_t* data, std::size_t size)
{
    if (!EndsWithSequenceEndCode(data, size))
        return Failure{"", "the stream is incomplete: it does not end with a sequence end code"};
    ChoosePlainRoutinesOnce();
    Arena arena;
    if (!arena.Mapped())
        return Failure{"", std::string("the video decoder could not be started: ") + std::strerror(errno)};
    const Result<ChildProcessEnd> child = RunInChildProcess(
        [data, size, &arena](int fd) { return DecodeAndSend(fd, data, size, arena); }, DECODER_TIME_LIMIT);
    if (!child)
        return Failure{"", "the video decoder could not be started: " + child.Error().reason};
    switch (child->how) {
    case ChildProcessEnd::How::Finished: {
        Result<YCbCrPicture> picture = ReadMessage(child->output);
        if (!picture)
            return picture;
        if (const Status slices = CheckEverySlice(data, size); !slices)
            return slices.Error();
        return picture;
    }
    case ChildProcessEnd::How::TimedOut:
        return Failure{"", "the video decoder did not finish within " +
                               std::to_string(DECODER_TIME_LIMIT.count()) + " seconds"};
    case ChildProcessEnd::How::Failed:
        break;
    }
    return Failure{"", REASON_DECODER_STOPPED};
}
