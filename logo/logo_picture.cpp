#include "logo/logo_picture.h"

#include "media/picture_file.h"
#include "platform/file_io.h"

namespace {

std::string SizeLine(int width, int height)
{
    return "width: " + std::to_string(width) + ", height: " + std::to_string(height);
}

}  // namespace

SharedLogoFile ReadLogoFile(const std::string& path)
{
    return std::make_shared<const LogoFileContent>(LogoFileContent{path, ReadLargeFileContents(path)});
}

// A bitmap reports its size as soon as its header is read, so that a
// bitmap it then cannot take still tells its size; other formats report it
// once decoded.
Result<RgbPicture> ReadLogoPicture(const LogoFileContent& content, const LogoFit& fit, LogoPictureReport& report)
{
    const std::string& path = content.path;
    const Result<LargeVector<uint8_t>>& file = content.bytes;
    if (!file) {
        report.lines.push_back("Error: open file " + path + " failed!");
        return Failure{path, file.Error().reason};
    }
    const auto reportSize = [&report](int width, int height) {
        report.size = PictureSize{width, height};
        report.lines.push_back(SizeLine(width, height));
    };
    const bool bitmap = SniffPictureFormat(file->data(), file->size()) == PictureFormat::Bmp;
    if (bitmap)
        if (const std::optional<PictureSize> size = ReadBmpSize(file->data(), file->size()))
            reportSize(size->width, size->height);
    // A fit mode shrinks a picture beyond the readers' limit anyway.
    const LargePicture large = fit.mode == FitMode::None ? LargePicture::Refuse : LargePicture::ReadSmaller;
    Result<RgbPicture> picture = DecodePicture(file->data(), file->size(), large);
    if (!picture) {
        report.lines.push_back("Error: " + picture.Error().reason + "!");
        return Failure{path, picture.Error().reason};
    }
    if (!bitmap)
        reportSize(picture->width, picture->height);
    if (fit.mode == FitMode::None || IsLogoSize(picture->width, picture->height))
        return picture;
    RgbPicture fitted = FitPicture(*picture, fit);
    report.size = PictureSize{fitted.width, fitted.height};
    report.lines.push_back(std::string(FitModeName(fit.mode)) + ": " + std::to_string(fitted.width) + " x " +
                           std::to_string(fitted.height));
    return fitted;
}
