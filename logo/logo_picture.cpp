#include "logo/logo_picture.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "media/bmp_file.h"
#include "platform/file_io.h"
#include "media/picture_file.h"

namespace {

void PrintOpenFailed(const std::string& path)
{
    std::printf("Error: open file %s failed!\n", path.c_str());
}

// An incomplete file must not pass for a converted picture; devices and other
// special files are never removed.
void RemoveIfRegularFile(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        std::filesystem::remove(path, error);
}

// "P6", the comment line, then width, height and maximum value. Each size has
// at least three digits with leading zeros; larger sizes keep all their digits.
std::string PpmHeader(unsigned width, unsigned height)
{
    char sizes[32];
    std::snprintf(sizes, sizeof sizes, "%03u %03u\n", width, height);
    return std::string("P6\n# LEAD Tech.\n") + sizes + "255\n";
}

}  // namespace

// Only regular files are read: a folder, a device or a pipe named as a bitmap
// counts as a file that cannot be opened.
std::unique_ptr<uint8_t[]> ReadWholeFile(const std::string& path, std::size_t* size)
{
    CFileReader file;
    std::unique_ptr<uint8_t[]> buffer;
    if (file.Open(path)) {
        const std::size_t length = static_cast<std::size_t>(file.Length());
        buffer.reset(new (std::nothrow) uint8_t[length]);
        if (buffer && file.ReadAt(0, buffer.get(), length) == length)
            *size = length;
        else
            buffer.reset();
    }
    if (!buffer)
        PrintOpenFailed(path);
    return buffer;
}

int WriteWholeFile(const uint8_t* data, std::size_t size, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        PrintOpenFailed(path);
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return 1;
    std::printf("Error: write file %s failed!\n", path.c_str());
    RemoveIfRegularFile(path);
    return 0;
}

// A bitmap reports its size as soon as its header is read, so that a
// bitmap it then cannot take still tells its size; other formats report it
// once decoded.
SharedLogoFile ReadLogoFile(const std::string& path)
{
    return std::make_shared<const LogoFileContent>(LogoFileContent{path, ReadLargeFileContents(path)});
}

Result<RgbPicture> ReadLogoPicture(const std::string& bmpPath, int* width, int* height, const LogoFit& fit)
{
    return ReadLogoPicture(*ReadLogoFile(bmpPath), width, height, fit);
}

Result<RgbPicture> ReadLogoPicture(const LogoFileContent& content, int* width, int* height, const LogoFit& fit)
{
    const std::string& bmpPath = content.path;
    const Result<LargeVector<uint8_t>>& file = content.bytes;
    if (!file) {
        PrintOpenFailed(bmpPath);
        return Failure{bmpPath, file.Error().reason};
    }
    const auto reportSize = [width, height](int w, int h) {
        *width = w;
        *height = h;
        std::printf("width: %d, height: %d\n", w, h);
    };
    const bool bitmap = SniffPictureFormat(file->data(), file->size()) == PictureFormat::Bmp;
    if (bitmap)
        if (const std::optional<PictureSize> size = ReadBmpSize(file->data(), file->size()))
            reportSize(size->width, size->height);
    // A fit mode shrinks a picture beyond the readers' limit anyway.
    const LargePicture large = fit.mode == FitMode::None ? LargePicture::Refuse : LargePicture::ReadSmaller;
    Result<RgbPicture> picture = DecodePicture(file->data(), file->size(), large);
    if (!picture) {
        std::printf("Error: %s!\n", picture.Error().reason.c_str());
        return Failure{bmpPath, picture.Error().reason};
    }
    if (!bitmap)
        reportSize(picture->width, picture->height);
    if (fit.mode == FitMode::None || IsLogoSize(picture->width, picture->height))
        return picture;
    RgbPicture fitted = FitPicture(*picture, fit);
    *width = fitted.width;
    *height = fitted.height;
    std::printf("%s: %d x %d\n", FitModeName(fit.mode), fitted.width, fitted.height);
    return fitted;
}

std::optional<RgbPicture> BmpToPicture(const std::string& bmpPath, int* width, int* height, const LogoFit& fit)
{
    Result<RgbPicture> picture = ReadLogoPicture(bmpPath, width, height, fit);
    if (!picture)
        return std::nullopt;
    return std::move(picture).Value();
}

std::vector<uint8_t> PpmFileBytes(const RgbPicture& picture)
{
    const std::string header = PpmHeader(static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height));
    std::vector<uint8_t> ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), picture.rgb.begin(), picture.rgb.end());
    return ppm;
}

void BmpToPpm(const std::string& bmpPath, const std::string& ppmPath, int* width, int* height, const LogoFit& fit)
{
    const std::optional<RgbPicture> picture = BmpToPicture(bmpPath, width, height, fit);
    if (!picture)
        return;
    const std::vector<uint8_t> ppm = PpmFileBytes(*picture);
    WriteWholeFile(ppm.data(), ppm.size(), ppmPath);
}
