// The header reader of logo streams (ready .m2v files, the payloads of an
// image's logo chunks): any bytes give a form or a failure with a reason, and
// a stream the check accepts is what a receiver shows, one intra picture of
// a logo size, whole.
#include <span>

#include "fuzz/fuzz_support.h"
#include "media/logo_stream_form.h"

namespace {

// 12 bits in the sequence header and 2 more in the sequence extension.
constexpr int MAX_SIDE = (1 << 14) - 1;
constexpr uint8_t MAX_PICTURE_CODING_TYPE = 7;

bool IsLogoSize(const LogoStreamForm& form)
{
    return form.width == 720 && (form.height == 576 || form.height == 480);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> stream(data, size);
    const Result<LogoStreamForm> form = ReadLogoStreamForm(stream);
    if (!form) {
        FUZZ_CHECK(!form.Error().reason.empty());
        FUZZ_CHECK(!CheckLogoStream(stream, true));
        return 0;
    }
    FUZZ_CHECK(form->width >= 0 && form->width <= MAX_SIDE && form->height >= 0 && form->height <= MAX_SIDE);
    for (uint8_t type : form->pictureTypes)
        FUZZ_CHECK(type <= MAX_PICTURE_CODING_TYPE);
    for (const bool mpeg1Accepted : {false, true}) {
        const Status checked = CheckLogoStream(stream, mpeg1Accepted);
        if (!checked) {
            FUZZ_CHECK(!checked.Error().reason.empty());
            continue;
        }
        FUZZ_CHECK(IsLogoSize(*form) && form->chroma == ChromaFormat::Yuv420 && form->endsWithEndCode);
        FUZZ_CHECK(form->pictureTypes.size() == 1 && form->pictureTypes.front() == INTRA_CODED_PICTURE);
        FUZZ_CHECK(mpeg1Accepted || form->version == MpegVersion::Mpeg2);
    }
    const std::span<const uint8_t> streams[] = {stream};
    FUZZ_CHECK(AreMpeg1Logos(streams) == (form->version == MpegVersion::Mpeg1));
    return 0;
}
