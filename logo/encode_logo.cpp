// The logo encoding driver: a bitmap becomes the largest stream of a falling
// sequence of bit rates that fits its chunk.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "image/chunk_format.h"
#include "logo/bmp_to_ppm.h"
#include "logo/logo_job.h"
#include "platform/install_layout.h"
#include "platform/message_box.h"
#include "platform/temp_folder.h"

namespace {

// Each attempt aims 2 KiB lower than the one before.
constexpr int64_t ATTEMPT_STEP_BYTES = 0x800;

struct LogoFormat {
    const char* parameterFile;
    // Turns the size of one picture into the encoder's bit rate.
    int64_t frameRate;
};

std::optional<LogoFormat> LogoFormatOfSize(int width, int height)
{
    if (width == 720 && height == 576)
        return LogoFormat{"pal.par", 25};
    if (width == 720 && height == 480)
        return LogoFormat{"ntsc.par", 30};
    return std::nullopt;
}

// The bitmap's file name after the last '/' and up to its last dot; the whole
// file name when it has no dot.
std::string BitmapStem(const std::string& bmpPath)
{
    const std::string name = bmpPath.substr(bmpPath.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

std::string SizeErrorText(int width, int height)
{
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "Width: %d, Height: %d\n", width, height);
    return std::string(sizes) + "Error: bitmap size error!";
}

// A stream whose length cannot be taken does not fit.
bool StreamFits(const std::string& path, int64_t budget)
{
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(path, error);
    return !error && length <= static_cast<std::uintmax_t>(budget);
}

bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Attempt k aims at a picture of budget - 2048 k bytes, at bit rate
// 8 x target x frame rate, until a stream fits the budget; there are at most
// ceil(budget / 2048) attempts, and the last stream stays even when it is
// still too large. Sizes are 64-bit so that no room overflows them.
void EncodeToFit(const EncoderEntry& runEncoder, const std::string& parameterFile, const LogoFormat& format,
                 const std::string& outputPath, const std::string& inputName, int64_t budget,
                 const std::string& workFolder)
{
    for (int64_t target = budget; target > 0; target -= ATTEMPT_STEP_BYTES) {
        const double bitRate = static_cast<double>(target * 8 * format.frameRate);
        runEncoder(parameterFile, outputPath, inputName, bitRate, workFolder);
        if (StreamFits(outputPath, budget))
            return;
    }
}

}  // namespace

int CLogoJob::EncodeLogo(const std::string& bmpPath, const std::string& outputPath, int32_t nRoom)
{
    m_strBitmapPath = bmpPath;
    // A bitmap that cannot be read at all has no size: the box shows 0 x 0.
    int width = 0;
    int height = 0;
    const LogoConversion conversion = ConvertAndEncode(outputPath, nRoom, width, height);
    if (conversion == LogoConversion::WrongSize)
        m_ui.MessageBox(SizeErrorText(width, height));
    return conversion == LogoConversion::Encoded ? 1 : 0;
}

// The PPM picture, the statistics and the reconstruction are written into a
// private folder, which is removed, and the cursor restored, however this is
// left. The encoder reads the PPM through its path without the extension.
CLogoJob::LogoConversion CLogoJob::ConvertAndEncode(const std::string& outputPath, int32_t nRoom, int& width,
                                                    int& height)
{
    const CWaitCursor wait(m_ui);
    const std::optional<CTempFolder> work = CTempFolder::Create();
    if (!work)
        return LogoConversion::NotConverted;
    const std::string inputName = work->Path() + BitmapStem(m_strBitmapPath);
    const std::string ppmPath = inputName + ".ppm";
    const LogoFit fit{ParseFitMode(m_strFit).value_or(FitMode::None), m_bNtsc != 0};
    BmpToPpm(m_strBitmapPath, ppmPath, &width, &height, fit);
    const std::optional<LogoFormat> format = LogoFormatOfSize(width, height);
    if (!format)
        return LogoConversion::WrongSize;
    if (!IsRegularFile(ppmPath))
        return LogoConversion::NotConverted;
    const int64_t budget = int64_t{nRoom} - CHUNK_HEADER_SIZE;
    // The best-quality search writes nothing when no stream of its own fits;
    // the falling bit rates then run as without it.
    const std::string parameterFile = FindParameterFile(format->parameterFile);
    if (m_bBest && m_runBestFitEncoder(parameterFile, outputPath, inputName, budget, work->Path()) == 1 &&
        StreamFits(outputPath, budget))
        return LogoConversion::Encoded;
    EncodeToFit(m_runEncoder, parameterFile, *format, outputPath, inputName, budget,
                work->Path());
    return LogoConversion::Encoded;
}
