/*
 * Turns a logo stream into the picture it decodes to, together with its size, the room it has and,
 * for a fresh encoding, the attempts and luma PSNR. A picture file goes through PreviewNewLogo,
 * which runs a private CLogoJob and hands the result to PreviewOfEncodedLogo; a ready stream goes
 * through PreviewReadyStream. Both paths meet in DecodeStream, so a stream that does not decode
 * never yields a preview. MakeLogoPreviewFile then renders a preview as PNG data, and
 * WriteLogoPreview stores that on disk.
 */
#include "logo/logo_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "firmware/chunk_format.h"
#include "media/display_shape.h"
#include "logo/logos_in_image.h"
#include "media/picture_quality.h"
#include "platform/message_box.h"
#include "media/logo_stream_form.h"
#include "media/mpeg_decoder.h"
#include "media/png_file.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace {

// The extension of a stream made for a logo chunk, as the encoder writes it.
const std::string READY_STREAM_EXTENSION = ".m2v";

// Keeps the first message of the job instead of showing it.
class CKeptMessages : public CUserInterface {
public:
    void MessageBox(const std::string& text) override
    {
        if (m_strFirst.empty())
            m_strFirst = text;
    }
    std::string m_strFirst;
};

// Leaves nAttempts at 0 and lumaPsnr unset, which is how a ready stream is told from an encoding;
// PreviewOfEncodedLogo fills them in afterwards. The room is only recorded here, not compared with
// the stream's size.
Result<LogoPreview> DecodeStream(std::span<const uint8_t> stream, uint64_t nStreamRoom, const std::string& path)
{
    Result<YCbCrPicture> picture = DecodeLogoStream(stream.data(), stream.size());
    if (!picture)
        return Failure{path, picture.Error().reason};
    LogoPreview preview;
    preview.picture = std::move(picture).Value();
    preview.nStreamBytes = stream.size();
    preview.nStreamRoom = nStreamRoom;
    return preview;
}

bool HasSize(const PlaneView& plane, int width, int height)
{
    // A stride of at least the width keeps each row copy inside its own row, and refuses a zero or
    // negative stride for a real picture.
    return plane.data && plane.width == width && plane.height == height && plane.stride >= width;
}

// PLANE's rows, stride dropped.
std::vector<uint8_t> PackedRows(const PlaneView& plane)
{
    // Widened before multiplying so that the product is not formed in int. With a width of 720 and
    // a stride of 736, row 2 is read from offset 1472 and written at 1440.
    std::vector<uint8_t> rows(static_cast<std::size_t>(plane.width) * plane.height);
    for (int y = 0; y < plane.height; ++y)
        std::copy_n(plane.data + y * plane.stride, plane.width, rows.begin() + static_cast<std::ptrdiff_t>(y) * plane.width);
    return rows;
}

// The reconstruction as a picture of WIDTH x HEIGHT, or nothing when a plane
// is missing or has another size.
std::optional<YCbCrPicture> PictureOfPlanes(const ReconstructionPlanes& planes, int width, int height)
{
    YCbCrPicture picture;
    picture.Allocate(width, height);
    // The picture is allocated first because the expected chroma sizes are asked of it; its planes
    // are then replaced whole by the packed copies.
    if (!HasSize(planes.y, width, height) || !HasSize(planes.cb, picture.ChromaWidth(), picture.ChromaHeight()) ||
        !HasSize(planes.cr, picture.ChromaWidth(), picture.ChromaHeight()))
        return std::nullopt;
    picture.y = PackedRows(planes.y);
    picture.cb = PackedRows(planes.cb);
    picture.cr = PackedRows(planes.cr);
    return picture;
}

}  // namespace

Result<LogoPreview> PreviewOfEncodedLogo(const ReconstructionPlanes& reconstruction, std::span<const uint8_t> stream,
                                         uint64_t nStreamRoom, int attempts, const PlaneView& sourceLuma,
                                         const std::string& sourcePath)
{
    // Decoded even when a reconstruction is at hand: this proves the stream decodes, and the
    // decoded picture supplies the size the planes must match.
    Result<LogoPreview> preview = DecodeStream(stream, nStreamRoom, sourcePath);
    if (!preview)
        return Failure{sourcePath, "the encoded stream does not decode: " + preview.Error().reason};
    const int width = preview->picture.width;
    const int height = preview->picture.height;
    if (std::optional<YCbCrPicture> picture = PictureOfPlanes(reconstruction, width, height)) {
        // The planes carry no matrix coefficients, so they are taken from the decoded picture, and
        // this must happen before the next line overwrites it.
        picture->matrixCoefficients = preview->picture.matrixCoefficients;
        preview->picture = std::move(*picture);
    }
    preview->nAttempts = attempts;
    // Measured on whichever picture the preview ended up with, reconstruction or decoded stream.
    // Its rows are taken as packed, hence the width as stride.
    if (HasSize(sourceLuma, width, height))
        preview->lumaPsnr = LumaPsnr(sourceLuma, {preview->picture.y.data(), width, height, width});
    return preview;
}

Result<LogoPreview> PreviewOfEncodedLogo(const EncodedLogo& logo, uint64_t nStreamRoom, const std::string& sourcePath)
{
    // The views built here only point into the logo and the local luma buffer, so both have to
    // stay alive until the call below returns. Planes whose size differs from the stream's picture
    // are ignored there in favour of the decoded one.
    const YCbCrPicture& r = logo.reconstruction;
    const ReconstructionPlanes planes{{r.y.data(), r.width, r.height, r.width},
                                      {r.cb.data(), r.ChromaWidth(), r.ChromaHeight(), r.ChromaWidth()},
                                      {r.cr.data(), r.ChromaWidth(), r.ChromaHeight(), r.ChromaWidth()}};
    const std::vector<uint8_t> luma = StudioLumaOf(logo.source);
    return PreviewOfEncodedLogo(planes, logo.stream, nStreamRoom, logo.nAttempts,
                                {luma.data(), logo.source.width, logo.source.height, logo.source.width}, sourcePath);
}

Result<LogoPreviewFile> MakeLogoPreviewFile(const std::string& folder, const std::string& name,
                                            const Result<LogoPreview>& preview)
{
    if (!preview)
        return preview.Error();
    // The extension is appended, not substituted, so a name with a dot keeps all its parts:
    // "menu.v2" becomes "menu.v2.png".
    const std::string path = (std::filesystem::path(folder) / (name + ".png")).string();
    Result<std::vector<uint8_t>> png = EncodePng(ToDisplayAspect(ToRgbPicture(preview->picture)));
    // From here on a Failure names the PNG's path, while one handed in with the preview keeps the
    // path it came with.
    if (!png)
        return Failure{path, png.Error().reason};
    return LogoPreviewFile{path, std::move(png).Value(), path + ": " + PreviewSummary(*preview)};
}

Result<std::string> WriteLogoPreview(const std::string& folder, const std::string& name,
                                     const Result<LogoPreview>& preview)
{
    Result<LogoPreviewFile> file = MakeLogoPreviewFile(folder, name, preview);
    if (!file)
        return file.Error();
    // The line for the user is returned only once the write succeeded, so it never announces a
    // file that could not be written.
    if (Status written = WriteFileReplacing(file->path, file->png); !written)
        return Failure{file->path, written.Error().reason};
    return file->line;
}

bool IsReadyStreamName(const std::string& path)
{
    return path.size() > READY_STREAM_EXTENSION.size() && EndsWithNoCase(path, READY_STREAM_EXTENSION);
}

LogoEncodingSettings EncodingChoicesOf(const CLogoJobFields& job)
{
    LogoEncodingSettings settings;
    settings.strFit = job.m_strFit;
    settings.bNtsc = job.m_bNtsc;
    settings.bBest = job.m_bBest;
    return settings;
}

Result<LogoPreview> PreviewNewLogo(const LogoFileContent& file, uint32_t nStreamRoom,
                                   const LogoEncodingSettings& settings)
{
    const std::string& path = file.path;
    // Declared before the job that is given it, so that it is destroyed after the job.
    CKeptMessages messages;
    CLogoJob job(messages);
    job.m_strFit = settings.strFit;
    job.m_bNtsc = settings.bNtsc;
    job.m_bBest = settings.bBest;
    job.m_encodeAttempt = settings.encodeAttempt;
    // EncodeLogo is given the room of the whole chunk while nStreamRoom counts the stream alone,
    // so the header is added back. The sum has to fit in an int32_t.
    const LogoEncoding encoded =
        job.EncodeLogo(file, static_cast<int32_t>(nStreamRoom + CHUNK_HEADER_SIZE), LogoReconstruction::Make);
    // Tested before the general failure because an encoder failure gets the picture's path put in
    // here, whereas other failures are passed on unchanged.
    if (encoded.EncoderFailed())
        return Failure{path, encoded.Error().reason};
    if (!encoded)
        return encoded.Error();
    return PreviewOfEncodedLogo(*encoded, nStreamRoom, path);
}

Result<LogoPreview> PreviewReadyStream(const LogoFileContent& file, uint32_t nStreamRoom, bool mpeg1Accepted)
{
    if (!file.bytes)
        return file.bytes.Error();
    const Result<ReadyLogoStream> ready = TakeReadyLogoStream(*file.bytes, mpeg1Accepted);
    if (!ready)
        return Failure{file.path, ready.Error().reason};
    // The size reported is that of the bytes TakeReadyLogoStream gives back, not that of the file.
    return DecodeStream(ready->bytes, nStreamRoom, file.path);
}

std::string PreviewSummary(const LogoPreview& preview)
{
    std::string text = BytesOfRoomText(preview.nStreamBytes, preview.nStreamRoom);
    if (preview.nAttempts > 0)
        text += ", " + std::to_string(preview.nAttempts) + (preview.nAttempts == 1 ? " attempt" : " attempts");
    if (preview.lumaPsnr) {
        char psnr[48];
        // Identical luma has no error and so an infinite PSNR. It gets fixed text without a unit,
        // since the C library may spell infinity in more than one way.
        if (std::isinf(*preview.lumaPsnr))
            std::snprintf(psnr, sizeof psnr, ", luma PSNR inf");
        else
            std::snprintf(psnr, sizeof psnr, ", luma PSNR %.1f dB", *preview.lumaPsnr);
        text += psnr;
    }
    return text;
}
