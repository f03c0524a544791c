/*
 * Builds the prediction of each macroblock by copying or averaging displaced blocks of the
 * reference frame stores, or by filling it with grey when it is intra. form_macroblock_prediction
 * turns types and vectors into areas, predict_area applies one area to all three planes, and
 * predict_plane_block chooses the loop for the half-sample flags. Forward areas must be written
 * before backward ones, because interpolation averages into samples already in the destination.
 * Vectors are not clipped here, so displaced areas must lie inside the reference.
 */
#include "encoder/picture/prediction.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "encoder/motion/motion_estimation.h"

namespace {

void fill_area(uint8_t* plane, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value)
{
    for (int32_t line = 0; line < h; ++line)
        std::memset(plane + static_cast<ptrdiff_t>(y + line) * stride + x, value, static_cast<size_t>(w));
}

// Each half-sample case is its own loop, so a whole-sample prediction is a
// plain copy (or average) of each line.
template <int HX, int HY>
void predict_rows(const uint8_t* source, uint8_t* destination, ptrdiff_t lx, int32_t w, int32_t h, int32_t average)
{
    for (int32_t line = 0; line < h; ++line, source += lx, destination += lx) {
        // Averaging rounds halves up: 100 in the destination and 103 from the source give (100 +
        // 103 + 1) >> 1 = 102.
        if (average) {
            for (int32_t x = 0; x < w; ++x)
                destination[x] = static_cast<uint8_t>((destination[x] + half_sample_value<HX, HY>(source, lx, x) + 1) >> 1);
        } else {
            for (int32_t x = 0; x < w; ++x)
                destination[x] = static_cast<uint8_t>(half_sample_value<HX, HY>(source, lx, x));
        }
    }
}

int32_t field_offset(int32_t field, int32_t lx)
{
    // For field areas lx spans two frame lines, so half of it is one frame line, the start of the
    // bottom field. Frame areas must pass field 0, since half of their stride would land in the
    // middle of a line.
    return field ? lx / 2 : 0;
}

void report_invalid_motion_type(const EncoderState& s)
{
    s.diagnostics.say("invalid motion_type\n");
}

// The parts of one macroblock's prediction that every area shares.
struct MacroblockTarget {
    // The two references make a target valid only as long as the state and the prediction store it
    // was built from.
    const EncoderState& s;
    FrameStore& prediction;
    int32_t frame_width;
    int32_t bx;
    int32_t by;

    // A frame-picture area covering the whole macroblock.
    void frame_area(const FrameStore& source, const int32_t (&vector)[2], int32_t average) const
    {
        predict_area(s, source, 0, prediction, 0, frame_width, 16, 16, bx, by, vector[0], vector[1], average);
    }

    // One field of a frame-picture macroblock (8 field lines); the vertical
    // component is given in field units.
    void field_of_frame(const FrameStore& source, int32_t source_field, int32_t destination_field, int32_t dx,
                        int32_t dy, int32_t average) const
    {
        predict_area(s, source, source_field, prediction, destination_field, 2 * frame_width, 16, 8, bx, by / 2, dx,
                     dy, average);
    }

    // Both fields of a frame-picture macroblock from field vectors stored in
    // frame units, direction dir.
    void both_fields_of_frame(const FrameStore& source, int32_t dir, const int32_t (&mv)[2][2][2],
                              const int32_t (&sel)[2][2], int32_t average) const
    {
        // r is the field being predicted and sel the field it is read from. The shift turns the
        // vertical component from frame into field units, so 10 becomes 5 half-samples.
        for (int32_t r = 0; r < 2; ++r)
            field_of_frame(source, sel[r][dir], r, mv[r][dir][0], mv[r][dir][1] >> 1, average);
    }

    // An area of a field picture: h lines from line y of the picture's field.
    void field_area(const FrameStore& source, int32_t source_field, int32_t destination_field, int32_t h, int32_t y,
                    int32_t dx, int32_t dy, int32_t average) const
    {
        // In a field picture y already counts field lines and is not halved; the doubled stride
        // steps over the lines of the other field.
        predict_area(s, source, source_field, prediction, destination_field, 2 * frame_width, 16, h, bx, y, dx, dy,
                     average);
    }
};

}  // namespace

void predict_picture(const EncoderState& s, const FrameStore& forward, const FrameStore& backward,
                     FrameStore& prediction, int32_t second_field, std::span<const MacroblockInfo> mb_info)
{
    size_t k = 0;
    for (int32_t by = 0; by < s.picture_height; by += 16) {
        for (int32_t bx = 0; bx < s.frame_width; bx += 16, ++k) {
            const MacroblockInfo& mbi = mb_info[k];
            form_macroblock_prediction(s, forward, backward, prediction, s.frame_width, bx, by,
                                       s.picture_coding_type, s.picture_structure, mbi.macroblock_type,
                                       mbi.motion_type, second_field, mbi.motion_vectors,
                                       mbi.motion_vertical_field_select, mbi.dmvector);
        }
    }
}

void form_macroblock_prediction(const EncoderState& s, const FrameStore& forward, const FrameStore& backward,
                                FrameStore& prediction, int32_t frame_width, int32_t bx, int32_t by,
                                int32_t picture_coding_type, int32_t picture_structure, int32_t macroblock_type,
                                int32_t motion_type, int32_t second_field,
                                const int32_t (&motion_vectors)[2][2][2],
                                const int32_t (&motion_vertical_field_select)[2][2], const int32_t (&dmvector)[2])
{
    if (macroblock_type & MB_INTRA) {
        // With 128 as its prediction an intra macroblock can pass through the same subtract and
        // add steps as a predicted one, its error being the sample minus 128.
        fill_macroblock_grey(s, prediction, bx, by);
        return;
    }
    const auto& mv = motion_vectors;
    const auto& sel = motion_vertical_field_select;
    const MacroblockTarget target{s, prediction, frame_width, bx, by};
    const bool frame_picture = picture_structure == FRAME_PICTURE;
    // Parity of the field being predicted, 1 for bottom; the field-picture branches use it as
    // destination field.
    const int32_t cf = picture_structure == BOTTOM_FIELD ? 1 : 0;
    const bool has_forward = (macroblock_type & MB_FORWARD) != 0;

    // A P macroblock without the forward bit is predicted from its zero vector.
    const bool forward_done = has_forward || picture_coding_type == P_TYPE;
    if (forward_done) {
        if (frame_picture) {
            // Without the forward bit the motion type is ignored and one frame area is used, so
            // the first vector in the record must then be zero.
            if (motion_type == MC_FRAME || !has_forward) {
                target.frame_area(forward, mv[0][0], 0);
            } else if (motion_type == MC_FIELD) {
                target.both_fields_of_frame(forward, 0, mv, sel, 0);
            } else if (motion_type == MC_DMV) {
                const int32_t mvx = mv[0][0][0];
                // The derivation below works on field lines, so the vertical component is halved
                // first.
                const int32_t mvy = mv[0][0][1] >> 1;
                const DualPrimeVectors dmv = derive_dual_prime_vectors(s, dmvector, mvx, mvy);
                // The first two calls copy each field from the field of its own parity; the next
                // two average in the opposite parity with the derived vectors. The order matters,
                // since averaging reads what the copies wrote.
                target.field_of_frame(forward, 0, 0, mvx, mvy, 0);
                target.field_of_frame(forward, 1, 1, mvx, mvy, 0);
                target.field_of_frame(forward, 1, 0, dmv[0][0], dmv[0][1], 1);
                target.field_of_frame(forward, 0, 1, dmv[1][0], dmv[1][1], 1);
            } else {
                report_invalid_motion_type(s);
            }
        } else {
            // The second field of a P frame may read the frame's own first
            // field, which the backward store holds.
            const auto reference_of = [&](int32_t r) -> const FrameStore& {
                // When a bottom field is coded second, cf is 1: selecting field 0 reads the first
                // field of the same frame from backward, and selecting field 1 reads the earlier
                // frame from forward.
                return picture_coding_type == P_TYPE && second_field && sel[r][0] != cf ? backward : forward;
            };
            if (motion_type == MC_FIELD || !has_forward) {
                target.field_area(reference_of(0), sel[0][0], cf, 16, by, mv[0][0][0], mv[0][0][1], 0);
            } else if (motion_type == MC_16X8) {
                // Each half has its own vector and reference field; the lower one starts eight
                // field lines further down.
                target.field_area(reference_of(0), sel[0][0], cf, 8, by, mv[0][0][0], mv[0][0][1], 0);
                target.field_area(reference_of(1), sel[1][0], cf, 8, by + 8, mv[1][0][0], mv[1][0][1], 0);
            } else if (motion_type == MC_DMV) {
                // Field-picture vectors are already in field units, so nothing is halved, and just
                // the first derived vector is needed. The same-parity area is copied first, then
                // the opposite parity is averaged in, taken from the current frame when this is
                // its second field.
                const DualPrimeVectors dmv = derive_dual_prime_vectors(s, dmvector, mv[0][0][0], mv[0][0][1]);
                target.field_area(forward, cf, cf, 16, by, mv[0][0][0], mv[0][0][1], 0);
                target.field_area(second_field ? backward : forward, 1 - cf, cf, 16, by, dmv[0][0], dmv[0][1], 1);
            } else {
                report_invalid_motion_type(s);
            }
        }
    }

    if (!(macroblock_type & MB_BACKWARD))
        return;
    // A backward area after a forward one is averaged into it. Without a forward part it must
    // overwrite, because the destination still holds unrelated samples.
    const int32_t average = forward_done ? 1 : 0;
    if (frame_picture) {
        if (motion_type == MC_FRAME)
            target.frame_area(backward, mv[0][1], average);
        else
            target.both_fields_of_frame(backward, 1, mv, sel, average);
    } else if (motion_type == MC_FIELD) {
        target.field_area(backward, sel[0][1], cf, 16, by, mv[0][1][0], mv[0][1][1], average);
    } else if (motion_type == MC_16X8) {
        target.field_area(backward, sel[0][1], cf, 8, by, mv[0][1][0], mv[0][1][1], average);
        target.field_area(backward, sel[1][1], cf, 8, by + 8, mv[1][1][0], mv[1][1][1], average);
    } else {
        report_invalid_motion_type(s);
    }
}

void predict_area(const EncoderState& s, const FrameStore& source, int32_t source_field, FrameStore& destination,
                  int32_t destination_field, int32_t lx, int32_t w, int32_t h, int32_t x, int32_t y, int32_t dx,
                  int32_t dy, int32_t average)
{
    // Luminance is done first, because the chrominance steps below rescale the parameters in
    // place.
    predict_plane_block(source[0] + field_offset(source_field, lx),
                        destination[0] + field_offset(destination_field, lx), lx, w, h, x, y, dx, dy, average);

    // Chrominance vectors are the luminance ones halved towards zero on each
    // subsampled axis.
    if (s.chroma_format == 1) {
        // Division and a right shift differ for negative odd vectors: -3 / 2 is -1, while -3 >> 1
        // is -2. A luminance component of -3 therefore moves chrominance by half a sample.
        dx /= 2;
        dy /= 2;
        lx >>= 1;
        w >>= 1;
        h >>= 1;
        x >>= 1;
        y >>= 1;
    } else if (s.chroma_format == 2) {
        // 4:2:2 halves the width alone, so dy, h and y keep their luminance values; 4:4:4 changes
        // nothing.
        dx /= 2;
        lx >>= 1;
        w >>= 1;
        x >>= 1;
    }
    // field_offset gets the chrominance stride here, so a bottom field starts one chrominance line
    // down.
    for (int component = 1; component < 3; ++component)
        predict_plane_block(source[component] + field_offset(source_field, lx),
                            destination[component] + field_offset(destination_field, lx), lx, w, h, x, y, dx, dy,
                            average);
}

void predict_plane_block(const uint8_t* source, uint8_t* destination, int32_t lx, int32_t w,
                         int32_t h, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t average)
{
    const ptrdiff_t stride = lx;
    // The shift rounds down, so the half-sample flag adds to the right or downwards for negative
    // vectors too: dx = -3 gives whole offset -2 and flag 1, which is -1.5 samples.
    const uint8_t* from = source + (y + (dy >> 1)) * stride + x + (dx >> 1);
    uint8_t* to = destination + y * stride + x;
    // A set flag makes the interpolation read one more column or line than the area has, so a 16 x
    // 16 block with both flags needs 17 x 17 reference samples.
    const int32_t hx = dx & 1;
    const int32_t hy = dy & 1;
    if (hx && hy)
        predict_rows<1, 1>(from, to, stride, w, h, average);
    else if (hx)
        predict_rows<1, 0>(from, to, stride, w, h, average);
    else if (hy)
        predict_rows<0, 1>(from, to, stride, w, h, average);
    else
        predict_rows<0, 0>(from, to, stride, w, h, average);
}

DualPrimeVectors derive_dual_prime_vectors(const EncoderState& s, const int32_t (&dmvector)[2], int32_t mvx,
                                           int32_t mvy)
{
    const int32_t ex = dmvector[0];
    const int32_t ey = dmvector[1];
    if (s.picture_structure != FRAME_PICTURE) {
        // Line n of the bottom field lies half a field line below line n of the top field.
        // Predicting top from bottom therefore corrects the vertical vector by -1 half-sample, and
        // bottom from top by +1.
        const int32_t toward_opposite = s.picture_structure == TOP_FIELD ? -1 : 1;
        // Halving rounds away from zero: 5 gives (5 + 1) >> 1 = 3 and -5 gives -3. The second pair
        // is unused in field pictures and stays zero.
        return {{{dual_prime_half(mvx) + ex, dual_prime_half(mvy) + ey + toward_opposite}, {0, 0}}};
    }
    // The field displayed first is half the distance from the other field.
    if (s.top_field_first)
        return {{{dual_prime_half(mvx) + ex, dual_prime_half(mvy) + ey - 1},
                 {dual_prime_threehalf(mvx) + ex, dual_prime_threehalf(mvy) + ey + 1}}};
    // With the bottom field first, the current top field is three field periods from the reference
    // bottom field, against two between fields of equal parity, hence three halves; the current
    // bottom field is one period from the reference top field, hence one half. For mvy = 4 and ey
    // = 0 the vertical results are 6 - 1 = 5 and 2 + 1 = 3.
    return {{{dual_prime_threehalf(mvx) + ex, dual_prime_threehalf(mvy) + ey - 1},
             {dual_prime_half(mvx) + ex, dual_prime_half(mvy) + ey + 1}}};
}

void fill_macroblock_grey(const EncoderState& s, FrameStore& prediction, int32_t bx, int32_t by)
{
    const int32_t bottom = s.picture_structure == BOTTOM_FIELD ? 1 : 0;
    // The picture stride, not the frame width, separates the lines, so that filling a field
    // picture leaves the lines of the other field alone.
    fill_area(prediction[0] + bottom * s.frame_width, s.luma_picture_stride, bx, by, 16, 16, 128);

    // Chrominance covers 8 x 8 samples in 4:2:0, 8 x 16 in 4:2:2 and 16 x 16 in 4:4:4, and the
    // position is scaled on the same axes.
    const int32_t cx = s.chroma_format == 3 ? bx : bx / 2;
    const int32_t cw = s.chroma_format == 3 ? 16 : 8;
    const int32_t cy = s.chroma_format == 1 ? by / 2 : by;
    const int32_t ch = s.chroma_format == 1 ? 8 : 16;
    for (int component = 1; component < 3; ++component)
        fill_area(prediction[component] + bottom * s.chroma_frame_width, s.chroma_picture_stride, cx, cy, cw, ch,
                  128);
}
