// insignio-slice-check: decodes the video elementary stream on standard input
// with libavcodec's MPEG decoder and writes its verdict on standard output:
// "ok", or "damaged" and a line saying what the decoder found. It is run by
// the stream decoder unit (platform/mpeg_decoder.cpp) as a program of its
// own: libavcodec takes its memory from the allocator, which a child forked
// from the threaded program may find locked, whereas a freshly started
// program has its own. A stream that crashes it ends this program, not the
// caller.
//
// Only libavcodec's decoders are used here, never its encoders.
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
}

namespace {

// Standard output carries the verdict; exit status 0 says it was given.
constexpr int EXIT_VERDICT_GIVEN = 0;
constexpr int EXIT_NOT_RUN = 1;

// What the decoder checks besides what it always checks: the CRC a picture
// may carry. Damage inside a slice (a macroblock type or coefficient that
// cannot be, a slice that ends early or runs on) is found without more: the
// decoder reports it and marks the picture as concealed. The stricter
// settings are left out because they refuse good streams: AV_EF_EXPLODE, and
// any two of the others together, refuse our streams coded as two field
// pictures (which libmpeg2 and ffmpeg as a checker decode), and
// AV_EF_BITSTREAM calls the zero bytes a stream may carry before a start
// code an error ("end mismatch").
constexpr int ERROR_RECOGNITION = AV_EF_CRCCHECK;

// The decoder logs what it finds wrong (the slice and macroblock it stopped
// at); the first such line is the verdict's words. Its lines starting with
// "Warning" are notes on how it concealed the damage, not what it found.
std::string g_firstError;

void KeepFirstError(void*, int level, const char* format, va_list args)
{
    if (level > AV_LOG_ERROR || !g_firstError.empty() || std::string_view(format).starts_with("Warning"))
        return;
    char line[256];
    std::vsnprintf(line, sizeof line, format, args);
    g_firstError = line;
    while (!g_firstError.empty() && (g_firstError.back() == '\n' || g_firstError.back() == ' '))
        g_firstError.pop_back();
    std::replace(g_firstError.begin(), g_firstError.end(), '\n', ' ');
    if (g_firstError.empty())
        g_firstError = "a decoding error";
}

bool ReadAll(int fd, std::vector<uint8_t>& bytes)
{
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

constexpr uint8_t EXTENSION_START_CODE = 0xB5;
constexpr uint8_t PICTURE_START_CODE = 0x00;

// MPEG-2 streams carry a sequence extension (start code 00 00 01 B5) after
// the sequence header; MPEG-1 streams have none before their first picture
// (start code 00 00 01 00).
AVCodecID CodecOf(const std::vector<uint8_t>& stream)
{
    for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        if (stream[i + 3] == EXTENSION_START_CODE)
            return AV_CODEC_ID_MPEG2VIDEO;
        if (stream[i + 3] == PICTURE_START_CODE)
            break;
    }
    return AV_CODEC_ID_MPEG1VIDEO;
}

// Takes every picture the decoder has ready; false with the reason in
// PROBLEM at the first error or concealed picture.
bool TakePictures(AVCodecContext* context, AVFrame* frame, int& nPictures, std::string& problem)
{
    for (;;) {
        const int received = avcodec_receive_frame(context, frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            problem = "the decoder stopped on a picture";
            return false;
        }
        const bool concealed = frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
        av_frame_unref(frame);
        if (concealed) {
            problem = "a picture had parts the decoder could not decode";
            return false;
        }
        ++nPictures;
    }
}

// Sends PACKET (null: the end of the stream), taking pictures whenever the
// decoder wants them taken first.
bool DecodePacket(AVCodecContext* context, const AVPacket* packet, AVFrame* frame, int& nPictures, std::string& problem)
{
    for (;;) {
        const int sent = avcodec_send_packet(context, packet);
        if (sent != AVERROR(EAGAIN) && sent < 0) {
            problem = "the decoder refused the stream";
            return false;
        }
        if (!TakePictures(context, frame, nPictures, problem))
            return false;
        if (sent != AVERROR(EAGAIN))
            return true;
    }
}

// Where each picture's packet starts: at the stream's start and at every
// picture start code after the first. A field is a picture of its own, so
// that the decoder is given one field at a time.
std::vector<std::size_t> PictureStarts(const std::vector<uint8_t>& stream, std::size_t size)
{
    std::vector<std::size_t> starts = {0};
    bool firstPictureSeen = false;
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1 || stream[i + 3] != PICTURE_START_CODE)
            continue;
        if (firstPictureSeen)
            starts.push_back(i);
        firstPictureSeen = true;
    }
    return starts;
}

// Nothing when the whole stream decodes without an error; else what was
// found. STREAM holds SIZE bytes and the zero padding the decoder may read
// past them.
std::string FindDamage(const std::vector<uint8_t>& stream, std::size_t size)
{
    const AVCodec* codec = avcodec_find_decoder(CodecOf(stream));
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::string problem;
    if (!context || !packet || !frame) {
        problem = "the slice check could not set up its decoder";
    } else {
        context->err_recognition = ERROR_RECOGNITION;
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) < 0)
            problem = "the slice check could not set up its decoder";
    }
    int nPictures = 0;
    std::vector<std::size_t> starts = PictureStarts(stream, size);
    starts.push_back(size);
    for (std::size_t i = 0; problem.empty() && i + 1 < starts.size(); ++i) {
        // The decoder only reads the packet, which has the padding after it.
        packet->data = const_cast<uint8_t*>(stream.data()) + starts[i];
        packet->size = static_cast<int>(starts[i + 1] - starts[i]);
        DecodePacket(context, packet, frame, nPictures, problem);
    }
    if (problem.empty())
        DecodePacket(context, nullptr, frame, nPictures, problem);
    if (problem.empty() && nPictures == 0)
        problem = "no picture decoded";
    if (!g_firstError.empty())
        problem = g_firstError;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return problem;
}

}  // namespace

int main()
{
    std::vector<uint8_t> stream;
    if (!ReadAll(STDIN_FILENO, stream))
        return EXIT_NOT_RUN;
    const std::size_t size = stream.size();
    stream.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_log_set_callback(KeepFirstError);
    const std::string damage = FindDamage(stream, size);
    const std::string verdict = damage.empty() ? "ok\n" : "damaged\n" + damage + "\n";
    return std::fwrite(verdict.data(), 1, verdict.size(), stdout) == verdict.size() && std::fflush(stdout) == 0
               ? EXIT_VERDICT_GIVEN
               : EXIT_NOT_RUN;
}
