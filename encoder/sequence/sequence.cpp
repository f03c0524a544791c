/*
 * Turns frame_count source frames into one video stream in coding order. encode_sequence writes
 * the headers, then runs encode_frame for each coding index. There plan_frame derives the type,
 * display position and group from N, M, frame_count and the index, and the plan goes into
 * EncoderState, which the coding stages share. A picture then passes from motion estimation
 * through prediction, transform and coding to reconstruction, which later pictures can predict
 * from. A still picture takes a shorter path: its transformed blocks are prepared once and every
 * frame starts from them.
 */
#include "encoder/sequence/sequence.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/dispatch.h"
#include "encoder/input/frame_input.h"
#include "encoder/stream/headers.h"
#include "encoder/motion/motion_estimation.h"
#include "encoder/picture/picture_coder.h"
#include "encoder/picture/prediction.h"
#include "encoder/picture/reconstruction.h"
#include "encoder/dsp/quantise.h"
#include "encoder/ratecontrol/rate_control.h"
#include "encoder/sequence/statistics.h"
#include "encoder/picture/block_layout.h"

namespace {

// Field widths beyond the longest possible file name are cut to it; the name
// then still fails to open, as it would have at its full length.
constexpr size_t max_recon_name_width = 4096;

void open_group_of_pictures(const EncoderState& s, int32_t i, FramePlan& plan)
{
    const int64_t remaining = int64_t{s.frame_count} - plan.group_start;
    int64_t n = i == 0 ? int64_t{s.N} - (s.M - 1) : s.N;
    n = std::min(n, remaining);
    const int64_t np = i == 0 ? (n + 2 * int64_t{s.M} - 2) / s.M - 1 : (n + s.M - 1) / s.M - 1;
    plan.np = static_cast<int32_t>(np);
    plan.nb = static_cast<int32_t>(n - np - 1);
    plan.closed_gop = i == 0 ? 1 : 0;
}

void set_all_f_codes(EncoderState& s, int32_t value)
{
    // The first index is the direction, forward then backward; the second is horizontal, then
    // vertical.
    s.f_code[0][0] = s.f_code[0][1] = s.f_code[1][0] = s.f_code[1][1] = value;
}

void use_forward_motion_record(EncoderState& s, SearchRanges& ranges, const MotionSearchParams& p)
{
    s.f_code[0][0] = p.forward_hor_f_code;
    s.f_code[0][1] = p.forward_vert_f_code;
    // A P picture has no backward vectors, and 15 is MPEG-2's value for an f_code not in use. The
    // backward search ranges keep their old values.
    s.f_code[1][0] = s.f_code[1][1] = 15;
    ranges.sxf = p.forward_hor_search;
    ranges.syf = p.forward_vert_search;
}

void use_bidirectional_motion_record(EncoderState& s, SearchRanges& ranges, const MotionSearchParams& p)
{
    // The forward half must come first: it also sets the backward codes to 15, which the next
    // lines replace.
    use_forward_motion_record(s, ranges, p);
    s.f_code[1][0] = p.backward_hor_f_code;
    s.f_code[1][1] = p.backward_vert_f_code;
    ranges.sxb = p.backward_hor_search;
    ranges.syb = p.backward_vert_search;
}

void set_picture_type(EncoderState& s, const FramePlan& plan, SearchRanges& ranges)
{
    s.picture_coding_type = plan.picture_coding_type;
    if (plan.picture_coding_type == I_TYPE)
        set_all_f_codes(s, 15);
    else if (plan.picture_coding_type == P_TYPE)
        use_forward_motion_record(s, ranges, s.motion_params[0]);
    else
        use_bidirectional_motion_record(s, ranges, s.motion_params[static_cast<size_t>(plan.motion_record)]);
}

void set_coding_flags(EncoderState& s)
{
    const int t = s.picture_coding_type - 1;
    s.frame_pred_frame_dct = s.frame_pred_frame_dct_tab[t];
    s.q_scale_type = s.qscale_tab[t];
    s.intra_vlc_format = s.intravlc_tab[t];
    s.alternate_scan = s.altscan_tab[t];
}

// Makes the newest reference the old one and gives up the older store to the frame about to be
// coded. It must run before that frame is read, and not for B frames, which need both references
// in place.
void exchange_reference_stores(EncoderState& s)
{
    std::swap(s.new_ref_orig, s.old_ref_orig);
    std::swap(s.new_ref_recon, s.old_ref_recon);
}

// Motion estimation, prediction, transform, coding, reconstruction and the
// picture's statistics, for one frame picture or one field.
void code_one_picture(EncoderState& s, FrameStore& source, FrameStore& reconstruction, const SearchRanges& ranges,
                      int32_t second_field, int32_t i_then_p)
{
    // The order is fixed by what each stage reads: the DCT type is chosen from prediction and
    // source together, and report_snr needs the finished reconstruction.
    estimate_motion(s, s.old_ref_orig[0], s.new_ref_orig[0], s.old_ref_recon[0], s.new_ref_recon[0], source[0],
                    reconstruction[0], ranges.sxf, ranges.syf, ranges.sxb, ranges.syb, s.mb_info, second_field,
                    i_then_p);
    predict_picture(s, s.old_ref_recon, s.new_ref_recon, s.prediction, second_field, s.mb_info);
    choose_dct_type(s, s.prediction[0], source[0], s.mb_info);
    transform_picture(s, s.prediction, source, s.mb_info, s.block_data);
    code_picture(s, source[0]);
    reconstruct_picture(s, reconstruction);
    report_snr(s, source, reconstruction);
    report_picture_statistics(s);
}

// The still picture, read at the first frame of a run that finds it not yet
// prepared: its prediction (flat grey), DCT types, forward-transformed blocks
// and macroblock activities, kept for every later frame and run.
void prepare_still_picture(EncoderState& s, const FrameSource& frames, FrameStore& source, FrameStore& reconstruction)
{
    frames(s, 0, source);
    // No motion estimation runs here to choose the macroblock types, so they are set before the
    // prediction reads them.
    for (MacroblockInfo& mb : s.mb_info)
        mb.macroblock_type = MB_INTRA;
    predict_picture(s, s.old_ref_recon, reconstruction, s.prediction, 0, s.mb_info);
    choose_dct_type(s, s.prediction[0], source[0], s.mb_info);
    transform_picture(s, s.prediction, source, s.mb_info, s.block_data);
    compute_activities(s, source[0]);
    // Comes last because a non-empty prepared_blocks is what marks the picture as prepared.
    s.prepared_blocks = s.block_data;
}

// A prepared picture skips prediction, DCT decision and transform; it is
// reconstructed only when a report needs it.
void code_prepared_picture(EncoderState& s, FrameStore& source, FrameStore& reconstruction, bool reconstruct)
{
    estimate_motion(s, s.old_ref_orig[0], s.new_ref_orig[0], s.old_ref_recon[0], s.new_ref_recon[0], source[0],
                    reconstruction[0], 0, 0, 0, 0, s.mb_info, 0, 0);
    s.picture_prepared = true;
    code_picture(s, source[0]);
    s.picture_prepared = false;
    if (!reconstruct)
        return;
    reconstruct_picture(s, reconstruction);
    report_snr(s, source, reconstruction);
    report_picture_statistics(s);
}

void progress(const EncoderState& s, const char* text)
{
    s.diagnostics.say(text);
}

// Two field pictures; the second field of an I frame is a P field predicted
// from the first.
void code_field_pictures(EncoderState& s, FrameStore& source, FrameStore& reconstruction, SearchRanges& ranges)
{
    const bool top_first = s.top_field_first == 1;
    progress(s, top_first ? "\nfirst field  (top) " : "\nfirst field  (bot) ");
    s.picture_structure = top_first ? TOP_FIELD : BOTTOM_FIELD;
    code_one_picture(s, source, reconstruction, ranges, 0, 0);

    progress(s, top_first ? "second field (bot) " : "second field (top) ");
    s.picture_structure = top_first ? BOTTOM_FIELD : TOP_FIELD;
    int32_t i_then_p = 0;
    // The first field is by now in RECONSTRUCTION, so the second can be predicted from it. The
    // changed type lasts for this frame only, as set_picture_type sets it afresh for the next. P
    // and B frames keep their type for both fields.
    if (s.picture_coding_type == I_TYPE) {
        s.picture_coding_type = P_TYPE;
        use_forward_motion_record(s, ranges, s.motion_params[0]);
        i_then_p = 1;
    }
    code_one_picture(s, source, reconstruction, ranges, 1, i_then_p);
}

void encode_frame(EncoderState& s, const FrameSource& frames, const ReconstructionSink& sink, int32_t i,
                  SearchRanges& ranges)
{
    s.diagnostics.sayf("Encoding frame %d ", i);
    const FramePlan plan = plan_frame(s, i);
    const bool reference = plan.picture_coding_type != B_TYPE;
    // The still picture stays in new_ref_orig for all frames and runs, so the stores must not
    // change places under it.
    if (reference && !s.still_picture)
        exchange_reference_stores(s);
    FrameStore& source = reference ? s.new_ref_orig : s.b_orig;
    FrameStore& reconstruction = reference ? s.new_ref_recon : s.b_recon;

    set_picture_type(s, plan, ranges);
    if (plan.picture_coding_type == I_TYPE) {
        rate_init_gop(s, plan.np, plan.nb);
        write_gop_header(s, plan.group_start, plan.closed_gop);
    }
    s.temporal_reference = plan.display_index - plan.group_start;
    set_coding_flags(s);
    write_frame_report(s, i, plan.display_index, ranges);

    if (s.still_picture) {
        s.picture_structure = FRAME_PICTURE;
        if (s.prepared_blocks.empty())
            prepare_still_picture(s, frames, source, reconstruction);
        // Only the statistics and the sink need the reconstruction during the run. Without either
        // it is skipped, and this flag records that it is still to be made.
        s.last_reconstruction_made = static_cast<bool>(s.statistics) || sink != nullptr;
        code_prepared_picture(s, source, reconstruction, s.last_reconstruction_made);
    } else {
        frames(s, plan.display_index, source);
        if (s.field_pictures) {
            code_field_pictures(s, source, reconstruction, ranges);
        } else {
            s.picture_structure = FRAME_PICTURE;
            code_one_picture(s, source, reconstruction, ranges, 0, 0);
        }
        s.last_reconstruction_made = true;
    }
    s.last_reconstruction = &reconstruction;
    // Frames arrive in coding order, not display order: with M=3 the display indices run 0, 3, 1,
    // 2, 6.
    if (sink)
        sink(s, int64_t{s.first_frame_number} + plan.display_index, reconstruction);
}

struct IntegerConversion {
    bool left_justify = false;
    bool always_sign = false;
    bool space_sign = false;
    bool zero_pad = false;
    size_t width = 0;
};

bool take_flag(char c, IntegerConversion& conversion)
{
    switch (c) {
    case '-':
        conversion.left_justify = true;
        return true;
    case '+':
        conversion.always_sign = true;
        return true;
    case ' ':
        conversion.space_sign = true;
        return true;
    case '0':
        conversion.zero_pad = true;
        return true;
    // printf defines no effect of # on d or i, so it is accepted and dropped.
    case '#':
        return true;
    default:
        return false;
    }
}

std::string format_integer(int64_t number, const IntegerConversion& conversion)
{
    // Negating in unsigned arithmetic also handles the lowest int64_t, whose magnitude does not
    // fit the signed type.
    const uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    const std::string digits = std::to_string(magnitude);
    std::string sign;
    if (number < 0)
        sign = "-";
    else if (conversion.always_sign)
        sign = "+";
    else if (conversion.space_sign)
        sign = " ";
    const size_t length = sign.size() + digits.size();
    const size_t padding = conversion.width > length ? conversion.width - length : 0;
    // Left justification wins over zero padding. Zeros go between sign and digits, so -7 at width
    // 4 becomes -007.
    if (conversion.left_justify)
        return sign + digits + std::string(padding, ' ');
    if (conversion.zero_pad)
        return sign + std::string(padding, '0') + digits;
    return std::string(padding, ' ') + sign + digits;
}

}  // namespace

FramePlan plan_frame(const EncoderState& s, int32_t i)
{
    const int64_t N = s.N;
    const int64_t M = s.M;
    FramePlan plan;
    plan.group_start = static_cast<int32_t>(std::max<int64_t>(N * ((i + M - 1) / N) - (M - 1), 0));
    // References sit at coding indices 0, 1, 1+M, 1+2M and so on, each shown M-1 places later, but
    // no later than the final frame. With M=3, index 1 is displayed as 3, and the B frames at 2
    // and 3 as 1 and 2.
    if (i == 0 || (i - 1) % M == 0) {
        const int64_t f = i == 0 ? 0 : std::min<int64_t>(i + M - 1, int64_t{s.frame_count} - 1);
        plan.display_index = static_cast<int32_t>(f);
        if (i == plan.group_start) {
            plan.picture_coding_type = I_TYPE;
            open_group_of_pictures(s, i, plan);
        } else {
            plan.picture_coding_type = P_TYPE;
            plan.motion_record = 0;
        }
    } else {
        plan.picture_coding_type = B_TYPE;
        plan.display_index = i - 1;
        // Numbers the B frames from 1 after each reference: with M=3, index 2 gives 1 and index 3
        // gives 2.
        plan.motion_record = static_cast<int32_t>((i - 2) % M + 1);
    }
    return plan;
}

std::string expand_recon_name(const std::string& pattern, int64_t number)
{
    std::string name;
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] != '%') {
            name += pattern[i++];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            name += '%';
            i += 2;
            continue;
        }
        IntegerConversion conversion;
        size_t j = i + 1;
        while (j < pattern.size() && take_flag(pattern[j], conversion))
            ++j;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
            // Capping at every digit keeps the width from overflowing however long the number is.
            // Leading zeros were already taken as flags, so %08d has width 8.
            conversion.width = std::min(conversion.width * 10 + static_cast<size_t>(pattern[j] - '0'),
                                        max_recon_name_width);
            ++j;
        }
        if (j < pattern.size() && (pattern[j] == 'd' || pattern[j] == 'i')) {
            name += format_integer(number, conversion);
            i = j + 1;
        } else {
            // Not a conversion of the number: only the % is copied and scanning resumes right
            // after it, so %5x comes out unchanged and in %-%d the second part is still expanded.
            name += pattern[i++];
        }
    }
    return name;
}

void write_frame_report(const EncoderState& s, int32_t i, int32_t f, const SearchRanges& ranges)
{
    const StatisticsText& out = s.statistics;
    if (!out)
        return;
    out.sayf("\nFrame %d (#%d in display order):\n", i, f);
    // The types I, P and B are 1, 2 and 3, hence the blank at index 0.
    out.sayf(" picture_type=%c\n", " IPBD"[s.picture_coding_type]);
    out.sayf(" temporal_reference=%d\n", s.temporal_reference);
    out.sayf(" frame_pred_frame_dct=%d\n", s.frame_pred_frame_dct);
    out.sayf(" q_scale_type=%d\n", s.q_scale_type);
    out.sayf(" intra_vlc_format=%d\n", s.intra_vlc_format);
    out.sayf(" alternate_scan=%d\n", s.alternate_scan);
    if (s.picture_coding_type == P_TYPE || s.picture_coding_type == B_TYPE) {
        out.sayf(" forward search window: %d...%d / %d...%d\n", -ranges.sxf, ranges.sxf, -ranges.syf,
                     ranges.syf);
        // An f_code of 1 gives 4<<1=8, printed as -8...7.5.
        out.sayf(" forward vector range: %d...%d.5 / %d...%d.5\n", -(4 << s.f_code[0][0]),
                     (4 << s.f_code[0][0]) - 1, -(4 << s.f_code[0][1]), (4 << s.f_code[0][1]) - 1);
    }
    if (s.picture_coding_type == B_TYPE) {
        out.sayf(" backward search window: %d...%d / %d...%d\n", -ranges.sxb, ranges.sxb, -ranges.syb,
                     ranges.syb);
        out.sayf(" backward vector range: %d...%d.5 / %d...%d.5\n", -(4 << s.f_code[1][0]),
                     (4 << s.f_code[1][0]) - 1, -(4 << s.f_code[1][1]), (4 << s.f_code[1][1]) - 1);
    }
}

void read_source_frame(EncoderState& s, int32_t, FrameStore& store)
{
    read_frame(s, s.source_name, store);
}

void write_reconstruction_files(const EncoderState& s, int64_t frame_number, const FrameStore& frame)
{
    // A pattern without a conversion yields the same name for every frame.
    write_reconstructed_frame(s, expand_recon_name(s.recon_name_pattern, frame_number), frame);
}

void encode_sequence(EncoderState& s)
{
    encode_sequence(s, read_source_frame, write_reconstruction_files);
}

void encode_sequence(EncoderState& s, const FrameSource& frames)
{
    // With this sink set, even a still picture is reconstructed for every frame.
    encode_sequence(s, frames, write_reconstruction_files);
}

void prepare_still_picture(EncoderState& s, const FrameSource& frames)
{
    if (!s.still_picture || !s.prepared_blocks.empty())
        return;
    // Sets the state encode_frame would have set by this point, since preparation may come before
    // any run.
    s.picture_coding_type = I_TYPE;
    s.picture_structure = FRAME_PICTURE;
    set_coding_flags(s);
    prepare_still_picture(s, frames, s.new_ref_orig, s.new_ref_recon);
}

void encode_sequence(EncoderState& s, const FrameSource& frames, const ReconstructionSink& reconstruction)
{
    rate_init_sequence(s);
    write_sequence_header(s);
    if (!s.is_mpeg1) {
        write_sequence_extension(s);
        write_sequence_display_extension(s);
    }
    // Text counts up to its first zero byte, and a single character is treated as no comment.
    if (std::strlen(s.comment_text.c_str()) > 1)
        write_user_data(s, s.comment_text.c_str());
    SearchRanges ranges;
    for (int32_t i = 0; i < s.frame_count; ++i)
        encode_frame(s, frames, reconstruction, i, ranges);
    write_sequence_end(s);
}

bool intra_frames_only(const EncoderState& s)
{
    return s.N == 1 && !s.field_pictures;
}
