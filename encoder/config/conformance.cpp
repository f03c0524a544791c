/*
 * Tests encoder settings against the limits of MPEG-1 and MPEG-2 syntax and against the caps of an
 * MPEG-2 profile and level, passing a message to encoder_fatal at the first one broken. The
 * settings are read from EncoderState and left unchanged. One path covers ranges that hold
 * whatever the profile; the other finds the level's row in a table and compares the settings with
 * it. The second path takes the ranges of the first for granted, so the range checks belong before
 * it. Two further checks take a bit rate and the name to report it under.
 */
#include "encoder/config/conformance.h"

#include <cmath>
#include <cstdio>

#include "encoder/core/encoder_state.h"

namespace {

// Callers go on as if the condition held, and check_profile_level even dereferences a pointer
// right after testing it here, so encoder_fatal must not return. The message argument is built on
// every call, whether or not the condition holds.
void require(bool condition, const char* message)
{
    if (!condition)
        encoder_fatal(message);
}

// Both ends are inclusive.
bool in_range(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// 1...7 without the reserved value 3.
bool is_colour_code(int32_t value)
{
    return in_range(value, 1, 7) && value != 3;
}

void check_picture_size(const EncoderState& s)
{
    // 16383 is the largest value of 14 bits: 12 in the sequence header and 2 in the MPEG-2
    // sequence extension. MPEG-1 has no extension, hence its limit of 4095.
    require(in_range(s.horizontal_size, 1, 16383), "horizontal_size must be between 1 and 16383");
    require(!(s.is_mpeg1 && s.horizontal_size > 4095), "horizontal_size must be less than 4096 (MPEG-1)");
    // The sequence header holds the low 12 bits of the size, and these may not be zero: 8192 %
    // 4096 is 0 and is refused, while 8194 leaves 2 and passes.
    require(s.horizontal_size % 4096 != 0, "horizontal_size must not be a multiple of 4096");
    // 4:2:0 and 4:2:2 halve the chroma width, so an odd luma width has no whole chroma
    // counterpart. 4:4:4 (chroma_format 3) is exempt.
    require(!(s.chroma_format != 3 && s.horizontal_size % 2 != 0),
            "horizontal_size must be a even (4:2:0 / 4:2:2)");
    require(in_range(s.vertical_size, 1, 16383), "vertical_size must be between 1 and 16383");
    require(!(s.is_mpeg1 && s.vertical_size > 4095), "vertical size must be less than 4096 (MPEG-1)");
    // MPEG-1 slice start codes number at most 175 macroblock rows.
    require(!(s.is_mpeg1 && s.vertical_size > 2800), "vertical size must be at most 2800 (MPEG-1)");
    require(s.vertical_size % 4096 != 0, "vertical_size must not be a multiple of 4096");
    require(!(s.chroma_format == 1 && s.vertical_size % 2 != 0), "vertical_size must be a even (4:2:0)");
    require(!(s.field_pictures && s.vertical_size % 2 != 0), "vertical_size must be a even (field pictures)");
    // The lines are halved twice here, once into fields and once for 4:2:0 chroma. With 1082 lines
    // a field has 541, which cannot be halved again; 1080 gives 540 and then 270.
    require(!(s.field_pictures && s.chroma_format == 1 && s.vertical_size % 4 != 0),
            "vertical_size must be a multiple of 4 (4:2:0 field pictures)");
}

void check_rates(const EncoderState& s)
{
    if (s.is_mpeg1)
        require(in_range(s.aspect_ratio_information, 1, 14), "pel_aspect_ratio must be between 1 and 14 (MPEG-1)");
    else
        require(in_range(s.aspect_ratio_information, 1, 4), "aspect_ratio_information must be 1, 2, 3 or 4");
    require(in_range(s.frame_rate_code, 1, 8), "frame_rate code must be between 1 and 8");
    check_bit_rate(s, s.file_bit_rate, "bit_rate");
    // The upper end is 18 bits, 10 in the sequence header and 8 in the extension. MPEG-1 has just
    // the 10, so it stops at 1023.
    require(in_range(s.vbv_buffer_size, 1, 262143), "vbv_buffer_size must be in range 1..(2^18-1)");
    require(!(s.is_mpeg1 && s.vbv_buffer_size >= 1024), "vbv_buffer_size must be less than 1024 (MPEG-1)");
}

void check_display_values(const EncoderState& s)
{
    require(in_range(s.chroma_format, 1, 3), "chroma_format must be in range 1...3");
    require(in_range(s.video_format, 0, 4), "video_format must be in range 0...4");
    require(is_colour_code(s.color_primaries), "color_primaries must be in range 1...2 or 4...7");
    require(is_colour_code(s.transfer_characteristics), "transfer_characteristics must be in range 1...2 or 4...7");
    require(is_colour_code(s.matrix_coefficients), "matrix_coefficients must be in range 1...2 or 4...7");
    require(in_range(s.display_horizontal_size, 0, 16383), "display_horizontal_size must be in range 0...16383");
    require(in_range(s.display_vertical_size, 0, 16383), "display_vertical_size must be in range 0...16383");
    require(in_range(s.intra_dc_precision, 0, 3), "intra_dc_precision must be in range 0...3");
    // Any other input format would read nothing and encode unset samples.
    require(in_range(s.input_format, 0, 2), "input_format must be in range 0...2");
}

void check_direction(const EncoderState& s, int32_t hor_f_code, int32_t vert_f_code, int32_t hor_search,
                     int32_t vert_search)
{
    require(in_range(hor_f_code, 1, 9), "f_code must be between 1 and 9");
    require(in_range(vert_f_code, 1, 9), "f_code must be between 1 and 9");
    // MPEG-1 stores an f_code in 3 bits, so 7 is its largest value.
    require(!(s.is_mpeg1 && hor_f_code > 7), "f_code must be le less than 8");
    require(!(s.is_mpeg1 && vert_f_code > 7), "f_code must be le less than 8");
    // An MPEG-1 picture header carries one f_code per direction for both components.
    require(!(s.is_mpeg1 && hor_f_code != vert_f_code), "f_code must be equal horizontally and vertically (MPEG-1)");
    require(hor_search > 0, "search window must be positive");
    require(vert_search > 0, "search window must be positive");
}

void check_motion_data(const EncoderState& s)
{
    for (size_t k = 0; k < s.motion_params.size(); ++k) {
        const MotionSearchParams& p = s.motion_params[k];
        check_direction(s, p.forward_hor_f_code, p.forward_vert_f_code, p.forward_hor_search,
                        p.forward_vert_search);
        // Entry 0 has its forward half checked alone; its backward values are ignored here and in
        // check_level_f_codes.
        if (k >= 1)
            check_direction(s, p.backward_hor_f_code, p.backward_vert_f_code, p.backward_hor_search,
                            p.backward_vert_search);
    }
}

struct LevelLimits {
    int32_t level;
    int32_t max_hor_f_code;
    int32_t max_vert_f_code;
    int32_t max_horizontal_size;
    int32_t max_vertical_size;
    double max_sample_rate;
    double max_bit_rate;  // units of 1 000 000 bit/s
    int32_t max_vbv_buffer_size;
};

// A smaller level number means higher limits. Picture size and sample rate are capped separately:
// 1920 x 1152 fits level 4 by size, but at 30 pictures per second it needs 66355200 samples, above
// 62668800.
constexpr LevelLimits level_limits[] = {
    {4, 9, 5, 1920, 1152, 62668800.0, 80.0, 597},
    {6, 9, 5, 1440, 1152, 47001600.0, 60.0, 448},
    {8, 8, 5, 720, 576, 10368000.0, 15.0, 112},
    {10, 7, 4, 352, 288, 3041280.0, 4.0, 29},
};

// Returns a pointer into the static table, or null for a level without a row, which the caller
// must test.
const LevelLimits* limits_of_level(int32_t level)
{
    for (const LevelLimits& limits : level_limits) {
        if (limits.level == level)
            return &limits;
    }
    return nullptr;
}

// Profiles 1 High, 4 Main, 5 Simple against levels 4, 6, 8, 10; the scalable
// profiles 2 and 3 are refused before this is asked.
bool is_allowed_combination(int32_t profile, int32_t level)
{
    // The level has already been found in level_limits, so the unconditional true for Main admits
    // no more than the four levels listed there.
    switch (profile) {
    case 1:
        return level != 10;
    case 4:
        return true;
    case 5:
        return level == 8;
    default:
        return false;
    }
}

void check_level_f_codes(const EncoderState& s, const LevelLimits& limits)
{
    for (size_t k = 0; k < s.motion_params.size(); ++k) {
        const MotionSearchParams& p = s.motion_params[k];
        require(p.forward_hor_f_code <= limits.max_hor_f_code,
                "forward horizontal f_code greater than permitted in specified Level");
        require(p.forward_vert_f_code <= limits.max_vert_f_code,
                "forward vertical f_code greater than permitted in specified Level");
        if (k >= 1) {
            require(p.backward_hor_f_code <= limits.max_hor_f_code,
                    "backward horizontal f_code greater than permitted in specified Level");
            require(p.backward_vert_f_code <= limits.max_vert_f_code,
                    "backward vertical f_code greater than permitted in specified Level");
        }
    }
}

void check_profile_restrictions(const EncoderState& s)
{
    require(!(s.profile == 5 && s.M != 1), "Simple Profile does not allow B pictures");
    // High Profile leaves here, so the 4:2:0, repeat_first_field and DC precision rules below do
    // not apply to it. Excluding 3 is enough to leave 4:2:0 and 4:2:2 because check_display_values
    // limits chroma_format to 1...3.
    if (s.profile == 1) {
        require(s.chroma_format != 3, "chroma format must be 4:2:0 or 4:2:2 in High Profile");
        return;
    }
    require(s.chroma_format == 1, "chroma format must be 4:2:0 in specified Profile");
    // Codes 1 and 2 never allow repeated fields; codes 3 to 6 allow them if the sequence is not
    // progressive; 7 and 8 allow them in both cases. Code 5, for example, is refused when
    // progressive_sequence is set and accepted otherwise.
    const bool repeat_not_allowed =
        s.frame_rate_code <= 2 || (s.frame_rate_code <= 6 && s.progressive_sequence);
    require(!(s.repeat_first_field && repeat_not_allowed), "repeat_first_first must be zero");
    require(s.intra_dc_precision != 3, "11 bit DC precision only allowed in High Profile");
}

void check_level_limits(const EncoderState& s, const LevelLimits& limits)
{
    // Codes above 5 are the rates from 50 pictures per second up; levels 8 and 10 are the two
    // lowest in the table.
    require(!(s.frame_rate_code > 5 && s.level >= 8), "Picture rate greater than permitted in specified Level");
    check_level_f_codes(s, limits);
    require(s.horizontal_size <= limits.max_horizontal_size,
            "Horizontal size is greater than permitted in specified Level");
    require(s.vertical_size <= limits.max_vertical_size,
            "Vertical size is greater than permitted in specified Level");
    // The product is formed in double, and a rate equal to the limit passes: 720 x 576 at 25 gives
    // exactly 10368000, the level 8 limit, while the same size at 30 gives 12441600 and is
    // refused.
    require(!(static_cast<double>(s.horizontal_size) * s.vertical_size * s.frame_rate > limits.max_sample_rate),
            "Sample rate is greater than permitted in specified Level");
    require(!(s.file_bit_rate > limits.max_bit_rate * 1000000.0), "Bit rate is greater than permitted in specified Level");
    require(s.vbv_buffer_size <= limits.max_vbv_buffer_size, "vbv_buffer_size exceeds High Level limit");
}

// VALUE as "%g" writes it (6.25, 23.976).
std::string shortest_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// The sequence header carries the bit rate in units of 400 bit/s: 30 bits of
// them (18 + 12 in the extension) for MPEG-2, 18 bits for MPEG-1.
void check_bit_rate(const EncoderState& s, double bit_rate, const std::string& name)
{
    // Comes first so that NaN and infinity get their own message; NaN would otherwise be reported
    // as not positive.
    require(std::isfinite(bit_rate), (name + " must be a finite number").c_str());
    require(bit_rate > 0.0, (name + " must be positive").c_str());
    // This is (2^30 - 1) x 400, and the MPEG-1 limit below is (2^18 - 1) x 400.
    require(!(bit_rate > 429496729200.0), (name + " must be less than 429 Gbit/s").c_str());
    require(!(s.is_mpeg1 && bit_rate > 104857200.0), (name + " must be less than 104 Mbit/s (MPEG-1)").c_str());
}

// Applies when r is 0 and so has to be derived from the bit rate. Rounding 2 x bit_rate /
// frame_rate to the nearest integer must give at least 1, which means a bit rate of at least a
// quarter of the frame rate. At 25 pictures per second, 6 bit/s gives 0.48 and rounds to 0, so it
// is refused with 6.25 named as the least; 6.25 gives 0.5, which rounds up to 1.
void check_bit_rate_for_reaction(const EncoderState& s, double bit_rate, const std::string& name,
                                 const std::string& parameter_file)
{
    if (s.r != 0 || std::floor(2.0 * bit_rate / s.frame_rate + 0.5) >= 1.0)
        return;
    // The least bit rate that rounds to r = 1, rounded up to four decimals.
    const double least = std::ceil(s.frame_rate / 4.0 * 1e4) / 1e4;
    encoder_fatal(name + " must be at least " + shortest_text(least) + " bit/s: parameter file " + parameter_file +
                  " (frame_rate_code " + std::to_string(s.frame_rate_code) +
                  ", r 0) derives the reaction parameter r = 2 x " + name + " / " + shortest_text(s.frame_rate) +
                  ", which must be positive");
}

void check_parameter_ranges(const EncoderState& s)
{
    check_picture_size(s);
    check_rates(s);
    check_display_values(s);
    check_motion_data(s);
}

void check_profile_level(const EncoderState& s)
{
    require(in_range(s.profile, 0, 15), "profile must be between 0 and 15");
    require(in_range(s.level, 0, 15), "level must be between 0 and 15");
    // Reserved profiles skip the level checks too, so nothing further is tested for them beyond
    // the 0...15 range of both codes.
    if (s.profile >= 8) {
        s.diagnostics.say("Warning: profile uses a reserved value, conformance checks skipped\n");
        return;
    }
    require(in_range(s.profile, 1, 5), "undefined Profile");
    require(s.profile != 2 && s.profile != 3, "This encoder currently generates no scalable bitstreams");
    const LevelLimits* limits = limits_of_level(s.level);
    require(limits != nullptr, "undefined Level");
    require(is_allowed_combination(s.profile, s.level), "undefined profile@level combination");
    check_profile_restrictions(s);
    check_level_limits(s, *limits);
}
