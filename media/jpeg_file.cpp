#include "media/jpeg_file.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <string>
#include <vector>

#include "media/exif_orientation.h"

namespace {

constexpr int APP1 = JPEG_APP0 + 1;
constexpr unsigned MAX_MARKER_LENGTH = 0xFFFF;
constexpr int CMYK_CHANNELS = 4;
constexpr unsigned FULL_SAMPLE = 255;
// The scales libjpeg decodes at most cheaply, largest first: its inverse
// transform then works on fewer coefficients instead of resampling.
constexpr std::array<unsigned, 4> SCALE_DENOMINATORS = {1, 2, 4, 8};
// A file of several scans (progressive ones) is read whole before any row
// comes out: libjpeg keeps every coefficient of every component at the full
// size, whatever the scale. At most those of the largest picture taken, in
// four components without subsampling, are allowed; 65500 x 65500 grey
// pixels of a few megabytes of scans would take 8.6 GB.
constexpr uint64_t MAX_COEFFICIENT_BYTES = uint64_t{MAX_PICTURE_PIXELS} * 4 * sizeof(JCOEF);

// libjpeg's warnings that leave every pixel as it is: bytes between
// segments, an unknown JFIF revision, a damaged colour profile (not used
// here), odd scan parameters of a sequential file. Every other warning says
// pixels are missing or wrong: the data ends early, stops at a marker, cannot
// be decoded, or its progressive scans do not add up.
constexpr std::array<int, 4> HARMLESS_WARNINGS = {
    JWRN_EXTRANEOUS_DATA,
    JWRN_JFIF_MAJOR,
    JWRN_BOGUS_ICC,
    JWRN_NOT_SEQUENTIAL,
};

// libjpeg reports errors through a callback that must not return: it keeps
// the message and jumps back to the setjmp of the routine that runs it. A
// warning of damaged data ends the decoding the same way; harmless warnings
// are not printed.
struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = "";
    bool cutShort = false;
    // Set with the full size when the picture is beyond the limit, or when
    // its coefficients, all held at once, would take more than their limit.
    bool tooLarge = false;
    uint64_t coefficientBytes = 0;
    JDIMENSION width = 0;
    JDIMENSION height = 0;
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level)
{
    const int code = info->err->msg_code;
    if (level >= 0 || std::find(HARMLESS_WARNINGS.begin(), HARMLESS_WARNINGS.end(), code) != HARMLESS_WARNINGS.end())
        return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->cutShort = code == JWRN_JPEG_EOF;
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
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

// The bytes libjpeg takes to hold every coefficient of the picture at once.
uint64_t CoefficientBytes(j_decompress_ptr info)
{
    uint64_t bytes = 0;
    for (int c = 0; c < info->num_components; ++c)
        bytes += uint64_t{info->comp_info[c].width_in_blocks} * info->comp_info[c].height_in_blocks * sizeof(JBLOCK);
    return bytes;
}

// Chooses the largest scale whose output is within the limit (the full size
// unless LARGE allows less); false when there is none.
bool ChooseScale(j_decompress_ptr info, LargePicture large)
{
    for (const unsigned denominator : SCALE_DENOMINATORS) {
        if (denominator > 1 && large == LargePicture::Refuse)
            return false;
        info->scale_num = 1;
        info->scale_denom = denominator;
        jpeg_calc_output_dimensions(info);
        if (static_cast<uint64_t>(info->output_width) * info->output_height <= MAX_PICTURE_PIXELS)
            return true;
    }
    return false;
}

// One row of CMYK samples as RGB, each colour its ink and the black ink taken
// away from white. Adobe's files (those with its marker) store the samples
// inverted, 255 meaning no ink.
void CmykRowToRgb(const uint8_t* cmyk, int width, bool inverted, uint8_t* rgb)
{
    for (int x = 0; x < width; ++x, cmyk += CMYK_CHANNELS, rgb += RgbPicture::CHANNELS) {
        const unsigned white = inverted ? cmyk[3] : FULL_SAMPLE - cmyk[3];
        for (int c = 0; c < RgbPicture::CHANNELS; ++c) {
            const unsigned paper = inverted ? cmyk[c] : FULL_SAMPLE - cmyk[c];
            rgb[c] = static_cast<uint8_t>((paper * white + FULL_SAMPLE / 2) / FULL_SAMPLE);
        }
    }
}

// Runs the whole decoding. Only plain data lives in this frame, so a jump
// back from the error callback skips no destructor; the picture and the row
// buffer it fills belong to the caller.
bool DecodeWithLibjpeg(jpeg_decompress_struct* info, JpegErrors* errors, const uint8_t* data, std::size_t size,
                       LargePicture large, RgbPicture* picture, std::vector<uint8_t>* cmykRow, int* orientation)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(info, APP1, MAX_MARKER_LENGTH);
    jpeg_read_header(info, TRUE);
    // libjpeg turns YCCK into CMYK but CMYK into nothing else.
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    const uint64_t coefficientBytes = jpeg_has_multiple_scans(info) ? CoefficientBytes(info) : 0;
    if (coefficientBytes > MAX_COEFFICIENT_BYTES || !ChooseScale(info, large)) {
        errors->tooLarge = true;
        errors->width = info->image_width;
        errors->height = info->image_height;
        errors->coefficientBytes = coefficientBytes > MAX_COEFFICIENT_BYTES ? coefficientBytes : 0;
        return false;
    }
    jpeg_start_decompress(info);
    if (info->output_components != (cmyk ? CMYK_CHANNELS : RgbPicture::CHANNELS)) {
        std::snprintf(errors->message, sizeof errors->message, "unexpected sample layout");
        return false;
    }
    picture->Resize(static_cast<int>(info->output_width), static_cast<int>(info->output_height));
    if (cmyk)
        cmykRow->resize(static_cast<std::size_t>(info->output_width) * CMYK_CHANNELS);
    while (info->output_scanline < info->output_height) {
        const int y = static_cast<int>(info->output_scanline);
        JSAMPROW row = cmyk ? cmykRow->data() : picture->Row(y);
        jpeg_read_scanlines(info, &row, 1);
        if (cmyk)
            CmykRowToRgb(row, picture->width, info->saw_Adobe_marker != FALSE, picture->Row(y));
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

Result<RgbPicture> DecodeJpeg(const uint8_t* data, std::size_t size, LargePicture large)
{
    if (!IsJpegData(data, size))
        return Failure{"", "not a JPEG file"};
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    RgbPicture picture;
    std::vector<uint8_t> cmykRow;
    int orientation = 1;
    bool decoded = false;
    try {
        decoded = DecodeWithLibjpeg(&info, &errors, data, size, large, &picture, &cmykRow, &orientation);
    } catch (...) {
        // Memory for the picture ran out: libjpeg's state goes too.
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_destroy_decompress(&info);
    if (errors.tooLarge && errors.coefficientBytes != 0)
        return Failure{"", "progressive picture of " + std::to_string(errors.width) + " x " +
                               std::to_string(errors.height) + " pixels is too large (it is decoded whole: " +
                               Thousands(errors.coefficientBytes) + " bytes, at most " +
                               Thousands(MAX_COEFFICIENT_BYTES) + ")"};
    if (errors.tooLarge)
        return Failure{"", PictureTooLargeReason("picture", errors.width, errors.height)};
    if (errors.cutShort)
        return Failure{"", "damaged JPEG file (it ends before the picture does)"};
    if (!decoded)
        return Failure{"", std::string("damaged JPEG file (") + errors.message + ")"};
    return OrientPicture(picture, orientation);
}
