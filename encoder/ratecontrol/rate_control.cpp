/*
 * Chooses a quantiser scale for each macroblock so that pictures meet a bit budget, and tracks the
 * decoder buffer to obtain vbv_delay. Budgets flow from group to picture to macroblock, and
 * rate_end_picture feeds the bits really spent back into the state the next picture starts from.
 * That state lives in s.rate_control, so order matters: rate_init_sequence, then rate_init_gop per
 * group, then for each picture rate_init_picture, the mquant calls and rate_end_picture.
 * compute_vbv_delay measures against the position that mark_end_of_picture stored for the picture
 * before.
 */
#include "encoder/ratecontrol/rate_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "encoder/stream/bit_writer.h"
#include "encoder/core/encoder_state.h"
#include "encoder/dsp/quantise.h"

namespace {

constexpr double ticks_per_second = 90000.0;

// The VBV is taken to be seven-eighths full (16384 * 7 / 8 bits per buffer
// unit) when the first picture is decoded.
constexpr int32_t vbv_start_bits_per_unit = 14336;
constexpr int32_t vbv_bits_per_unit = 16384;

// The starting values a parameter file may leave at 0. The complexities of
// I, P and B pictures (bits times average quantiser scale) start as these
// shares of the bit rate; the virtual buffers as these shares of the
// reaction parameter, which start the first I and P pictures at
// quantiser_scale_code 10 of the 31 and B pictures at 14
// (rate_initial_mquant); the average activity is taken as 400 until a
// picture has been measured.
constexpr double initial_i_complexity_share = 160.0 / 115.0;
constexpr double initial_p_complexity_share = 60.0 / 115.0;
constexpr double initial_b_complexity_share = 42.0 / 115.0;
constexpr double initial_i_p_fullness_share = 10.0 / 31.0;
constexpr double initial_b_fullness_share = 14.0 / 31.0;
constexpr double initial_average_activity = 400.0;

// Budgets are summed in 64 bits and pinned to the int32 limits here, so an extreme value stays at
// the limit instead of wrapping to the opposite sign.
int32_t saturate_to_int32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t macroblocks_per_picture(const EncoderState& s)
{
    return s.mb_width * s.picture_mb_height;
}

void print_sequence_initialisation(const EncoderState& s)
{
    const StatisticsText& out = s.statistics;
    if (!out)
        return;
    out.sayf("\nrate control: sequence initialization\n");
    out.sayf(" initial global complexity measures (I,P,B): Xi=%d, Xp=%d, Xb=%d\n", s.rate_control.Xi, s.rate_control.Xp,
                 s.rate_control.Xb);
    out.sayf(" reaction parameter: r=%d\n", s.rate_control.r);
    out.sayf(" initial virtual buffer fullness (I,P,B): d0i=%d, d0p=%d, d0b=%d\n", s.rate_control.d0i, s.rate_control.d0p,
                 s.rate_control.d0b);
    out.sayf(" initial average activity: avg_act=%.1f\n", s.rate_control.avg_act);
}

// Expects rate_end_picture to have finished its updates: S must already be the picture's bit count
// rather than its start position, and Q is still the sum over the macroblocks, hence the division.
void print_end_of_picture(const EncoderState& s)
{
    const RateControl& rc = s.rate_control;
    const StatisticsText& out = s.statistics;
    if (!out)
        return;
    out.sayf("\nrate control: end of picture\n");
    out.sayf(" actual number of bits: S=%d\n", rc.S);
    out.sayf(" average quantization parameter Q=%.1f\n",
                 static_cast<double>(rc.Q) / macroblocks_per_picture(s));
    out.sayf(" remaining number of bits in GOP: R=%d\n", rc.R);
    out.sayf(" global complexity measures (I,P,B): Xi=%d, Xp=%d, Xb=%d\n", s.rate_control.Xi, s.rate_control.Xp, s.rate_control.Xb);
    out.sayf(" virtual buffer fullness (I,P,B): d0i=%d, d0p=%d, d0b=%d\n", s.rate_control.d0i, s.rate_control.d0p, s.rate_control.d0b);
    out.sayf(" remaining number of P pictures in GOP: Np=%d\n", rc.Np);
    out.sayf(" remaining number of B pictures in GOP: Nb=%d\n", rc.Nb);
    out.sayf(" average activity: avg_act=%.1f\n", s.rate_control.avg_act);
}

// Target bits of the picture from the remaining budget, weighted by the
// complexities of the picture types still to come.
double picture_target(const EncoderState& s)
{
    const RateControl& rc = s.rate_control;
    const double np = rc.Np;
    const double nb = rc.Nb;
    switch (s.picture_coding_type) {
    case I_TYPE:
        return rc.R / (1.0 + np * s.rate_control.Xp / s.rate_control.Xi + nb * s.rate_control.Xb / (1.4 * s.rate_control.Xi));
    case P_TYPE:
        return rc.R / (np + nb * s.rate_control.Xb / (1.4 * s.rate_control.Xp));
    default:
        return rc.R / (nb + 1.4 * np * s.rate_control.Xp / s.rate_control.Xb);
    }
}

// Each picture type has its own virtual buffer, which rate_end_picture writes back, so a picture
// resumes from the fullness left by the last one of its type.
int32_t starting_fullness(const EncoderState& s)
{
    switch (s.picture_coding_type) {
    case I_TYPE:
        return s.rate_control.d0i;
    case P_TYPE:
        return s.rate_control.d0p;
    default:
        return s.rate_control.d0b;
    }
}

// Goes from scale to code and back, so the result is a value the non-linear table really holds.
// The clamp keeps the lookup within 1 to 112, whatever the buffer fullness asks for.
int32_t non_linear_scale_near(int32_t m)
{
    return non_linear_quantiser_scale[mquant_to_code[std::clamp(m, 1, 112)]];
}

// Keeps the previous scale when the new one is within 4 of it, so that small
// changes do not cost a macroblock_quant each.
int32_t hold_previous_mquant(int32_t m, int32_t previous)
{
    return std::abs(m - previous) <= 4 ? previous : m;
}

int32_t linear_mquant(RateControl& rc, double scaled_qj)
{
    // Rounding before doubling keeps m even, as the linear scale requires, and 64 bits leave room
    // for the doubling.
    const int64_t m = 2 * static_cast<int64_t>(round_to_int32(scaled_qj));
    int32_t mquant;
    // Scales of 2, 4 and 6 are taken as they come; holding applies from 8 up, where a step of 4 is
    // relatively smaller. With 20 as the previous scale, m = 24 gives 20 and m = 26 gives 26.
    // Above 62 the limit itself is compared, so a previous 58 stays 58.
    if (m < 2)
        mquant = 2;
    else if (m > 62)
        mquant = hold_previous_mquant(62, rc.last_computed_mquant);
    else if (m >= 8)
        mquant = hold_previous_mquant(static_cast<int32_t>(m), rc.last_computed_mquant);
    else
        mquant = static_cast<int32_t>(m);
    // The held value is stored, not m, so a slow drift is measured from the last scale used and
    // does take effect once it exceeds 4.
    rc.last_computed_mquant = mquant;
    return mquant;
}

// Display duration of one picture in 90 kHz ticks.
double picture_display_ticks(const EncoderState& s)
{
    // At 25 frames per second a progressive frame lasts 3600, 7200 or 10800 ticks, as it is shown
    // once, twice or three times. In interlaced video a field picture lasts 1800 ticks, and a
    // frame picture 3600, or 5400 with a repeated field.
    if (s.progressive_sequence) {
        if (!s.repeat_first_field)
            return 90000.0 / s.frame_rate;
        if (!s.top_field_first)
            return 180000.0 / s.frame_rate;
        return 270000.0 / s.frame_rate;
    }
    if (s.field_pictures)
        return 90000.0 / (2.0 * s.frame_rate);
    if (!s.repeat_first_field)
        return 180000.0 / (2.0 * s.frame_rate);
    return 270000.0 / (2.0 * s.frame_rate);
}

// How far the decoding time advances from the previous picture to this one.
// Reference pictures are decoded one reference period ahead of display, so an
// I or P picture advances by the duration of the reference picture before it.
double decoding_time_increment(EncoderState& s)
{
    RateControl& rc = s.rate_control;
    const double duration = picture_display_ticks(s);
    const double field_period = ticks_per_second / (2.0 * s.frame_rate);
    double increment;
    if (s.picture_coding_type == B_TYPE) {
        increment = duration;
    } else if (s.field_pictures) {
        // The first field is the one whose parity matches top_field_first: the top field when that
        // is 1, the bottom field when it is 0.
        const bool first_field = (s.top_field_first == 1) == (s.picture_structure == TOP_FIELD);
        if (first_field) {
            increment = field_period;
        } else {
            increment = rc.held_picture_delay - field_period;
            rc.held_picture_delay = duration;
        }
    } else {
        increment = rc.held_picture_delay;
        rc.held_picture_delay = duration;
    }
    // A decoding time of zero marks the first picture of the sequence, which waits for the buffer
    // to fill to its starting level. With 112 buffer units at 5000000 bits per second that is
    // 1605632 bits, or about 28901 ticks.
    if (rc.decoding_time == 0.0) {
        increment = static_cast<double>(s.vbv_buffer_size) * vbv_start_bits_per_unit * ticks_per_second /
                    s.bit_rate;
        // No earlier reference picture has set the held delay yet, so one frame period stands in.
        // At 25 frames per second the second field then advances by 3600 - 1800 = 1800 ticks; a
        // held delay of zero would move the time backwards.
        if (s.field_pictures)
            rc.held_picture_delay = truncate_to_int32(ticks_per_second / s.frame_rate + 0.5);
    }
    return increment;
}

double bits_to_ticks(const EncoderState& s, int32_t bits)
{
    return bits * ticks_per_second / s.bit_rate;
}

}  // namespace

void rate_init_sequence(EncoderState& s)
{
    // Works on copies, so the parameters in s keep their zeros and a new sequence derives its
    // defaults afresh.
    RateControl& rc = s.rate_control;
    rc.r = s.r;
    rc.avg_act = s.avg_act;
    rc.Xi = s.Xi;
    rc.Xp = s.Xp;
    rc.Xb = s.Xb;
    rc.d0i = s.d0i;
    rc.d0p = s.d0p;
    rc.d0b = s.d0b;
    if (rc.r == 0)  // the bits of two pictures
        rc.r = round_to_int32(2.0 * s.bit_rate / s.frame_rate);
    // r divides the fullness in the mquant methods, and the default fullnesses below are shares of
    // it, so it has to be settled first. At 5000000 bits per second and 25 frames, r is 400000,
    // d0i and d0p are 129032 and d0b is 180645.
    if (rc.r <= 0)
        encoder_fatal("reaction parameter r must be positive");
    if (rc.avg_act == 0.0)
        rc.avg_act = initial_average_activity;

    // Clearing decoding_time also makes compute_vbv_delay treat the next picture as the first.
    rc.R = 0;
    rc.decoding_time = 0.0;
    rc.held_picture_delay = 0.0;
    rc.bitcnt_EOP = 0;

    if (rc.Xi == 0)
        rc.Xi = round_to_int32(s.bit_rate * initial_i_complexity_share);
    if (rc.Xp == 0)
        rc.Xp = round_to_int32(s.bit_rate * initial_p_complexity_share);
    if (rc.Xb == 0)
        rc.Xb = round_to_int32(s.bit_rate * initial_b_complexity_share);
    if (rc.d0i == 0)
        rc.d0i = round_to_int32(rc.r * initial_i_p_fullness_share);
    if (rc.d0p == 0)
        rc.d0p = round_to_int32(rc.r * initial_i_p_fullness_share);
    if (rc.d0b == 0)
        rc.d0b = round_to_int32(rc.r * initial_b_fullness_share);

    print_sequence_initialisation(s);
}

void rate_init_gop(EncoderState& s, int32_t np, int32_t nb)
{
    RateControl& rc = s.rate_control;
    const int32_t gop_bits = round_to_int32((1 + np + nb) * s.bit_rate / s.frame_rate);
    rc.R = saturate_to_int32(static_cast<int64_t>(rc.R) + gop_bits);
    if (s.field_pictures) {
        // Every frame is two pictures; the second field of the I frame is a P picture.
        rc.Np = 2 * np + 1;
        rc.Nb = 2 * nb;
    } else {
        rc.Np = np;
        rc.Nb = nb;
    }
    if (!s.statistics)
        return;
    s.statistics.sayf("\nrate control: new group of pictures (GOP)\n");
    s.statistics.sayf(" target number of bits for GOP: R=%d\n", rc.R);
    s.statistics.sayf(" number of P pictures in GOP: Np=%d\n", rc.Np);
    s.statistics.sayf(" number of B pictures in GOP: Nb=%d\n", rc.Nb);
}

void rate_init_picture(EncoderState& s, const uint8_t* source_luma)
{
    RateControl& rc = s.rate_control;
    rc.T = round_to_int32(picture_target(s));
    rc.fullness = starting_fullness(s);
    // The target never drops below an eighth of an average picture's bits, even when R has been
    // used up or is negative. At 5000000 bits per second and 25 frames the floor is 25000.
    const int32_t minimum_target = round_to_int32(s.bit_rate / (8.0 * s.frame_rate));
    rc.T = std::max(rc.T, minimum_target);
    // Until rate_end_picture replaces it with a bit count, S holds the stream position where the
    // picture began.
    rc.S = bits_written(s);
    rc.Q = 0;
    // For a prepared picture the activities already in mb_info are used as they stand.
    if (!s.picture_prepared)
        compute_activities(s, source_luma);
    rc.activity_sum = 0.0;
    if (!s.statistics)
        return;
    s.statistics.sayf("\nrate control: start of picture\n");
    s.statistics.sayf(" target number of bits: T=%d\n", rc.T);
}

// Takes the smallest variance among a macroblock's 8x8 luminance blocks, so one flat block is
// enough to mark the whole macroblock as sensitive and lower its scale. Reads whole 16x16 areas,
// so the source must extend to the next multiple of 16.
void compute_activities(EncoderState& s, const uint8_t* source_luma)
{
    const ptrdiff_t stride = s.luma_picture_stride;
    const int32_t field_stride = 2 * s.frame_width;
    const bool frame_of_interlaced_sequence = !s.field_pictures && !s.progressive_sequence;
    const uint8_t* picture = source_luma + (s.picture_structure == BOTTOM_FIELD ? s.frame_width : 0);
    size_t k = 0;
    for (int32_t j = 0; j < s.picture_height; j += 16) {
        for (int32_t i = 0; i < s.frame_width; i += 16) {
            const uint8_t* p = picture + i + j * stride;
            double act = std::min({block_variance(p, s.luma_picture_stride),
                                   block_variance(p + 8, s.luma_picture_stride),
                                   block_variance(p + 8 * stride, s.luma_picture_stride),
                                   block_variance(p + 8 * stride + 8, s.luma_picture_stride)});
            // Both fields are interleaved here, so the four blocks are also measured on alternate
            // lines: from p for one field and one line lower for the other. Motion between fields
            // raises the frame variance but not these.
            if (frame_of_interlaced_sequence)
                act = std::min({act, block_variance(p, field_stride), block_variance(p + 8, field_stride),
                                block_variance(p + s.frame_width, field_stride),
                                block_variance(p + s.frame_width + 8, field_stride)});
            // Adding 1 keeps the activity positive, and with it the divisor of n_act, even in a
            // flat picture.
            s.mb_info[k].activity = act + 1.0;
            ++k;
        }
    }
}

// Mean of the squares minus square of the mean. With 32 samples of 10 and 32 of 20 this is 250 -
// 225 = 25. The largest sum of squares, 64 * 255 * 255, fits easily in 32 bits.
double block_variance(const uint8_t* samples, int32_t stride)
{
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    for (int32_t row = 0; row < 8; ++row) {
        const uint8_t* p = samples + static_cast<ptrdiff_t>(row) * stride;
        for (int32_t col = 0; col < 8; ++col) {
            const uint32_t v = p[col];
            s1 += v;
            s2 += v * v;
        }
    }
    const double mean = s1 / 64.0;
    return s2 / 64.0 - mean * mean;
}

// Needs the fullness set by rate_init_picture. With fullness 129032 and r = 400000 the linear
// branch rounds 9.99 to 10 and returns 20. It also seeds last_computed_mquant, against which the
// first macroblock's scale is held; the non-linear branch does no holding.
int32_t rate_initial_mquant(EncoderState& s)
{
    RateControl& rc = s.rate_control;
    if (s.q_scale_type)
        return non_linear_scale_near(round_to_int32(62.0 * rc.fullness / s.rate_control.r));
    const int64_t m = 2 * static_cast<int64_t>(round_to_int32(31.0 * rc.fullness / s.rate_control.r));
    rc.last_computed_mquant = static_cast<int32_t>(std::clamp<int64_t>(m, 2, 62));
    return rc.last_computed_mquant;
}

// Call once per macroblock, with its raster index k, because activity_sum and Q grow on each call
// and rate_end_picture averages them over the picture.
int32_t rate_macroblock_mquant(EncoderState& s, int32_t k)
{
    RateControl& rc = s.rate_control;
    const int64_t bits_so_far = static_cast<int64_t>(bits_written(s)) - rc.S;
    // Fullness rises by the bits spent since rate_init_picture and falls by an even share of T per
    // earlier macroblock. From 129032, with 3000 bits spent, k = 10 and a share of 100, dj is
    // 131032; with r = 400000, qj is about 10.2.
    const int64_t dj = rc.fullness + bits_so_far - static_cast<int64_t>(k) * (rc.T / macroblocks_per_picture(s));
    const double qj = static_cast<double>(dj) * 31.0 / s.rate_control.r;
    const double a = s.mb_info[static_cast<size_t>(k)].activity;
    rc.activity_sum += a;
    // Scales by activity relative to the previous average, staying between 0.5 and 2: equal
    // activity gives 1, and 1600 against an average of 400 gives 3600 / 2400 = 1.5.
    const double n_act = (2.0 * a + s.rate_control.avg_act) / (a + 2.0 * s.rate_control.avg_act);
    const int32_t mquant = s.q_scale_type ? non_linear_scale_near(round_to_int32(2.0 * qj * n_act))
                                          : linear_mquant(rc, qj * n_act);
    rc.Q += mquant;
    return mquant;
}

void rate_end_picture(EncoderState& s)
{
    RateControl& rc = s.rate_control;
    const int32_t mb_count = macroblocks_per_picture(s);
    // S changes from start position to bits spent, and the lines below rely on that.
    rc.S = bits_written(s) - rc.S;
    rc.R = saturate_to_int32(static_cast<int64_t>(rc.R) - rc.S);
    // Complexity is bits times half the mean mquant: 200000 bits at a mean of 20 give 2000000.
    const int32_t x = round_to_int32(rc.S * (0.5 * rc.Q / mb_count));
    // Bits spent beyond the target stay in the buffer and raise the scale of the next picture of
    // this type.
    rc.fullness = saturate_to_int32(static_cast<int64_t>(rc.fullness) + rc.S - rc.T);
    s.rate_control.avg_act = rc.activity_sum / mb_count;
    switch (s.picture_coding_type) {
    case I_TYPE:
        s.rate_control.Xi = x;
        s.rate_control.d0i = rc.fullness;
        break;
    case P_TYPE:
        s.rate_control.Xp = x;
        s.rate_control.d0p = rc.fullness;
        --rc.Np;
        break;
    default:
        s.rate_control.Xb = x;
        s.rate_control.d0b = rc.fullness;
        --rc.Nb;
        break;
    }
    print_end_of_picture(s);
}

void mark_end_of_picture(EncoderState& s)
{
    // Rounds up to a whole byte: 1001 bits become 1008, while 1008 stays.
    s.rate_control.bitcnt_EOP = (bits_written(s) + 7) / 8 * 8;
}

void compute_vbv_delay(EncoderState& s, int32_t bit_count)
{
    RateControl& rc = s.rate_control;
    const double increment = decoding_time_increment(s);

    if (!s.low_delay) {
        // Checked before the time advances, so this compares the previous picture's decoding time
        // with the arrival of its last bit.
        const double t_eop = bits_to_ticks(s, rc.bitcnt_EOP);
        if (rc.decoding_time < t_eop)
            s.diagnostics.sayf("vbv_delay underflow! (decoding_time=%.1f, t_EOP=%.1f\n)", rc.decoding_time, t_eop);
    }

    rc.decoding_time += increment;
    const int32_t vbv_delay = truncate_to_int32(rc.decoding_time - bits_to_ticks(s, bit_count));

    const double buffer_ticks =
        static_cast<double>(s.vbv_buffer_size) * vbv_bits_per_unit * ticks_per_second / s.bit_rate;
    // Bits arrive at a constant rate, so a wait since the previous picture's end longer than
    // buffer_ticks would bring in more than the buffer holds.
    if (rc.decoding_time - bits_to_ticks(s, rc.bitcnt_EOP) > buffer_ticks)
        s.diagnostics.say("vbv_delay overflow!\n");

    if (s.statistics)
        s.statistics.sayf("\nvbv_delay=%d (bitcount=%d, decoding_time=%.2f, bitcnt_EOP=%d)\n", vbv_delay,
                     bit_count, rc.decoding_time, rc.bitcnt_EOP);

    // vbv_delay is a 16-bit field in the picture header, so the message reports the computed value
    // and the stored one is limited to 0 to 65535.
    if (vbv_delay < 0) {
        s.diagnostics.sayf("vbv_delay underflow: %d\n", vbv_delay);
        rc.vbv_delay = 0;
    } else if (vbv_delay > 65535) {
        s.diagnostics.sayf("vbv_delay overflow: %d\n", vbv_delay);
        rc.vbv_delay = 65535;
    } else {
        rc.vbv_delay = vbv_delay;
    }
}
