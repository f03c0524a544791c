/*
 * Measures the current picture and reports on it as text, and saves reconstructed planes as raw
 * files. The two report functions return at once when the state has no statistics sink; otherwise
 * they read the state and print straight to that sink. The macroblock report walks mb_info three
 * times, for the counts and for each map, so the entries of the whole picture must be filled in
 * and left alone until it returns. File writing doesn't depend on the sink, and a failure there
 * goes to encoder_fatal.
 */
#include "encoder/sequence/statistics.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "encoder/core/encoder_state.h"

namespace {

// The measured area of one plane of the current picture.
struct PlaneArea {
    // Samples skipped before the first measured line: one frame line for a bottom field, otherwise
    // 0.
    int32_t offset;
    int32_t stride;
    int32_t width;
    int32_t height;
};

// FORMAT must take four doubles in this order: variance, MSE, peak ratio in dB, signal ratio in
// dB.
void print_snr_line(const EncoderState& s, const char* format, const FrameStore& source,
                    const FrameStore& reconstruction, int component, const PlaneArea& area)
{
    const PlaneSnr snr = plane_snr(source[component] + area.offset, reconstruction[component] + area.offset,
                                   area.stride, area.width, area.height);
    // 65025 is 255 squared, the peak power of 8-bit samples. An MSE of 65.025 gives 30 dB; the
    // 0.00001 that stands for an exact match gives about 98.1 dB.
    s.statistics.sayf(format, snr.variance, snr.mse, 10.0 * std::log10(65025.0 / snr.mse),
                 10.0 * std::log10(snr.variance / snr.mse));
}

// Two independent groupings: skipped, intra and not_coded exclude one another, and so do forward,
// backward and interpolated, but one macroblock may count in both groups. coded_blocks counts
// blocks, not macroblocks.
struct MacroblockCounts {
    int32_t intra = 0;
    int32_t coded_blocks = 0;
    int32_t not_coded = 0;
    int32_t skipped = 0;
    int32_t forward = 0;
    int32_t backward = 0;
    int32_t interpolated = 0;
};

MacroblockCounts count_macroblocks(const EncoderState& s, int32_t macroblocks)
{
    // Keeps only the pattern bits of blocks that exist in this chroma format: 6 blocks give the
    // mask 0x3F.
    const uint32_t block_mask = (1u << s.block_count) - 1u;
    MacroblockCounts counts;
    for (int32_t k = 0; k < macroblocks; ++k) {
        const MacroblockInfo& mb = s.mb_info[static_cast<size_t>(k)];
        const int32_t type = mb.macroblock_type;
        // Skipped is tested first, so that a skipped macroblock, whatever its type flags, isn't
        // also counted as intra or not coded.
        if (mb.skipped)
            ++counts.skipped;
        else if (type & MB_INTRA)
            ++counts.intra;
        else if (!(type & MB_PATTERN))
            ++counts.not_coded;
        counts.coded_blocks += std::popcount(static_cast<uint32_t>(mb.coded_block_pattern) & block_mask);
        // Outside the chain above on purpose: a macroblock without coded blocks still has a
        // prediction direction to count.
        const bool forward = type & MB_FORWARD;
        const bool backward = type & MB_BACKWARD;
        if (forward && !backward)
            ++counts.forward;
        else if (backward && !forward)
            ++counts.backward;
        else if (forward && backward)
            ++counts.interpolated;
    }
    return counts;
}

// Prints the count and its share of TOTAL, which must not be 0: 33 of 330 prints 10.0%.
void print_count(const EncoderState& s, const char* format, int32_t count, int32_t total)
{
    s.statistics.sayf(format, count, 100.0 * count / total);
}

char prediction_letter(const MacroblockInfo& mb)
{
    if (mb.skipped)
        return 'S';
    const int32_t type = mb.macroblock_type;
    if (type & MB_INTRA)
        return 'I';
    const bool forward = type & MB_FORWARD;
    const bool backward = type & MB_BACKWARD;
    const bool field = mb.motion_type == MC_FIELD;
    if (backward && !forward)
        return field ? 'b' : 'B';
    if (forward && !backward)
        return field ? 'f' : mb.motion_type == MC_DMV ? 'p' : 'F';
    if (forward && backward)
        return field ? 'd' : 'D';
    return '0';
}

// Second character of a map cell. Q takes precedence, so a macroblock with MB_QUANT shows Q
// whether or not it is intra; N means neither intra nor any coded pattern.
char coding_letter(const MacroblockInfo& mb)
{
    if (mb.macroblock_type & MB_QUANT)
        return 'Q';
    if (mb.macroblock_type & (MB_INTRA | MB_PATTERN))
        return ' ';
    return 'N';
}

// Each macroblock takes three characters, as in the mquant map, so the columns of the two maps
// line up.
void print_macroblock_type_map(const EncoderState& s)
{
    s.statistics.say("\nmacroblock_type map:\n");
    for (int32_t row = 0; row < s.picture_mb_height; ++row) {
        for (int32_t col = 0; col < s.mb_width; ++col) {
            const MacroblockInfo& mb = s.mb_info[static_cast<size_t>(row * s.mb_width + col)];
            s.statistics.say(prediction_letter(mb));
            s.statistics.say(coding_letter(mb));
            s.statistics.say(' ');
        }
        s.statistics.say('\n');
    }
}

// A value appears only at the start of a row or where it differs from its left neighbour; a blank
// cell repeats the value to its left. The row 8, 8, 10 prints as 8, blank, 10.
void print_mquant_map(const EncoderState& s)
{
    s.statistics.say("\nmquant map:\n");
    for (int32_t row = 0; row < s.picture_mb_height; ++row) {
        const MacroblockInfo* line = &s.mb_info[static_cast<size_t>(row * s.mb_width)];
        for (int32_t col = 0; col < s.mb_width; ++col) {
            if (col > 0 && line[col].mquant == line[col - 1].mquant)
                s.statistics.say("   ");
            else
                s.statistics.sayf("%3d", line[col].mquant);
        }
        s.statistics.say('\n');
    }
}

// Rows start STORE_WIDTH bytes apart in memory but only WIDTH bytes of each are written, so the
// file has no padding between rows.
void write_plane_file(const std::string& name, const uint8_t* plane, int32_t store_width, int32_t width,
                      int32_t height)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        encoder_fatal("Couldn't create " + name + "\n");
    // A short write ends the loop, but the error is raised only after the file has been closed.
    bool written = true;
    for (int32_t y = 0; y < height && written; ++y)
        written = std::fwrite(plane + static_cast<size_t>(y) * static_cast<size_t>(store_width), 1,
                              static_cast<size_t>(width), file) == static_cast<size_t>(width);
    // A full disk may show only when the buffered rows are flushed.
    if (std::fclose(file) != 0 || !written)
        encoder_fatal("Couldn't write " + name);
}

}  // namespace

// One pass gathers the sums for both results. Source samples 10 and 20 against 10 and 18 give s1 =
// 30, s2 = 500 and e2 = 4, hence a variance of 250 - 225 = 25 and an MSE of 2. WIDTH and HEIGHT
// must be positive, since their product is the divisor.
PlaneSnr plane_snr(const uint8_t* source_plane, const uint8_t* recon_plane, int32_t stride, int32_t width,
                   int32_t height)
{
    // Integer sums equal the double sums exactly: every partial sum stays
    // far below 2^53.
    uint64_t s1 = 0;
    uint64_t s2 = 0;
    uint64_t e2 = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = source_plane + static_cast<ptrdiff_t>(y) * stride;
        const uint8_t* rec = recon_plane + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t v = src[x];
            const int32_t e = v - rec[x];
            s1 += static_cast<uint64_t>(v);
            s2 += static_cast<uint64_t>(v * v);
            e2 += static_cast<uint64_t>(e * e);
        }
    }
    const double n = static_cast<double>(width) * static_cast<double>(height);
    const double mean = static_cast<double>(s1) / n;
    PlaneSnr snr;
    snr.variance = static_cast<double>(s2) / n - mean * mean;
    snr.mse = static_cast<double>(e2) / n;
    // The caller divides by the MSE and takes a logarithm, so an exact match gets a tiny value
    // that keeps the result finite.
    if (snr.mse == 0.0)
        snr.mse = 0.00001;
    return snr;
}

void report_snr(const EncoderState& s, const FrameStore& source, const FrameStore& reconstruction)
{
    if (!s.statistics)
        return;
    // Starts as the luma area of a whole frame and is then narrowed in place, first for a field
    // and then for chroma. The Y line must therefore be printed before the chroma changes.
    PlaneArea area{0, s.luma_picture_stride, s.horizontal_size, s.vertical_size};
    if (s.picture_structure != FRAME_PICTURE)
        area.height = s.vertical_size >> 1;
    // The bottom field begins on the second line of the frame, one frame width into the plane.
    if (s.picture_structure == BOTTOM_FIELD)
        area.offset = s.frame_width;
    print_snr_line(s, "Y: variance=%4.4g, MSE=%3.3g (%3.3g dB), SNR=%3.3g dB\n", source, reconstruction, 0, area);

    area.stride = s.chroma_picture_stride;
    // Format 3 keeps the luma dimensions, format 2 halves the width and format 1 halves the height
    // as well: a 720 x 576 frame is measured as 360 x 288. The offset is one line long, so it
    // shrinks with the width.
    if (s.chroma_format != 3) {
        area.width >>= 1;
        area.offset >>= 1;
        if (s.chroma_format == 1)
            area.height >>= 1;
    }
    print_snr_line(s, "U: variance=%4.4g, MSE=%3.3g (%3.3g dB), SNR=%3.3g dB\n", source, reconstruction, 1, area);
    print_snr_line(s, "V: variance=%4.4g, MSE=%3.3g (%3.3g dB), SNR=%3.3g dB\n", source, reconstruction, 2, area);
}

void report_picture_statistics(const EncoderState& s)
{
    if (!s.statistics)
        return;
    const int32_t macroblocks = s.mb_width * s.picture_mb_height;
    const MacroblockCounts counts = count_macroblocks(s, macroblocks);
    s.statistics.say("\npicture statistics:\n");
    print_count(s, " # of intra coded macroblocks:  %4d (%.1f%%)\n", counts.intra, macroblocks);
    // The only share taken of blocks: the total is every block of the picture, not every
    // macroblock.
    print_count(s, " # of coded blocks:             %4d (%.1f%%)\n", counts.coded_blocks,
                s.block_count * macroblocks);
    print_count(s, " # of not coded macroblocks:    %4d (%.1f%%)\n", counts.not_coded, macroblocks);
    print_count(s, " # of skipped macroblocks:      %4d (%.1f%%)\n", counts.skipped, macroblocks);
    print_count(s, " # of forw. pred. macroblocks:  %4d (%.1f%%)\n", counts.forward, macroblocks);
    print_count(s, " # of backw. pred. macroblocks: %4d (%.1f%%)\n", counts.backward, macroblocks);
    print_count(s, " # of interpolated macroblocks: %4d (%.1f%%)\n", counts.interpolated, macroblocks);
    print_macroblock_type_map(s);
    print_mquant_map(s);
}

void write_reconstructed_frame(const EncoderState& s, const std::string& base_name, const FrameStore& frame)
{
    if (base_name.starts_with('-'))
        return;
    // Sizes come from the whole frame, never from one field, and the rows below are spaced by the
    // frame widths rather than by the picture strides used for measuring.
    const int32_t chroma_width = s.chroma_format == 3 ? s.horizontal_size : s.horizontal_size >> 1;
    const int32_t chroma_height = s.chroma_format == 1 ? s.vertical_size / 2 : s.vertical_size;
    write_plane_file(base_name + ".Y", frame[0], s.frame_width, s.horizontal_size, s.vertical_size);
    write_plane_file(base_name + ".U", frame[1], s.chroma_frame_width, chroma_width, chroma_height);
    write_plane_file(base_name + ".V", frame[2], s.chroma_frame_width, chroma_width, chroma_height);
}
