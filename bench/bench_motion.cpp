// Cost of motion estimation for one 720 x 576 picture: a P picture and a B
// picture with the search ranges of pal.par's P line (11 x 11), on textured
// content that moves between the pictures. The interlaced variant adds the
// field candidates and dual prime. The wide variant searches as far as
// f_code 9 and 5 allow (2047 x 127), far beyond the picture's width: beside
// a search as wide as the picture (720 x 127) it should cost about the same.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/quiet_stream.h"
#include "bench/textured_picture.h"
#include "encoder/core/encoder_state.h"
#include "encoder/motion/motion_estimation.h"
#include "tests/support/encoder_geometry.h"

namespace {

constexpr int32_t PAL_WIDTH = 720;
constexpr int32_t PAL_HEIGHT = 576;
constexpr int32_t SEARCH_RANGE = 11;
// The widest horizontal search (f_code 9) and the widest vertical one at
// Main and High level (f_code 5): (4 << f_code) - 1.
constexpr int32_t WIDEST_HORIZONTAL_RANGE = 2047;
constexpr int32_t WIDEST_VERTICAL_RANGE = 127;

void textured_pal_luma(LargeVector<uint8_t>& plane, int32_t dx, int32_t dy, uint32_t noise_seed)
{
    textured_picture(plane.data(), PAL_WIDTH, PAL_HEIGHT, dx, dy, noise_seed);
}

EncoderState pal_state(int32_t picture_coding_type, bool interlaced)
{
    EncoderState s;
    // Must precede the fills below: they write 720 x 576 = 414720 bytes through data() without
    // checking the size of the plane.
    set_up_encoder_geometry(s, {.width = PAL_WIDTH, .height = PAL_HEIGHT});
    s.picture_coding_type = picture_coding_type;
    s.picture_structure = FRAME_PICTURE;
    s.frame_pred_frame_dct = interlaced ? 0 : 1;
    s.M = picture_coding_type == B_TYPE ? 3 : 1;
    s.top_field_first = 1;
    // The fifth argument differs per plane, so the noise of 0 to 4 per sample differs too and even
    // the true displacement leaves an error. Away from the edges the P match lies at (-6, -4), the
    // B matches at (-3, -2) in the old reference and (3, 2) in the new one, all within the range
    // of 11.
    textured_pal_luma(s.old_ref_orig.planes[0], 0, 0, 1);
    textured_pal_luma(s.old_ref_recon.planes[0], 0, 0, 2);
    textured_pal_luma(s.new_ref_orig.planes[0], 6, 4, 3);
    textured_pal_luma(s.new_ref_recon.planes[0], 6, 4, 4);
    textured_pal_luma(s.b_orig.planes[0], 3, 2, 5);
    return s;
}

void run_picture(benchmark::State& state, int32_t picture_coding_type, bool interlaced,
                 int32_t horizontal_range = SEARCH_RANGE, int32_t vertical_range = SEARCH_RANGE)
{
    EncoderState s = pal_state(picture_coding_type, interlaced);
    const bool b = picture_coding_type == B_TYPE;
    const uint8_t* current = b ? s.b_orig[0] : s.new_ref_orig[0];
    const uint8_t* current_recon = b ? s.b_recon[0] : s.new_ref_recon[0];
    const int32_t backward_horizontal = b ? horizontal_range : 0;
    const int32_t backward_vertical = b ? vertical_range : 0;
    // The progress dots of estimate_motion would flood the report.
    const QuietStream quiet(stderr);
    for (auto _ : state) {
        estimate_motion(s, s.old_ref_orig[0], s.new_ref_orig[0], s.old_ref_recon[0], s.new_ref_recon[0], current,
                        current_recon, horizontal_range, vertical_range, backward_horizontal, backward_vertical,
                        s.mb_info, 0, 0);
        benchmark::DoNotOptimize(s.mb_info.data());
        benchmark::ClobberMemory();
    }
    state.counters["macroblocks"] = static_cast<double>(s.mb_info.size());
}

void BM_MotionEstimationP(benchmark::State& state)
{
    run_picture(state, P_TYPE, false);
}

void BM_MotionEstimationB(benchmark::State& state)
{
    run_picture(state, B_TYPE, false);
}

void BM_MotionEstimationInterlacedP(benchmark::State& state)
{
    run_picture(state, P_TYPE, true);
}

void BM_MotionEstimationInterlacedB(benchmark::State& state)
{
    run_picture(state, B_TYPE, true);
}

void BM_MotionEstimationPAsWideAsThePicture(benchmark::State& state)
{
    run_picture(state, P_TYPE, false, PAL_WIDTH, WIDEST_VERTICAL_RANGE);
}

void BM_MotionEstimationPWidestRange(benchmark::State& state)
{
    run_picture(state, P_TYPE, false, WIDEST_HORIZONTAL_RANGE, WIDEST_VERTICAL_RANGE);
}

}  // namespace

BENCHMARK(BM_MotionEstimationP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionEstimationB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionEstimationInterlacedP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionEstimationInterlacedB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionEstimationPAsWideAsThePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionEstimationPWidestRange)->Unit(benchmark::kMillisecond);
