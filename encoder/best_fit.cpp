/*
 * Picks the coding parameters for one intra picture so that its squared error is small and its
 * whole stream fits a byte budget, then writes that stream. search_best_fit transforms the source
 * once, measures bits and error per macroblock in passes at one constant quantiser scale, and
 * combines two passes into a BestFitChoice. Only that choice is handed on: write_best_fit_stream
 * and best_fit_luma_psnr transform and quantise again from the same source, so quantise_macroblock
 * has to give the same levels for the same input. The size arithmetic in stream_bits mirrors the
 * writer bit for bit, and a change to either needs the same change in the other.
 */
#include "encoder/best_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "encoder/bit_writer.h"
#include "encoder/encoder_state.h"
#include "encoder/frame_input.h"
#include "encoder/headers.h"
#include "encoder/parameters.h"
#include "encoder/picture_coder.h"
#include "encoder/quantise.h"
#include "encoder/rate_control.h"
#include "encoder/rdo_quantise.h"
#include "encoder/transform.h"

namespace {

// The value also fixes the layout of the coefficient and level arrays, and is_supported turns away
// the other chroma formats.
constexpr int32_t blocks_per_macroblock = 6;  // 4:2:0
constexpr int32_t coefficients_per_block = 64;

// Lagrangian of the block quantiser as a multiple of the squared quantiser
// step; near the theoretical slope of a uniform quantiser at high rate
// (ln 2 / 6 = 0.116), a little higher because small levels cost relatively
// more bits in these code tables.
constexpr double lambda_per_squared_step = 0.15;

// Bits of the fixed parts around the macroblocks.
constexpr int32_t slice_header_bits = 32 + 5 + 1;  // start code, quantiser_scale_code, extra_bit_slice
// The 32-bit sequence_end_code. It starts on a byte boundary, so a stream's total is a whole
// number of bytes.
constexpr int32_t sequence_end_bits = 32;
// macroblock_address_increment 1 and macroblock_type intra, without and with
// a new quantiser_scale_code.
constexpr int32_t intra_macroblock_bits = 1 + 1;
// 8 bits against 2 without a new scale, so one change of scale inside a row costs 6 bits. Neither
// sum has room for a dct_type bit, which is absent because set_stream_fields sets
// frame_pred_frame_dct to 1.
constexpr int32_t intra_quant_macroblock_bits = 1 + 2 + 5;

// Quantiser scales the picture can use, finest first: every value 1..8 of the
// non-linear scale, the even values of the linear one, the coarsest
// non-linear values.
std::vector<int32_t> usable_mquants()
{
    // The result has 42 entries: 1 to 8 at indices 0 to 7, 10 to 62 in steps of 2 at indices 8 to
    // 34, and 64, 72, 80, 88, 96, 104 and 112 at indices 35 to 41.
    std::vector<int32_t> values;
    // Code 0 is forbidden in the stream, so the table is read from code 1. Its values from 10 to
    // 56 are left out here because they are even and come in with the linear scale below; taking
    // them twice would put duplicates in the list.
    for (int32_t code = 1; code < 32; ++code)
        if (non_linear_quantiser_scale[code] <= 8 || non_linear_quantiser_scale[code] > 62)
            values.push_back(non_linear_quantiser_scale[code]);
    for (int32_t m = 10; m <= 62; m += 2)
        values.push_back(m);
    // The bisection and finer_neighbour both rely on ascending order.
    std::sort(values.begin(), values.end());
    return values;
}

// A linear scale is twice its 5-bit code, so codes 1 to 31 give the even values 2 to 62.
bool linear_has(int32_t mquant)
{
    return mquant % 2 == 0 && mquant >= 2 && mquant <= 62;
}

bool non_linear_has(int32_t mquant)
{
    // The search starts at the second entry because code 0 is not usable.
    return std::find(std::begin(non_linear_quantiser_scale) + 1, std::end(non_linear_quantiser_scale), mquant) !=
           std::end(non_linear_quantiser_scale);
}

// MQUANT must belong to the scale chosen by Q_SCALE_TYPE. On the linear scale an odd value would
// silently become the step below: 7 >> 1 is code 3, which means 6.
int32_t quantiser_scale_code_of(int32_t q_scale_type, int32_t mquant)
{
    return q_scale_type ? mquant_to_code[mquant] : mquant >> 1;
}

// Because every weight but the first is equal, the order in which the weights are stored or sent
// makes no difference.
struct Matrix {
    uint8_t weight[64];
};

// A flat intra matrix; the DC weight is always 8.
Matrix flat_matrix(int32_t value)
{
    Matrix m;
    std::fill(std::begin(m.weight), std::end(m.weight), static_cast<uint8_t>(value));
    // MPEG-2 requires 8 as the first intra weight, as the DC step is set by intra_dc_precision
    // instead.
    m.weight[0] = 8;
    return m;
}

// The forward-transformed blocks of the source, macroblock after macroblock,
// in the order the picture coder sends them (four luminance, Cb, Cr).
struct TransformedPicture {
    int32_t mb_width = 0;
    int32_t mb_height = 0;
    std::vector<int16_t> coefficients;

    // Block B (0 to 5) of macroblock K in raster order. Block 5 of macroblock 2 starts at
    // coefficient (2 * 6 + 5) * 64 = 1088.
    const int16_t* block(int32_t k, int32_t b) const
    {
        return coefficients.data() +
               (static_cast<size_t>(k) * blocks_per_macroblock + static_cast<size_t>(b)) * coefficients_per_block;
    }
};

// Intra blocks are coded as the samples minus 128, like the default coder.
void transform_block(const uint8_t* samples, int32_t stride, int16_t* block)
{
    // With the offset removed, mid-grey has a DC of 0, which is why the DC predictors can start
    // each slice at 0.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            block[8 * y + x] = static_cast<int16_t>(samples[y * stride + x] - 128);
    forward_dct(block);
}

// Reads whole macroblocks, so SOURCE must hold rows of the aligned frame width and be filled to
// the aligned height, beyond the picture's own edge where the two differ.
TransformedPicture transform_picture_blocks(const EncoderState& s, const FrameStore& source)
{
    TransformedPicture picture;
    picture.mb_width = s.mb_width;
    picture.mb_height = s.mb_height;
    picture.coefficients.resize(static_cast<size_t>(s.mb_width) * static_cast<size_t>(s.mb_height) *
                                blocks_per_macroblock * coefficients_per_block);
    for (int32_t row = 0; row < s.mb_height; ++row) {
        for (int32_t col = 0; col < s.mb_width; ++col) {
            const int32_t k = row * s.mb_width + col;
            int16_t* out = picture.coefficients.data() + static_cast<size_t>(k) * blocks_per_macroblock * 64;
            for (int32_t b = 0; b < 4; ++b) {
                // The low bit of b selects the right half and the high bit the lower half, so b =
                // 3 is the block at offset (8, 8).
                const int32_t x = 16 * col + 8 * (b & 1);
                const int32_t y = 16 * row + 8 * (b >> 1);
                transform_block(source[0] + y * s.frame_width + x, s.frame_width, out + 64 * b);
            }
            const int32_t cx = 8 * col;
            const int32_t cy = 8 * row;
            transform_block(source[1] + cy * s.chroma_frame_width + cx, s.chroma_frame_width, out + 64 * 4);
            transform_block(source[2] + cy * s.chroma_frame_width + cx, s.chroma_frame_width, out + 64 * 5);
        }
    }
    return picture;
}

// The parameters that stay the same over the whole picture and change the bits or the error of a
// block. The quantiser scale is kept apart because a choice mixes two of them.
struct Settings {
    int32_t matrix_value = 16;
    int32_t intra_vlc_format = 0;
    int32_t intra_dc_precision = 0;
};

// Bits and squared error of every macroblock at one constant quantiser scale.
struct Pass {
    // Entries are indexed by macroblock in raster order. The bits are those of the blocks alone;
    // address, type and scale code depend on the neighbours and are added by stream_bits.
    int32_t mquant = 0;
    std::vector<int32_t> bits;
    std::vector<int64_t> error;
};

// The effective step is the scale weighted by the matrix, with 16 as the neutral weight. Matrix 16
// at scale 8 gives a step of 8 and a lambda of 0.15 * 64 = 9.6; matrix 8 at the same scale halves
// the step and gives 2.4.
double lambda_of(int32_t matrix_value, int32_t mquant)
{
    const double step = matrix_value * mquant / 16.0;
    return lambda_per_squared_step * step * step;
}

// Quantises macroblock K into LEVELS (6 x 64) and returns its block bits
// (DC differences to PREDICTORS included, which take the new values).
int32_t quantise_macroblock(const TransformedPicture& picture, int32_t k, const Settings& settings,
                            const Matrix& matrix, int32_t mquant, int32_t (&predictors)[3], int16_t* levels,
                            int64_t& error)
{
    IntraBlockCoding coding;
    coding.intra_matrix = matrix.weight;
    coding.scan = zigzag_scan;
    coding.mquant = mquant;
    coding.intra_dc_precision = settings.intra_dc_precision;
    coding.intra_vlc_format = settings.intra_vlc_format;
    const double lambda = lambda_of(settings.matrix_value, mquant);
    int32_t bits = 0;
    error = 0;
    for (int32_t b = 0; b < blocks_per_macroblock; ++b) {
        int16_t* block_levels = levels + 64 * b;
        const RdoBlock result = rdo_quantise_intra_block(picture.block(k, b), block_levels, coding, lambda);
        // Luminance blocks share predictor 0; block 4 (Cb) uses predictor 1 and block 5 (Cr)
        // predictor 2.
        const int32_t cc = b < 4 ? 0 : b - 3;
        bits += result.ac_bits + dc_difference_bits(cc == 0 ? DcSizeTable::luminance : DcSizeTable::chrominance,
                                                    block_levels[0] - predictors[cc]);
        // The predictor is the quantised DC level, not the difference, so blocks must be visited
        // in stream order for the bit count to hold.
        predictors[cc] = block_levels[0];
        error += result.distortion;
    }
    return bits;
}

// Measures the picture with every macroblock at MQUANT. Two passes may later be joined at any
// macroblock, since in MPEG-2 the intra DC step depends on the precision and not on the scale:
// both passes then leave the same predictors at the joint.
Pass run_pass(const TransformedPicture& picture, const Settings& settings, int32_t mquant)
{
    const Matrix matrix = flat_matrix(settings.matrix_value);
    const size_t macroblocks = static_cast<size_t>(picture.mb_width) * static_cast<size_t>(picture.mb_height);
    Pass pass;
    pass.mquant = mquant;
    pass.bits.resize(macroblocks);
    pass.error.resize(macroblocks);
    // Scratch space that each macroblock overwrites; only the bit counts and errors are kept.
    int16_t levels[blocks_per_macroblock * 64];
    for (int32_t row = 0; row < picture.mb_height; ++row) {
        // Each row is a slice of its own, and a slice resets the DC predictors.
        int32_t predictors[3] = {};
        for (int32_t col = 0; col < picture.mb_width; ++col) {
            const int32_t k = row * picture.mb_width + col;
            pass.bits[static_cast<size_t>(k)] =
                quantise_macroblock(picture, k, settings, matrix, mquant, predictors, levels,
                                    pass.error[static_cast<size_t>(k)]);
        }
    }
    return pass;
}

// The exact stream size in bits when the first FINE_MACROBLOCKS come from
// FINE and the rest from COARSE: headers, byte-aligned slices of one
// macroblock row, a quantiser change where the scale changes, sequence end.
int64_t stream_bits(int64_t header_bits, const TransformedPicture& picture, const Pass& fine, const Pass& coarse,
                    int32_t fine_macroblocks)
{
    int64_t bits = header_bits;
    for (int32_t row = 0; row < picture.mb_height; ++row) {
        // A slice start code must be byte-aligned. After 101 bits, for example, the slice starts
        // at bit 104 and its header ends at bit 142.
        bits = (bits + 7) / 8 * 8 + slice_header_bits;
        int32_t in_force = 0;
        for (int32_t col = 0; col < picture.mb_width; ++col) {
            const int32_t k = row * picture.mb_width + col;
            const Pass& pass = k < fine_macroblocks ? fine : coarse;
            // The slice header carries the scale of the row's first macroblock, so a change that
            // falls on a row boundary costs nothing extra.
            if (col == 0)
                in_force = pass.mquant;
            bits += pass.mquant == in_force ? intra_macroblock_bits : intra_quant_macroblock_bits;
            in_force = pass.mquant;
            bits += pass.bits[static_cast<size_t>(k)];
        }
    }
    return (bits + 7) / 8 * 8 + sequence_end_bits;
}

// Squared error of the same mixture of passes that stream_bits measures. Both passes must cover
// the same picture.
int64_t error_of(const Pass& fine, const Pass& coarse, int32_t fine_macroblocks)
{
    int64_t error = 0;
    for (size_t k = 0; k < coarse.error.size(); ++k)
        error += static_cast<int64_t>(k) < fine_macroblocks ? fine.error[k] : coarse.error[k];
    return error;
}

// Holds what stays fixed during one search. PICTURE is a reference and must outlive the searcher.
struct Searcher {
    const TransformedPicture& picture;
    int64_t header_bits;
    int64_t budget_bits;
    std::vector<int32_t> mquants = usable_mquants();

    bool fits_uniformly(const Pass& pass) const
    {
        // With no fine macroblocks the first pass is not read, so the same pass can stand in both
        // places.
        return stream_bits(header_bits, picture, pass, pass, 0) <= budget_bits;
    }

    // The finest scale of the list that fits with every macroblock at it, by
    // bisection (sizes fall as the scale grows); -1 when even the coarsest
    // does not fit.
    int32_t finest_fitting_index(const Settings& settings, Pass& fitting) const
    {
        // With 42 scales the first trial is index 20, scale 34; if it fits, the search goes on in
        // 0 to 19, otherwise in 21 to 41. At most six passes are run.
        int32_t low = 0;  // candidates low..high
        int32_t high = static_cast<int32_t>(mquants.size()) - 1;
        int32_t found = -1;
        while (low <= high) {
            const int32_t middle = (low + high) / 2;
            Pass pass = run_pass(picture, settings, mquants[static_cast<size_t>(middle)]);
            if (fits_uniformly(pass)) {
                found = middle;
                // The pass is kept so that the caller need not run it again. When nothing fits,
                // FITTING is left as it was.
                fitting = std::move(pass);
                high = middle - 1;
            } else {
                low = middle + 1;
            }
        }
        return found;
    }

    // The finer neighbour of COARSE that one quantiser_scale_type also has.
    int32_t finer_neighbour(int32_t coarse, int32_t& q_scale_type) const
    {
        // A picture has a single q_scale_type, so both scales must come from one table. Above 8
        // the linear scale has the closer steps: 12 gets 10. From 8 down the non-linear one has: 8
        // gets 7, not 6. Beyond 62 only the non-linear one is left, so 64 gets 56.
        q_scale_type = linear_has(coarse) && coarse > 8 ? 0 : 1;
        int32_t finer = 0;
        // The list ascends, so the last match is the nearest finer scale. For scale 1 there is
        // none and the result stays 0.
        for (const int32_t m : mquants)
            if (m < coarse && (q_scale_type ? non_linear_has(m) : linear_has(m)))
                finer = m;
        return finer;
    }

    // Fills the room with the finer scale for as many leading macroblocks as fit.
    BestFitChoice fill(const Settings& settings, const Pass& coarse) const
    {
        // COARSE must already fit with every macroblock at it; the loop below only looks for spare
        // room beyond that.
        BestFitChoice choice;
        choice.matrix_value = settings.matrix_value;
        choice.intra_vlc_format = settings.intra_vlc_format;
        choice.intra_dc_precision = settings.intra_dc_precision;
        const int32_t finer = finer_neighbour(coarse.mquant, choice.q_scale_type);
        choice.coarse_mquant = coarse.mquant;
        // Without a finer scale both fields hold the same value, so no reader of the choice ever
        // meets a scale of 0.
        choice.fine_mquant = finer > 0 ? finer : coarse.mquant;
        choice.fine_macroblocks = 0;
        int64_t bits = stream_bits(header_bits, picture, coarse, coarse, 0);
        if (finer > 0) {
            const Pass fine = run_pass(picture, settings, finer);
            const int32_t macroblocks = static_cast<int32_t>(coarse.bits.size());
            // The first count that goes over the budget ends the loop, even if a later one would
            // fit again. The whole stream is measured anew each time because slice padding and the
            // place of the scale change shift with k.
            for (int32_t k = 1; k <= macroblocks; ++k) {
                const int64_t with_k = stream_bits(header_bits, picture, fine, coarse, k);
                if (with_k > budget_bits)
                    break;
                choice.fine_macroblocks = k;
                bits = with_k;
            }
            choice.squared_error = error_of(fine, coarse, choice.fine_macroblocks);
        } else {
            choice.squared_error = error_of(coarse, coarse, 0);
        }
        // Exact division, as stream_bits returns a multiple of 8.
        choice.predicted_bytes = bits / 8;
        return choice;
    }
};

// Bits before the first slice: sequence header with the matrix, extensions,
// user data, group and picture headers. Their length does not depend on the
// values searched, so they are written once into a scratch stream.
int64_t header_bits_of(EncoderState& s);

// Puts the choice into the state and fixes the remaining fields to what the size arithmetic
// assumes. It has to run before write_headers, which sends these fields.
void set_stream_fields(EncoderState& s, const BestFitChoice& choice)
{
    const Matrix matrix = flat_matrix(choice.matrix_value);
    std::memcpy(s.intra_matrix, matrix.weight, sizeof matrix.weight);
    // The matrix is sent even when it is flat 16, so that the header length is the same for every
    // choice.
    s.load_intra_quantiser_matrix = 1;
    s.intra_dc_precision = choice.intra_dc_precision;
    s.q_scale_type = choice.q_scale_type;
    s.intra_vlc_format = choice.intra_vlc_format;
    // Matches the zigzag_scan that quantise_macroblock counts with; a different scan would change
    // the run lengths and so the size.
    s.alternate_scan = 0;
    s.frame_pred_frame_dct = 1;
    s.picture_structure = FRAME_PICTURE;
    s.picture_coding_type = I_TYPE;
    s.temporal_reference = 0;
    // 15 is the value MPEG-2 prescribes for motion vector ranges that are not used, as in an intra
    // picture.
    s.f_code[0][0] = s.f_code[0][1] = s.f_code[1][0] = s.f_code[1][1] = 15;
}

// Shared by the measurement in header_bits_of and the real writing, so that both produce the same
// headers in the same order.
void write_headers(EncoderState& s)
{
    rate_init_sequence(s);
    write_sequence_header(s);
    write_sequence_extension(s);
    write_sequence_display_extension(s);
    if (std::strlen(s.comment_text.c_str()) > 1)
        write_user_data(s, s.comment_text.c_str());
    rate_init_gop(s, 0, 0);
    write_gop_header(s, 0, 1);
    write_picture_header(s);
    write_picture_coding_extension(s);
}

int64_t header_bits_of(EncoderState& s)
{
    // The writer is emptied before and after, so the count covers the headers alone and nothing of
    // the trial stays behind.
    reset_bit_writer(s);
    write_headers(s);
    const int64_t bits = bits_written(s);
    reset_bit_writer(s);
    return bits;
}

// Calls VISIT(k, mquant, levels) for every macroblock of CHOICE in stream order.
template <typename Visit>
void for_each_macroblock(const EncoderState& s, const TransformedPicture& picture, const BestFitChoice& choice,
                         Visit visit)
{
    // These must be the settings the search measured with. The levels are computed again, not
    // stored, and only equal settings give the predicted size.
    Settings settings;
    settings.matrix_value = choice.matrix_value;
    settings.intra_vlc_format = choice.intra_vlc_format;
    settings.intra_dc_precision = choice.intra_dc_precision;
    const Matrix matrix = flat_matrix(choice.matrix_value);
    // One buffer serves every macroblock, so VISIT must use or copy the levels before it returns.
    int16_t levels[blocks_per_macroblock * 64];
    for (int32_t row = 0; row < s.mb_height; ++row) {
        int32_t predictors[3] = {};
        for (int32_t col = 0; col < s.mb_width; ++col) {
            const int32_t k = row * s.mb_width + col;
            // With fine_macroblocks = 50 in a picture 45 macroblocks wide, the first row and five
            // macroblocks of the second are fine, and the change falls in the middle of that row.
            const int32_t mquant = k < choice.fine_macroblocks ? choice.fine_mquant : choice.coarse_mquant;
            int64_t error = 0;
            quantise_macroblock(picture, k, settings, matrix, mquant, predictors, levels, error);
            visit(row, col, mquant, levels);
        }
    }
}

// The conditions under which the bit counts above hold: six blocks per macroblock, MPEG-2 syntax,
// one progressive frame picture.
bool is_supported(const EncoderState& s)
{
    return !s.is_mpeg1 && s.chroma_format == 1 && !s.field_pictures && s.progressive_sequence &&
           s.frame_count == 1;
}

}  // namespace

// Returns no choice for unsupported settings, for a budget of zero or less, and when even the
// coarsest scale is too large. S is not changed, since the trial headers are written with a copy.
std::optional<BestFitChoice> search_best_fit(const EncoderState& s, const FrameStore& source, int64_t budget)
{
    if (!is_supported(s) || budget <= 0)
        return std::nullopt;
    EncoderState scratch;
    scratch = s;
    // The copy gets a statistics file of its own, so the trial headers cannot add to the one that
    // S refers to.
    scratch.stats_file = std::tmpfile();
    if (!scratch.stats_file)
        encoder_fatal("Couldn't create a temporary file\n");
    // A default choice will do, because only the length of the headers is wanted.
    BestFitChoice widest;
    set_stream_fields(scratch, widest);
    const int64_t header_bits = header_bits_of(scratch);
    std::fclose(scratch.stats_file);

    const TransformedPicture picture = transform_picture_blocks(s, source);
    // The budget is given in bytes, while all sizes in the search are in bits.
    const Searcher searcher{picture, header_bits, budget * 8};

    // The matrix: 16, or a finer one while even the finest scale fits;
    // the finer matrices can saturate levels, so the smaller error decides.
    std::optional<BestFitChoice> best;
    Settings settings;
    int32_t index = -1;
    // Halving the matrix halves the effective step: at scale 1 the matrices 16, 8 and 4 give steps
    // of 1, 0.5 and 0.25. Scale 2 with matrix 8 would only repeat the first of these.
    for (const int32_t matrix_value : {16, 8, 4}) {
        Settings trial = settings;
        trial.matrix_value = matrix_value;
        Pass pass;
        int32_t found = -1;
        if (matrix_value == 16) {
            found = searcher.finest_fitting_index(trial, pass);
        } else {
            // Only reached when the finest scale fit with the coarser matrix;
            // coarser scales of this one repeat steps already tried.
            pass = run_pass(picture, trial, searcher.mquants[0]);
            found = searcher.fits_uniformly(pass) ? 0 : -1;
        }
        // If matrix 16 fails here there is no result at all; if a finer matrix fails, the best
        // choice so far stands.
        if (found < 0)
            break;
        const BestFitChoice choice = searcher.fill(trial, pass);
        if (!best || choice.squared_error < best->squared_error) {
            best = choice;
            settings = trial;
            index = found;
        }
        // A scale coarser than the first means the budget is already used up, so a finer matrix
        // could not fit at any new step.
        if (found > 0)
            break;
    }
    if (!best)
        return std::nullopt;

    // Table one and a finer DC step: kept where they give a smaller error in
    // the same room.
    const Settings variants[] = {
        {settings.matrix_value, 1, settings.intra_dc_precision},
        {settings.matrix_value, 0, 1},
        {settings.matrix_value, 0, 2},
    };
    const int32_t last_index = static_cast<int32_t>(searcher.mquants.size()) - 1;
    // The order matters: VLC table one is tried first, and the DC variants then take over
    // whichever table has won, in place of the 0 in their initialisers.
    for (Settings variant : variants) {
        if (variant.intra_dc_precision != 0)
            variant.intra_vlc_format = best->intra_vlc_format;
        Pass pass;
        int32_t found = -1;
        // The fitting scale moves by one step at most between these variants.
        for (int32_t i = std::max(index - 1, 0); i <= std::min(index + 1, last_index); ++i) {
            Pass trial = run_pass(picture, variant, searcher.mquants[static_cast<size_t>(i)]);
            if (searcher.fits_uniformly(trial)) {
                pass = std::move(trial);
                found = i;
                break;
            }
        }
        // A variant that fits at none of these scales is dropped, and the best choice so far
        // remains.
        if (found < 0)
            continue;
        const BestFitChoice choice = searcher.fill(variant, pass);
        if (choice.squared_error < best->squared_error)
            best = choice;
    }
    return best;
}

// SOURCE and CHOICE must be those of the search, or the stream will not have the predicted size.
// The stream is left in the bit writer of S, whose picture fields are overwritten; the result is
// its length in bytes.
int64_t write_best_fit_stream(EncoderState& s, const FrameStore& source, const BestFitChoice& choice)
{
    const TransformedPicture picture = transform_picture_blocks(s, source);
    set_stream_fields(s, choice);
    reset_bit_writer(s);
    write_headers(s);
    CoefficientBlock block;
    int32_t in_force = 0;
    for_each_macroblock(s, picture, choice, [&](int32_t row, int32_t col, int32_t mquant, const int16_t* levels) {
        if (col == 0) {
            // Each step from here to the macroblock type has its counterpart in stream_bits:
            // padding, 38 bits of slice header, then 2 or 8 bits per macroblock.
            pad_to_byte(s);
            write_bits(s, 0x00000101 + row, 32);  // slice_start_code
            write_bits(s, quantiser_scale_code_of(choice.q_scale_type, mquant), 5);
            write_bits(s, 0, 1);  // extra_bit_slice
            // Has to agree with the zeroed predictors in for_each_macroblock, since
            // code_intra_block sends DC as a difference.
            s.dc_predictors = DcPredictors{};
            in_force = mquant;
        }
        write_address_increment(s, 1);
        if (mquant == in_force) {
            write_macroblock_type(s, I_TYPE, MB_INTRA);
        } else {
            write_macroblock_type(s, I_TYPE, MB_INTRA | MB_QUANT);
            write_bits(s, quantiser_scale_code_of(choice.q_scale_type, mquant), 5);
            // A new scale holds for the following macroblocks until the next change or slice, so
            // it is sent once.
            in_force = mquant;
        }
        for (int32_t b = 0; b < blocks_per_macroblock; ++b) {
            // A copy is needed because code_intra_block takes a CoefficientBlock, whereas the
            // levels are a plain array of six blocks.
            std::memcpy(block.value, levels + 64 * b, sizeof block.value);
            code_intra_block(s, block, b < 4 ? 0 : b - 3);
        }
    });
    write_sequence_end(s);
    return bits_written(s) / 8;
}

// Decodes the chosen levels without reading the stream back. The average covers the whole coded
// frame, including the samples added to fill up macroblocks.
double best_fit_luma_psnr(const EncoderState& s, const FrameStore& source, const BestFitChoice& choice)
{
    const TransformedPicture picture = transform_picture_blocks(s, source);
    const Matrix matrix = flat_matrix(choice.matrix_value);
    double squared_error = 0.0;
    for_each_macroblock(s, picture, choice, [&](int32_t row, int32_t col, int32_t mquant, const int16_t* levels) {
        for (int32_t b = 0; b < 4; ++b) {
            int16_t block[64];
            dequantise_intra_block(levels + 64 * b, block, choice.intra_dc_precision, matrix.weight, mquant, 0);
            inverse_dct(block);
            const int32_t x0 = 16 * col + 8 * (b & 1);
            const int32_t y0 = 16 * row + 8 * (b >> 1);
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    // A decoder limits its output to 8 bits too, so overshoot from coarse
                    // quantisation is not counted as error.
                    const int32_t decoded = std::clamp(block[8 * y + x] + 128, 0, 255);
                    const int32_t d = decoded - source[0][(y0 + y) * s.frame_width + x0 + x];
                    squared_error += d * d;
                }
        }
    });
    const double samples = static_cast<double>(s.frame_width) * s.frame_height;
    // An exact match would divide by zero and is reported as 99 dB. A mean squared error of 1
    // gives 10 * log10(65025), about 48.1 dB.
    return squared_error == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * samples / squared_error);
}

// Returns 1 when the stream was written and 0 when none fits or the settings are unsupported;
// other failures are raised through encoder_fatal.
int run_best_fit_encoder(const std::string& parameter_file_name, const std::string& output_file_name,
                         const std::string& input_name, int64_t budget, const std::string& work_folder)
{
    EncoderState s;
    // Declared after s and so destroyed before it, which closes the streams on every return and
    // also when encoder_fatal throws.
    struct Closer {
        EncoderState& s;
        ~Closer() { close_encoder_streams(s); }
    } closer{s};
    read_parameter_file(s, parameter_file_name);
    // The rate at which one frame period carries BUDGET bytes: 10000 bytes at 25 frames per second
    // is 2,000,000 bit/s. It replaces the value read from the parameter file and so must come
    // after the reading.
    s.bit_rate = static_cast<double>(budget) * 8.0 * s.frame_rate;
    read_quant_matrices(s);
    reset_bit_writer(s);
    compute_geometry(s);
    allocate_buffers(s);
    s.stats_file = std::tmpfile();
    if (!s.stats_file)
        encoder_fatal("Couldn't create a temporary file\n");
    const std::string source_name =
        work_folder.empty() || input_name.starts_with('/') ? input_name : work_folder + "/" + input_name;
    read_frame(s, source_name, s.new_ref_orig);

    const std::optional<BestFitChoice> choice = search_best_fit(s, s.new_ref_orig, budget);
    if (!choice)
        return 0;
    // Opened only once a choice exists, so a budget that is too small neither creates nor empties
    // the output file.
    std::FILE* const output = std::fopen(output_file_name.c_str(), "wb");
    if (!output)
        encoder_fatal("Couldn't create output file " + output_file_name);
    write_best_fit_stream(s, s.new_ref_orig, *choice);
    const std::vector<uint8_t>& bytes = s.bit_writer.bytes;
    const bool write_failed = std::fwrite(bytes.data(), 1, bytes.size(), output) != bytes.size();
    // Closed even after a failed write. The result counts because buffered data may reach the disk
    // only now.
    const bool close_failed = std::fclose(output) != 0;
    if (write_failed || close_failed)
        encoder_fatal("Couldn't write output file " + output_file_name);
    std::fprintf(stderr,
                 "Best quality: %lld bytes, quantiser scale %d for %d macroblocks then %d (%s scale), flat matrix "
                 "%d, intra VLC table %d, DC precision %d bits, luma PSNR %.2f dB\n",
                 static_cast<long long>(choice->predicted_bytes), choice->fine_mquant, choice->fine_macroblocks,
                 choice->coarse_mquant, choice->q_scale_type ? "non-linear" : "linear", choice->matrix_value,
                 choice->intra_vlc_format, 8 + choice->intra_dc_precision,
                 best_fit_luma_psnr(s, s.new_ref_orig, *choice));
    return 1;
}
