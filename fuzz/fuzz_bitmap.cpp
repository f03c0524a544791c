// The bitmap reader of the logos: any file named as a bitmap either becomes a
// complete PPM picture of the size the bitmap declares, or no PPM at all.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "logo/bmp_to_ppm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bmpPath = fuzz::ScratchPath("logo.bmp");
    const std::string ppmPath = fuzz::ScratchPath("logo.ppm");
    fuzz::WriteFile(bmpPath, data, size);
    std::remove(ppmPath.c_str());

    int width = -1;
    int height = -1;
    BmpToPpm(bmpPath, ppmPath, &width, &height);
    const std::vector<uint8_t> ppm = fuzz::ReadFile(ppmPath);
    if (ppm.empty())
        return 0;
    const size_t samples = 3 * static_cast<size_t>(width) * static_cast<size_t>(height);
    FUZZ_CHECK(ppm.size() >= samples + 2 && ppm[0] == 'P' && ppm[1] == '6');
    const std::string header(ppm.begin(), ppm.end() - static_cast<std::ptrdiff_t>(samples));
    FUZZ_CHECK(header.ends_with("\n255\n"));
    return 0;
}
