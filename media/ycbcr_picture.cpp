#include "media/ycbcr_picture.h"

#include <algorithm>
#include <cmath>

namespace {

// Studio range of 8-bit Y'CbCr (ITU-R BT.601): black at 16, a luma step of
// 219/256 of the full range and a colour difference step of 224/256, the
// scale the encoder's own RGB conversion applies.
constexpr double LUMA_OFFSET = 16.0;
constexpr double LUMA_SCALE = 219.0 / 256.0;
constexpr double CHROMA_OFFSET = 128.0;
constexpr double CHROMA_SCALE = 224.0 / 256.0;
constexpr uint8_t BLACK_LUMA = 16;
constexpr uint8_t NEUTRAL_CHROMA = 128;

struct LumaWeights {
    double kr;
    double kb;
};

// The weights of R and B in Y' for the matrix_coefficients codes of the
// video standard; codes without a table of their own get BT.601's.
LumaWeights WeightsOf(int matrixCoefficients)
{
    switch (matrixCoefficients) {
    case 1:  // ITU-R BT.709
        return {0.2125, 0.0721};
    case 4:  // FCC
        return {0.30, 0.11};
    case 7:  // SMPTE 240M
        return {0.212, 0.087};
    default:  // 5 and 6: ITU-R BT.601
        return {0.299, 0.114};
    }
}

uint8_t ToByte(double value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// One plane of half width and half height brought to full size: horizontally
// the samples lie on the even columns, vertically half way between two lines.
class ChromaUpsampler {
public:
    ChromaUpsampler(const std::vector<uint8_t>& plane, int width, int height)
        : m_plane(plane), m_width(width), m_height(height)
    {
    }

    double At(int x, int y) const
    {
        const int cy = y / 2;
        const int neighbour = std::clamp(y % 2 == 0 ? cy - 1 : cy + 1, 0, m_height - 1);
        return 0.75 * Column(x, cy) + 0.25 * Column(x, neighbour);
    }

private:
    double Column(int x, int cy) const
    {
        const uint8_t* row = m_plane.data() + static_cast<std::size_t>(cy) * m_width;
        const int cx = x / 2;
        if (x % 2 == 0 || cx + 1 >= m_width)
            return row[cx];
        return 0.5 * (row[cx] + row[cx + 1]);
    }

    const std::vector<uint8_t>& m_plane;
    int m_width;
    int m_height;
};

}  // namespace

void YCbCrPicture::Allocate(int pictureWidth, int pictureHeight)
{
    width = pictureWidth;
    height = pictureHeight;
    y.assign(static_cast<std::size_t>(width) * height, BLACK_LUMA);
    const std::size_t chromaSize = static_cast<std::size_t>(ChromaWidth()) * ChromaHeight();
    cb.assign(chromaSize, NEUTRAL_CHROMA);
    cr.assign(chromaSize, NEUTRAL_CHROMA);
}

RgbPicture ToRgbPicture(const YCbCrPicture& picture)
{
    RgbPicture rgb;
    rgb.Resize(picture.width, picture.height);
    if (picture.width <= 0 || picture.height <= 0)
        return rgb;
    const LumaWeights k = WeightsOf(picture.matrixCoefficients);
    const double kg = 1.0 - k.kr - k.kb;
    const ChromaUpsampler cb(picture.cb, picture.ChromaWidth(), picture.ChromaHeight());
    const ChromaUpsampler cr(picture.cr, picture.ChromaWidth(), picture.ChromaHeight());
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* luma = picture.y.data() + static_cast<std::size_t>(y) * picture.width;
        uint8_t* out = rgb.Row(y);
        for (int x = 0; x < picture.width; ++x, out += RgbPicture::CHANNELS) {
            const double yy = (luma[x] - LUMA_OFFSET) / LUMA_SCALE;
            const double blueDiff = (cb.At(x, y) - CHROMA_OFFSET) / CHROMA_SCALE * 2.0 * (1.0 - k.kb);
            const double redDiff = (cr.At(x, y) - CHROMA_OFFSET) / CHROMA_SCALE * 2.0 * (1.0 - k.kr);
            const double r = yy + redDiff;
            const double b = yy + blueDiff;
            const double g = (yy - k.kr * r - k.kb * b) / kg;
            out[0] = ToByte(r);
            out[1] = ToByte(g);
            out[2] = ToByte(b);
        }
    }
    return rgb;
}
