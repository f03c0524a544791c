#include "platform/jpeg_file.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "platform/exif_orientation.h"

namespace {

constexpr int APP1 = JPEG_APP0 + 1;
constexpr unsigned MAX_MARKER_LENGTH = 0xFFFF;

// libjpeg reports errors through a callback that must not return: it keeps
// the message and jumps back to the setjmp of the routine that runs it.
// Warnings are not printed; a cut-short file is remembered as damage.
struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = "";
    bool cutShort = false;
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        errors->cutShort = true;
}

int OrientationOf(j_decompress_ptr info)
{
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker; marker = marker->next)
        if (marker->marker == APP1) {
            const int orientation = ExifOrientation(marker->data, marker->data_length);
            if (orientation != 1)
                return orientation;
        }
    return 1;
}

// Runs the whole decoding. Only plain data lives in this frame, so a jump
// back from the error callback skips no destructor; the picture it fills
// belongs to the caller.
bool DecodeWithLibjpeg(jpeg_decompress_struct* info, JpegErrors* errors, const uint8_t* data, std::size_t size,
                       RgbPicture* picture, int* orientation)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(info, APP1, MAX_MARKER_LENGTH);
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        std::snprintf(errors->message, sizeof errors->message, "CMYK pictures are not supported");
        return false;
    }
    if (static_cast<uint64_t>(info->image_width) * info->image_height > MAX_PICTURE_PIXELS) {
        std::snprintf(errors->message, sizeof errors->message, "picture size out of range");
        return false;
    }
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    if (info->output_components != RgbPicture::CHANNELS) {
        std::snprintf(errors->message, sizeof errors->message, "unexpected sample layout");
        return false;
    }
    picture->width = static_cast<int>(info->output_width);
    picture->height = static_cast<int>(info->output_height);
    picture->rgb.resize(picture->RowBytes() * info->output_height);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = picture->Row(static_cast<int>(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    *orientation = OrientationOf(info);
    jpeg_finish_decompress(info);
    return true;
}

}  // namespace

bool IsJpegData(const uint8_t* data, std::size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

Result<RgbPicture> DecodeJpeg(const uint8_t* data, std::size_t size)
{
    if (!IsJpegData(data, size))
        return Failure{"", "not a JPEG file"};
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    RgbPicture picture;
    int orientation = 1;
    const bool decoded = DecodeWithLibjpeg(&info, &errors, data, size, &picture, &orientation);
    jpeg_destroy_decompress(&info);
    if (!decoded)
        return Failure{"", std::string("damaged JPEG file (") + errors.message + ")"};
    if (errors.cutShort)
        return Failure{"", "damaged JPEG file (it ends before the picture does)"};
    return OrientPicture(picture, orientation);
}
