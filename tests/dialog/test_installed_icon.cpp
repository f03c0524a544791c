// The icon installed for the desktop is the program icon the dialog window
// draws: its 48 x 48 PNG and its scalable SVG (rendered by librsvg, as desktops
// do) look like the window's own drawing at that size.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cmath>

#include "app/window/program_icon.h"
#include "tests/support/qt/qt_test_application.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path ICONS = std::filesystem::path(INSIGNIO_SOURCE_DIR) / "packaging/icons";
constexpr int PNG_SIZE = 48;

// PSNR over the four channels of two pictures of the same size, colours
// premultiplied by their opacity so that invisible pixels do not count.
double RgbaPsnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double squares = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < 4 * x.width(); ++i)
            squares += (p[i] - q[i]) * (p[i] - q[i]);
    }
    const double mse = squares / (4.0 * x.width() * x.height());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

QImage WindowIcon()
{
    EnsureQtApplication();
    return LoadProgramIcon().pixmap(PNG_SIZE, PNG_SIZE).toImage();
}

TEST(InstalledIcon, PngIsTheWindowIconAtItsSize)
{
    const QImage png((ICONS / "insignio-48.png").string().c_str());
    ASSERT_EQ(png.size(), QSize(PNG_SIZE, PNG_SIZE));
    EXPECT_GE(RgbaPsnr(png, WindowIcon()), 45.0);
}

TEST(InstalledIcon, SvgLooksLikeTheWindowIcon)
{
    TempDir dir;
    const ProgramResult r = run_program("/usr/bin/rsvg-convert", {"-w", "48", "-h", "48", "-o",
                                                                   dir.file("icon.png").string(),
                                                                   (ICONS / "insignio.svg").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const QImage svg(dir.file("icon.png").string().c_str());
    ASSERT_EQ(svg.size(), QSize(PNG_SIZE, PNG_SIZE));
    // Two renderers smooth edges differently; a shape, colour or place that
    // differs costs far more than that.
    EXPECT_GE(RgbaPsnr(svg, WindowIcon()), 38.0);
}

}  // namespace
