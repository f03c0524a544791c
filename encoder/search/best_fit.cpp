#include "encoder/search/best_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "encoder/stream/bit_writer.h"
#include "encoder/dsp/dispatch.h"
#include "encoder/picture/block_layout.h"
#include "encoder/input/frame_input.h"
#include "encoder/input/studio_conversion.h"
#include "encoder/stream/headers.h"
#include "encoder/config/parameters.h"
#include "encoder/stream/coefficient_writer.h"
#include "encoder/stream/macroblock_writer.h"
#include "encoder/dsp/quantise.h"
#include "encoder/ratecontrol/rate_control.h"
#include "encoder/picture/reconstruction.h"
#include "encoder/search/dc_trellis.h"
#include "encoder/search/rdo_quantise.h"
#include "encoder/search/scale_allocation.h"
#include "encoder/sequence/session.h"
#include "media/picture_quality.h"

namespace {

constexpr int32_t blocks_per_macroblock = 6;  // 4:2:0

// The largest MPEG-2 level.
constexpr int32_t mpeg2_level_limit = 2047;

// vbv_buffer_size counts units of 16 kbit.
constexpr int64_t vbv_buffer_unit_bits = 16384;

// Lagrangian of the block quantiser as a multiple of the squared quantiser
// step, below the theoretical slope of a uniform quantiser at high rate
// (ln 2 / 6 = 0.116). Measured on the quality table (scripts/compare-
// quality.sh: the 32 pictures at 30,592 and 15,000 bytes as ffmpeg shows
// them): 0.06 to 0.07 best; 0.09 gave 0.05 dB less luma and 0.07 dB less
// RGB on average, 0.05 fell below ffmpeg's SSIM on more pictures.
constexpr double lambda_per_squared_step = 0.06;

// Candidate quantiser scales of a macroblock on each side of the picture's
// scale, in the list of its scale type: a narrow window while settings are
// compared, a wide one for the settings chosen. Measured on the quality
// table, a wide window of 2 gains 0.04 dB luma over the narrow one, and 3
// another 0.04 dB (two more pictures ahead by 1 dB in luma and RGB, for up
// to 8 ms) while 4 adds nothing; comparing settings in it would cost as much
// time as the whole rest of the run, and the other scale type's wide window
// (two more passes) 0.005 dB.
constexpr int32_t comparing_scale_window = 1;
constexpr int32_t final_scale_window = 3;

// Quantiser scales the picture can use, finest first: every value 1..8 of the
// non-linear scale, the even values of the linear one, the coarsest
// non-linear values.
std::vector<int32_t> usable_mquants()
{
    std::vector<int32_t> values;
    for (int32_t code = 1; code < 32; ++code)
        if (non_linear_quantiser_scale[code] <= 8 || non_linear_quantiser_scale[code] > 62)
            values.push_back(non_linear_quantiser_scale[code]);
    for (int32_t m = 10; m <= 62; m += 2)
        values.push_back(m);
    std::sort(values.begin(), values.end());
    return values;
}

bool linear_has(int32_t mquant)
{
    return mquant % 2 == 0 && mquant >= 2 && mquant <= 62;
}

// The scale type that has MQUANT, the linear one where both have it.
int32_t own_scale_type(int32_t mquant)
{
    return linear_has(mquant) && mquant > 8 ? 0 : 1;
}

struct Matrix {
    uint8_t weight[64];
};

// A flat intra matrix; the DC weight is always 8.
Matrix flat_matrix(int32_t value)
{
    Matrix m;
    std::fill(std::begin(m.weight), std::end(m.weight), static_cast<uint8_t>(value));
    m.weight[0] = 8;
    return m;
}

// The forward-transformed blocks of the source, macroblock after macroblock,
// in the order the picture coder sends them (four luminance, Cb, Cr): the
// caller's, or computed here into OWN.
struct TransformedPicture {
    int32_t mb_width = 0;
    int32_t mb_height = 0;
    std::span<const CoefficientBlock> blocks;
    std::vector<CoefficientBlock> own;
    double chroma_weight = 0.5;  // set from the picture by chroma_weight_of

    int32_t macroblocks() const { return mb_width * mb_height; }

    const int16_t* block(int32_t k, int32_t b) const
    {
        return blocks[static_cast<size_t>(k) * blocks_per_macroblock + static_cast<size_t>(b)].value;
    }
};

// Intra blocks are coded as the samples minus the prediction 128, like the
// default coder's: W is a writer (see writer_of).
void transform_picture_blocks(const EncoderState& w, const FrameStore& source, TransformedPicture& picture)
{
    picture.own.resize(static_cast<size_t>(picture.macroblocks()) * blocks_per_macroblock);
    transform_picture(w, w.prediction, source, w.mb_info, picture.own);
    picture.blocks = picture.own;
}

struct Settings {
    int32_t matrix_value = 16;
    int32_t intra_vlc_format = 0;
    int32_t intra_dc_precision = 0;
    int32_t alternate_scan = 0;
};

const uint8_t* scan_of(const Settings& settings)
{
    return settings.alternate_scan ? alternate_scan_order : zigzag_scan;
}

double lambda_of(int32_t matrix_value, int32_t mquant)
{
    const double step = matrix_value * mquant / 16.0;
    return lambda_per_squared_step * step * step;
}

// The weight of a colour-difference block's squared error against a luma
// block's in the search, from the picture's detail: half where its colour
// differences carry as much AC energy as its luma, more where they carry less
// (weighing colour more then costs few bits and keeps its edges), less where
// they carry more (the same weight would take luma's bits). Measured with
// scripts/compare-quality.sh against the fixed half: the power 0.2 brings 3
// more of the 62 rows ahead by 1 dB in luma and RGB with SSIM kept, the
// worst row's smaller gain +0.14 -> +0.26 dB, luma 0.16 dB less on average;
// 0.1 and 0.15 less, 0.25 the same. The bounds keep extreme pictures (a grey
// one has no colour detail at all) within the weights measured; a flat one,
// with no detail at all, keeps the half.
constexpr double chroma_weight_at_equal_detail = 0.5;
constexpr double chroma_weight_power = 0.2;
constexpr double lightest_chroma_weight = 0.25;
constexpr double heaviest_chroma_weight = 2.0;

double chroma_weight_of(const TransformedPicture& picture)
{
    double luma = 0.0;
    double chroma = 0.0;
    for (int32_t k = 0; k < picture.macroblocks(); ++k)
        for (int32_t b = 0; b < blocks_per_macroblock; ++b) {
            const int16_t* x = picture.block(k, b);
            double energy = 0.0;
            for (int32_t i = 1; i < 64; ++i)
                energy += static_cast<double>(x[i]) * x[i];
            (b < 4 ? luma : chroma) += energy;
        }
    if (luma <= 0.0)
        return chroma <= 0.0 ? chroma_weight_at_equal_detail : lightest_chroma_weight;
    if (chroma <= 0.0)
        return heaviest_chroma_weight;
    return std::clamp(chroma_weight_at_equal_detail * std::pow(chroma / luma, -chroma_weight_power),
                      lightest_chroma_weight, heaviest_chroma_weight);
}

// Of the chroma weight, Cb and Cr take shares as their errors show in RGB: a
// studio level of Cb moves B by 2.02 and G by 0.39 levels, one of Cr moves R
// by 1.60 and G by 0.81 (BT.601), squared 4.22 against 3.21. Measured: 0.04
// dB more luma at the same RGB than equal shares.
constexpr double cb_rgb_squared = 4.222;
constexpr double cr_rgb_squared = 3.208;

double block_weight(const TransformedPicture& picture, int32_t b)
{
    if (b < 4)
        return 1.0;
    const double share = (b == 4 ? cb_rgb_squared : cr_rgb_squared) / (cb_rgb_squared + cr_rgb_squared);
    return 2.0 * picture.chroma_weight * share;
}

IntraBlockCoding block_coding(const Matrix& matrix, const Settings& settings, int32_t mquant)
{
    IntraBlockCoding coding;
    coding.intra_matrix = matrix.weight;
    coding.scan = scan_of(settings);
    coding.mquant = mquant;
    coding.intra_dc_precision = settings.intra_dc_precision;
    coding.intra_vlc_format = settings.intra_vlc_format;
    return coding;
}

int64_t dc_error(int32_t coefficient, int32_t intra_dc_precision)
{
    const int32_t level = quantise_intra_dc_level(coefficient, intra_dc_precision);
    const int64_t d = coefficient - dequantised_intra_dc(level, intra_dc_precision);
    return d * d;
}

// The AC levels and ends of block of every macroblock at one matrix, table
// and quantiser scale: their bits and squared error.
struct AcPass {
    int32_t mquant = 0;
    std::vector<int32_t> bits;
    std::vector<int64_t> error;
    int64_t total_bits = 0;
};

// A pass at MQUANT with room for every macroblock's bits and error.
AcPass empty_pass(const TransformedPicture& picture, int32_t mquant)
{
    AcPass pass;
    pass.mquant = mquant;
    pass.bits.resize(static_cast<size_t>(picture.macroblocks()));
    pass.error.resize(static_cast<size_t>(picture.macroblocks()));
    return pass;
}

// Levels chosen by rate-distortion optimisation.
AcPass optimised_pass(const TransformedPicture& picture, const Settings& settings, int32_t mquant)
{
    const Matrix matrix = flat_matrix(settings.matrix_value);
    const IntraBlockCoding coding = block_coding(matrix, settings, mquant);
    const double lambda = lambda_of(settings.matrix_value, mquant);
    AcPass pass = empty_pass(picture, mquant);
    int16_t levels[64];
    for (int32_t k = 0; k < picture.macroblocks(); ++k) {
        int32_t bits = 0;
        int64_t error = 0;
        for (int32_t b = 0; b < blocks_per_macroblock; ++b) {
            const int16_t* coefficients = picture.block(k, b);
            const double weight = block_weight(picture, b);
            const RdoBlock result = rdo_quantise_intra_block(coefficients, levels, coding, lambda / weight);
            bits += result.ac_bits;
            error += std::llround(weight * static_cast<double>(result.distortion -
                                                               dc_error(coefficients[0], settings.intra_dc_precision)));
        }
        pass.bits[static_cast<size_t>(k)] = bits;
        pass.error[static_cast<size_t>(k)] = error;
        pass.total_bits += bits;
    }
    return pass;
}

// Levels of the plain quantiser: their bits only, an estimate of an
// optimised pass's at a small part of its cost.
AcPass plain_pass(const TransformedPicture& picture, const Settings& settings, int32_t mquant)
{
    const Matrix matrix = flat_matrix(settings.matrix_value);
    AcPass pass = empty_pass(picture, mquant);
    int16_t levels[64];
    for (int32_t k = 0; k < picture.macroblocks(); ++k) {
        int32_t bits = 0;
        for (int32_t b = 0; b < blocks_per_macroblock; ++b) {
            dsp().quantise_intra_block(picture.block(k, b), levels, settings.intra_dc_precision, matrix.weight,
                                       mquant, mpeg2_level_limit);
            bits += intra_ac_bits(levels, scan_of(settings), settings.intra_vlc_format);
        }
        pass.bits[static_cast<size_t>(k)] = bits;
        pass.total_bits += bits;
    }
    return pass;
}

// The DC levels of every block (in the order of the transformed blocks) at
// one intra DC precision, chosen along each slice under the Lagrangian of
// the quantiser scale MQUANT (0: the nearest levels), and every macroblock's
// bits and squared error of their differences (each slice, one macroblock
// row, starts from the reset predictors).
struct DcPass {
    std::vector<int16_t> levels;
    std::vector<int32_t> bits;
    std::vector<int64_t> error;
};

DcPass dc_pass(const TransformedPicture& picture, const Settings& settings, int32_t mquant)
{
    const size_t blocks = static_cast<size_t>(picture.macroblocks()) * blocks_per_macroblock;
    std::vector<int32_t> coefficients(blocks);
    for (size_t i = 0; i < blocks; ++i)
        coefficients[i] = picture.blocks[i].value[0];
    DcPass pass;
    pass.levels.resize(blocks);
    DcTrellisCoding coding{picture.mb_width, picture.mb_height, settings.intra_dc_precision, 0.0, 0.0, 0.0};
    // The AC levels' Lagrangian; measured on the quality table, a half or a
    // quarter of it gave 0.004 and 0.01 dB less.
    if (mquant > 0) {
        coding.luma_lambda = lambda_of(settings.matrix_value, mquant) / block_weight(picture, 0);
        coding.cb_lambda = lambda_of(settings.matrix_value, mquant) / block_weight(picture, 4);
        coding.cr_lambda = lambda_of(settings.matrix_value, mquant) / block_weight(picture, 5);
    }
    choose_dc_levels(coefficients, coding, pass.levels);

    pass.bits.resize(static_cast<size_t>(picture.macroblocks()));
    pass.error.resize(static_cast<size_t>(picture.macroblocks()));
    for (int32_t row = 0; row < picture.mb_height; ++row) {
        int32_t predictors[3] = {};
        for (int32_t col = 0; col < picture.mb_width; ++col) {
            const int32_t k = row * picture.mb_width + col;
            int32_t bits = 0;
            int64_t error = 0;
            for (int32_t b = 0; b < blocks_per_macroblock; ++b) {
                const int32_t cc = b < 4 ? 0 : b - 3;
                const size_t i = static_cast<size_t>(k) * blocks_per_macroblock + static_cast<size_t>(b);
                const int32_t level = pass.levels[i];
                bits += dc_difference_bits(cc == 0 ? DcSizeTable::luminance : DcSizeTable::chrominance,
                                           level - predictors[cc]);
                predictors[cc] = level;
                const int64_t d = coefficients[i] - dequantised_intra_dc(level, settings.intra_dc_precision);
                error += std::llround(block_weight(picture, b) * static_cast<double>(d * d));
            }
            pass.bits[static_cast<size_t>(k)] = bits;
            pass.error[static_cast<size_t>(k)] = error;
        }
    }
    return pass;
}

ScaleCosts combined(const AcPass& ac, const DcPass& dc)
{
    ScaleCosts pass;
    pass.mquant = ac.mquant;
    pass.bits.resize(ac.bits.size());
    pass.error.resize(ac.bits.size());
    for (size_t k = 0; k < ac.bits.size(); ++k) {
        pass.bits[k] = ac.bits[k] + dc.bits[k];
        pass.error[k] = ac.error[k] + dc.error[k];
    }
    return pass;
}

// The scales of quantiser_scale_type Q_SCALE_TYPE, finest first.
std::vector<int32_t> scales_of_type(int32_t q_scale_type)
{
    std::vector<int32_t> scales;
    if (q_scale_type)
        scales.assign(std::begin(non_linear_quantiser_scale) + 1, std::end(non_linear_quantiser_scale));
    else
        for (int32_t m = 2; m <= 62; m += 2)
            scales.push_back(m);
    return scales;
}

// The scale of Q_SCALE_TYPE nearest to MQUANT, the coarser of two as near.
int32_t nearest_scale(int32_t mquant, int32_t q_scale_type)
{
    int32_t nearest = 0;
    for (const int32_t m : scales_of_type(q_scale_type))
        if (nearest == 0 || std::abs(m - mquant) <= std::abs(nearest - mquant))
            nearest = m;
    return nearest;
}

// MQUANT and its neighbours within the window in the list of Q_SCALE_TYPE.
std::vector<int32_t> neighbouring_scales(int32_t mquant, int32_t q_scale_type, int32_t window)
{
    const std::vector<int32_t> scales = scales_of_type(q_scale_type);
    const auto at = std::find(scales.begin(), scales.end(), mquant);
    const auto first = at - std::min<ptrdiff_t>(window, at - scales.begin());
    const auto last = at + std::min<ptrdiff_t>(window, scales.end() - at - 1);
    return std::vector<int32_t>(first, last + 1);
}

class Searcher {
public:
    Searcher(const TransformedPicture& picture, int64_t header_bits, int64_t budget_bits)
        : picture_(picture), layout_{picture.mb_width, picture.mb_height, header_bits}, budget_bits_(budget_bits)
    {
    }

    std::optional<BestFitChoice> search();

    // The scale at which the picture probably fits with every macroblock at
    // it, with the flat matrix 16.
    int32_t estimated_mquant()
    {
        Settings base;
        return mquants_[static_cast<size_t>(estimated_index(base))];
    }

    // Takes OTHER's estimates as this picture's: for a picture that differs
    // from OTHER's only in a rounding, where a start a scale off costs the
    // search a step but making them anew costs several passes.
    void start_from_estimates_of(const Searcher& other) { estimates_ = other.estimates_; }

private:
    int32_t last_index() const { return static_cast<int32_t>(mquants_.size()) - 1; }

    const AcPass& ac(const Settings& settings, int32_t mquant)
    {
        const std::array<int32_t, 4> key{settings.matrix_value, settings.intra_vlc_format, settings.alternate_scan,
                                         mquant};
        auto found = ac_passes_.find(key);
        if (found == ac_passes_.end())
            found = ac_passes_.emplace(key, optimised_pass(picture_, settings, mquant)).first;
        return found->second;
    }

    // The DC levels under the Lagrangian of DC_MQUANT (0: the nearest).
    const DcPass& dc(const Settings& settings, int32_t dc_mquant)
    {
        const std::array<int32_t, 3> key{settings.matrix_value, settings.intra_dc_precision, dc_mquant};
        auto found = dc_passes_.find(key);
        if (found == dc_passes_.end())
            found = dc_passes_.emplace(key, dc_pass(picture_, settings, dc_mquant)).first;
        return found->second;
    }

    // Every macroblock at MQUANT, the DC levels chosen under DC_MQUANT's
    // Lagrangian (the same for every scale a stream mixes: a level's cost
    // depends on the block before it).
    ScaleCosts pass(const Settings& settings, int32_t mquant, int32_t dc_mquant)
    {
        return combined(ac(settings, mquant), dc(settings, dc_mquant));
    }

    bool fits_uniformly(const ScaleCosts& pass) const
    {
        const std::vector<uint8_t> only(pass.bits.size(), 0);
        return allocation_of({pass}, only, layout_).bits <= budget_bits_;
    }

    bool fits_uniformly(const Settings& settings, int32_t index)
    {
        const int32_t mquant = mquants_[static_cast<size_t>(index)];
        return fits_uniformly(pass(settings, mquant, mquant));
    }

    // The finest index at which ESTIMATE (index -> macroblock costs) fits
    // with every macroblock at it, by bisection (sizes fall as the scale
    // grows); the last index when none fits.
    template <typename Estimate>
    int32_t bisect(Estimate estimate) const
    {
        int32_t low = 0;  // candidates low..high
        int32_t high = last_index();
        int32_t found = last_index();
        while (low <= high) {
            const int32_t middle = (low + high) / 2;
            if (fits_uniformly(estimate(middle))) {
                found = middle;
                high = middle - 1;
            } else {
                low = middle + 1;
            }
        }
        return found;
    }

    // Where the finest scale that fits with every macroblock at it probably
    // is, made once for each matrix and scan asked. Plainly quantised sizes,
    // at a small part of an optimised pass's cost, find a first index; the
    // optimised pass there tells how much smaller its levels code, and the
    // plain sizes scaled by that find the estimate. SETTINGS take the scan
    // that codes the plain levels at the first index shorter.
    int32_t estimated_index(Settings& settings)
    {
        const std::array<int32_t, 2> key{settings.matrix_value, settings.alternate_scan};
        if (const auto found = estimates_.find(key); found != estimates_.end()) {
            settings.alternate_scan = found->second.alternate_scan;
            return found->second.index;
        }
        const int32_t index = new_estimated_index(settings);
        estimates_.emplace(key, Estimate{settings.alternate_scan, index});
        return index;
    }

    int32_t new_estimated_index(Settings& settings)
    {
        const DcPass& dc_passes = dc(settings, 0);
        std::map<int32_t, AcPass> plain_passes;
        const auto plain = [&](int32_t index) -> const AcPass& {
            auto found = plain_passes.find(index);
            if (found == plain_passes.end())
                found = plain_passes
                            .emplace(index, plain_pass(picture_, settings, mquants_[static_cast<size_t>(index)]))
                            .first;
            return found->second;
        };
        const int32_t first = bisect([&](int32_t index) { return combined(plain(index), dc_passes); });
        if (const int32_t scan = shorter_scan(settings, first); scan != settings.alternate_scan) {
            settings.alternate_scan = scan;
            plain_passes.clear();
        }
        const double ratio = static_cast<double>(ac(settings, mquants_[static_cast<size_t>(first)]).total_bits) /
                             static_cast<double>(std::max<int64_t>(plain(first).total_bits, 1));
        return bisect([&](int32_t index) {
            AcPass scaled = plain(index);
            for (int32_t& bits : scaled.bits)
                bits = static_cast<int32_t>(std::lround(bits * ratio));
            return combined(scaled, dc_passes);
        });
    }

    // The scan that codes the plainly quantised levels at INDEX in fewer bits
    // (their error is the same in either order): the alternate one suits
    // fine horizontal lines and lettering.
    int32_t shorter_scan(Settings settings, int32_t index) const
    {
        settings.alternate_scan = 0;
        const int64_t zigzag_bits = plain_bits(settings, index);
        settings.alternate_scan = 1;
        return plain_bits(settings, index) < zigzag_bits ? 1 : 0;
    }

    // The AC bits of the plainly quantised levels at INDEX: a cheap way to
    // compare scans and tables, as the levels (and their error) are the same
    // in each.
    int64_t plain_bits(const Settings& settings, int32_t index) const
    {
        return plain_pass(picture_, settings, mquants_[static_cast<size_t>(index)]).total_bits;
    }

    // The finest scale that fits with every macroblock at it, walking from
    // START (the optimised levels are sizes that fall as the scale grows);
    // -1 when even the coarsest does not fit.
    int32_t fitting_index(const Settings& settings, int32_t start)
    {
        int32_t index = std::clamp(start, 0, last_index());
        if (fits_uniformly(settings, index)) {
            while (index > 0 && fits_uniformly(settings, index - 1))
                --index;
            return index;
        }
        while (++index <= last_index())
            if (fits_uniformly(settings, index))
                return index;
        return -1;
    }

    // Each macroblock's scale among the neighbours within WINDOW of the one
    // at INDEX, chosen by rate-distortion to fill the room.
    BestFitChoice allocate(const Settings& settings, int32_t index, int32_t window = comparing_scale_window);

    const TransformedPicture& picture_;
    const SliceLayout layout_;
    const int64_t budget_bits_;
    const std::vector<int32_t> mquants_ = usable_mquants();
    std::map<std::array<int32_t, 4>, AcPass> ac_passes_;
    std::map<std::array<int32_t, 3>, DcPass> dc_passes_;
    // Estimates already made, by matrix and scan asked (the scan they chose
    // and the index).
    struct Estimate {
        int32_t alternate_scan = 0;
        int32_t index = 0;
    };
    std::map<std::array<int32_t, 2>, Estimate> estimates_;
};

BestFitChoice Searcher::allocate(const Settings& settings, int32_t index, int32_t window)
{
    const int32_t mquant = mquants_[static_cast<size_t>(index)];
    BestFitChoice best;
    // The type that has the picture's scale (the linear one where both have
    // it) within WINDOW, and for the settings finally chosen the other type
    // too, around its scale nearest to the picture's, within the comparing
    // window: the linear type's steps are finer above 24, the non-linear
    // one's below 8, and it reaches coarser scales above 62.
    std::vector<int32_t> tried;
    for (const int32_t q_scale_type : {0, 1}) {
        if (window == comparing_scale_window && q_scale_type != own_scale_type(mquant))
            continue;
        const bool own = q_scale_type == own_scale_type(mquant);
        const int32_t type_window = own ? window : std::min(window, comparing_scale_window);
        const std::vector<int32_t> scales =
            neighbouring_scales(nearest_scale(mquant, q_scale_type), q_scale_type, type_window);
        if (scales == tried)
            continue;
        tried = scales;
        BestFitChoice choice;
        choice.matrix_value = settings.matrix_value;
        choice.intra_vlc_format = settings.intra_vlc_format;
        choice.intra_dc_precision = settings.intra_dc_precision;
        choice.alternate_scan = settings.alternate_scan;
        choice.chroma_weight = picture_.chroma_weight;
        choice.q_scale_type = q_scale_type;
        choice.mquant = mquant;
        std::vector<ScaleCosts> candidates;
        for (const int32_t m : scales)
            candidates.push_back(pass(settings, m, mquant));
        ScaleAllocation allocation = allocate_scales(candidates, layout_, budget_bits_);
        // The type that has the picture's scale always fits; the other one's
        // window may lie wholly finer.
        if (allocation.bits > budget_bits_ || (!best.mquants.empty() && allocation.error >= best.squared_error))
            continue;
        choice.mquants = std::move(allocation.mquants);
        choice.finest_mquant = *std::min_element(choice.mquants.begin(), choice.mquants.end());
        choice.coarsest_mquant = *std::max_element(choice.mquants.begin(), choice.mquants.end());
        choice.squared_error = allocation.error;
        choice.predicted_bytes = allocation.bits / 8;
        best = std::move(choice);
    }
    return best;
}

std::optional<BestFitChoice> Searcher::search()
{
    // The flat matrix 16, or a coarser one where even the coarsest scale
    // is too fine for the room.
    Settings base;
    int32_t index = -1;
    for (const int32_t matrix_value : {16, 32, 64}) {
        base.matrix_value = matrix_value;
        base.alternate_scan = 0;
        index = fitting_index(base, estimated_index(base));
        if (index >= 0)
            break;
    }
    if (index < 0)
        return std::nullopt;
    BestFitChoice best = allocate(base, index);
    Settings best_settings = base;
    int32_t best_index = index;
    // SETTINGS kept where they give a smaller error in the same room.
    const auto improves = [&](const Settings& settings, int32_t start) {
        const int32_t found = fitting_index(settings, start);
        if (found < 0)
            return false;
        BestFitChoice choice = allocate(settings, found);
        if (choice.squared_error >= best.squared_error)
            return false;
        best = std::move(choice);
        best_settings = settings;
        best_index = found;
        return true;
    };
    // A finer DC step costs more bits than the one before; once one does not
    // pay, the next does not either.
    const auto finer_dc_steps = [&] {
        for (int32_t precision = best_settings.intra_dc_precision + 1; precision <= 2; ++precision) {
            Settings finer_dc = best_settings;
            finer_dc.intra_dc_precision = precision;
            if (!improves(finer_dc, best_index))
                break;
        }
    };

    // A picture that fits even at the finest scale: first the finest DC
    // step, whose error would hide what a finer matrix gains, then a finer
    // matrix while the error falls. Half the weights at twice the scale are
    // the same steps, so a finer matrix adds the halves below the finest
    // scale to the macroblocks' choices (and can saturate levels, which the
    // error shows).
    if (index == 0 && base.matrix_value == 16) {
        finer_dc_steps();
        for (const int32_t matrix_value : {8, 4, 2, 1}) {
            Settings finer = best_settings;
            finer.matrix_value = matrix_value;
            if (!improves(finer, 0))
                break;
        }
    }
    Settings table_one = best_settings;
    table_one.intra_vlc_format = 1;
    if (plain_bits(table_one, best_index) < plain_bits(best_settings, best_index))
        improves(table_one, best_index);
    finer_dc_steps();
    BestFitChoice wide = allocate(best_settings, best_index, final_scale_window);
    return wide.squared_error < best.squared_error ? wide : best;
}

void set_stream_fields(EncoderState& s, const BestFitChoice& choice)
{
    const Matrix matrix = flat_matrix(choice.matrix_value);
    std::memcpy(s.intra_matrix, matrix.weight, sizeof matrix.weight);
    s.load_intra_quantiser_matrix = 1;
    s.intra_dc_precision = choice.intra_dc_precision;
    s.q_scale_type = choice.q_scale_type;
    s.intra_vlc_format = choice.intra_vlc_format;
    s.alternate_scan = choice.alternate_scan;
    s.frame_pred_frame_dct = 1;
    s.picture_structure = FRAME_PICTURE;
    s.picture_coding_type = I_TYPE;
    s.temporal_reference = 0;
    s.f_code[0][0] = s.f_code[0][1] = s.f_code[1][0] = s.f_code[1][1] = 15;
}

// Sequence header with the matrix, extensions, user data, group and picture
// headers: everything before the first slice.
void write_headers(EncoderState& w)
{
    rate_init_sequence(w);
    write_sequence_header(w);
    write_sequence_extension(w);
    write_sequence_display_extension(w);
    if (std::strlen(w.comment_text.c_str()) > 1)
        write_user_data(w, w.comment_text.c_str());
    rate_init_gop(w, 0, 0);
    write_gop_header(w, 0, 1);
    compute_vbv_delay(w, bits_after_next_start_code(w));
    write_picture_header(w, w.rate_control.vbv_delay);
    write_picture_coding_extension(w);
}

// A state that writes streams of configuration S: its configuration with the
// budget's bit rate, its own run and the buffers of an intra frame picture
// (every macroblock intra with frame DCT, the prediction 128 everywhere,
// room for the levels), so that the picture coder's block layout,
// transform and reconstruction serve it.
std::unique_ptr<EncoderState> writer_of(const EncoderState& s, const FrameStore& source, int64_t budget)
{
    auto w = std::make_unique<EncoderState>();
    static_cast<EncoderConfig&>(*w) = s;
    w->bit_rate = static_cast<double>(budget) * 8.0 * s.frame_rate;
    w->picture_structure = FRAME_PICTURE;
    MacroblockInfo intra;
    intra.macroblock_type = MB_INTRA;
    w->mb_info.assign(static_cast<size_t>(s.mb_width) * static_cast<size_t>(s.mb_height), intra);
    w->block_data.resize(w->mb_info.size() * blocks_per_macroblock);
    for (size_t c = 0; c < w->prediction.planes.size(); ++c)
        w->prediction.planes[c].assign(source.planes[c].size(), 128);
    return w;
}

// The length of the headers does not depend on the values searched, so they
// are written once with the widest choice.
int64_t header_bits_of(EncoderState& w)
{
    set_stream_fields(w, BestFitChoice{});
    reset_bit_writer(w);
    write_headers(w);
    const int64_t bits = bits_written(w);
    reset_bit_writer(w);
    return bits;
}

// The whole stream of CHOICE into W's bit writer and its reconstruction into
// RECONSTRUCTION.
void write_stream(EncoderState& w, const TransformedPicture& picture, const BestFitChoice& choice,
                  FrameStore& reconstruction)
{
    set_stream_fields(w, choice);
    reset_bit_writer(w);
    write_headers(w);
    const Matrix matrix = flat_matrix(choice.matrix_value);
    const Settings settings{choice.matrix_value, choice.intra_vlc_format, choice.intra_dc_precision,
                            choice.alternate_scan};
    const DcPass dc = dc_pass(picture, settings, choice.mquant);
    int32_t in_force = 0;
    for (int32_t row = 0; row < w.mb_height; ++row) {
        for (int32_t col = 0; col < w.mb_width; ++col) {
            const int32_t k = row * w.mb_width + col;
            const int32_t mquant = choice.mquants[static_cast<size_t>(k)];
            w.mb_info[static_cast<size_t>(k)].mquant = mquant;
            if (col == 0) {
                start_slice(w, row, mquant);
                in_force = mquant;
            }
            write_address_increment(w, 1);
            if (mquant == in_force) {
                write_macroblock_type(w, I_TYPE, MB_INTRA);
            } else {
                write_macroblock_type(w, I_TYPE, MB_INTRA | MB_QUANT);
                write_bits(w, quantiser_scale_code(w, mquant), 5);
                in_force = mquant;
            }
            const IntraBlockCoding coding = block_coding(matrix, settings, mquant);
            const double lambda = lambda_of(choice.matrix_value, mquant);
            for (int32_t b = 0; b < blocks_per_macroblock; ++b) {
                CoefficientBlock& levels = w.block_data[static_cast<size_t>(k) * blocks_per_macroblock + b];
                rdo_quantise_intra_block(picture.block(k, b), levels.value, coding, lambda / block_weight(picture, b));
                levels.value[0] = dc.levels[static_cast<size_t>(k) * blocks_per_macroblock + static_cast<size_t>(b)];
                code_intra_block(w, levels, b < 4 ? 0 : b - 3);
            }
        }
    }
    write_sequence_end(w);
    reconstruct_picture(w, reconstruction);
}

double luma_psnr_of(const EncoderState& s, const FrameStore& source, const FrameStore& reconstruction)
{
    return LumaPsnr({source[0], s.frame_width, s.frame_height, s.frame_width},
                    {reconstruction[0], s.frame_width, s.frame_height, s.frame_width});
}

bool is_supported(const EncoderState& s)
{
    return !s.is_mpeg1 && s.chroma_format == 1 && !s.field_pictures && s.progressive_sequence &&
           s.frame_count == 1;
}

// One picture's search: its transformed blocks and the searcher over them,
// with WRITER (see writer_of) to transform and write with.
class BestFitRun {
public:
    // S supported and BUDGET within the decoder's buffer.
    BestFitRun(const EncoderState& s, EncoderState& writer, const FrameStore& source,
               std::span<const CoefficientBlock> transformed, int64_t budget)
        : s_(s), source_(source), writer_(writer), picture_(transformed_of(s, source, transformed)),
          searcher_(picture_, header_bits_of(writer_), budget * 8)
    {
    }

    int32_t estimated_mquant() { return searcher_.estimated_mquant(); }

    void start_from_estimates_of(const BestFitRun& other) { searcher_.start_from_estimates_of(other.searcher_); }

    std::optional<BestFitStream> stream()
    {
        const std::optional<BestFitChoice> choice = searcher_.search();
        if (!choice)
            return std::nullopt;
        BestFitStream stream;
        stream.choice = *choice;
        for (int32_t c = 0; c < 3; ++c)
            stream.reconstruction.planes[static_cast<size_t>(c)].resize(source_.planes[static_cast<size_t>(c)].size());
        write_stream(writer_, picture_, *choice, stream.reconstruction);
        stream.bytes = take_stream(writer_.bit_writer);
        stream.luma_psnr = luma_psnr_of(s_, source_, stream.reconstruction);
        return stream;
    }

private:
    TransformedPicture transformed_of(const EncoderState& s, const FrameStore& source,
                                      std::span<const CoefficientBlock> transformed) const
    {
        TransformedPicture picture;
        picture.mb_width = s.mb_width;
        picture.mb_height = s.mb_height;
        if (transformed.size() == static_cast<size_t>(picture.macroblocks()) * blocks_per_macroblock)
            picture.blocks = transformed;
        else
            transform_picture_blocks(writer_, source, picture);
        picture.chroma_weight = chroma_weight_of(picture);
        return picture;
    }

    const EncoderState& s_;
    const FrameStore& source_;
    EncoderState& writer_;
    const TransformedPicture picture_;
    Searcher searcher_;
};

// A decoder holds the whole picture in its buffer before decoding it.
int64_t budget_within_buffer(const EncoderState& s, int64_t budget)
{
    return std::min(budget, int64_t{s.vbv_buffer_size} * vbv_buffer_unit_bits / 8);
}

// The finest quantiser scales, at which a stream keeps the chroma levels
// rounded for up-sampling (see ChromaRounding); at coarser ones the levels
// of the nearest rounding code better. Measured with
// scripts/compare-quality.sh: 0.1 to 0.8 dB RGB gained where the estimate is
// 3 or finer; at 4 under 0.05 dB for a fifth more time; coarser ones lost
// 0.02 to 0.1 dB.
constexpr int32_t coarsest_scale_for_joint_rounding = 3;

}  // namespace

std::optional<BestFitStream> encode_best_fit(const EncoderState& s, const FrameStore& source,
                                             std::span<const CoefficientBlock> transformed, int64_t budget)
{
    if (!is_supported(s) || budget <= 0)
        return std::nullopt;
    budget = budget_within_buffer(s, budget);
    const std::unique_ptr<EncoderState> writer = writer_of(s, source, budget);
    return BestFitRun(s, *writer, source, transformed, budget).stream();
}

std::optional<BestFitStream> encode_best_fit(EncoderSession& session, int64_t budget)
{
    // The mode codes an RGB picture at exact studio levels; the session's own
    // planes stay those of the default conversion for its default runs.
    if (const RgbPicture* rgb = session.rgb_picture(); rgb && session.state().chroma_format == 1) {
        const EncoderState& s = session.state();
        if (!is_supported(s) || budget <= 0)
            return std::nullopt;
        budget = budget_within_buffer(s, budget);
        const StudioConversion conversion(s, rgb->rgb);
        const FrameStore nearest = conversion.frame(ChromaRounding::nearest);
        const std::unique_ptr<EncoderState> writer = writer_of(s, nearest, budget);
        BestFitRun run(s, *writer, nearest, {}, budget);
        if (run.estimated_mquant() > coarsest_scale_for_joint_rounding)
            return run.stream();
        const FrameStore joint = conversion.frame(ChromaRounding::for_upsampling);
        BestFitRun rounded_run(s, *writer, joint, {}, budget);
        rounded_run.start_from_estimates_of(run);
        return rounded_run.stream();
    }
    const StillPicture picture = session.still_picture();
    // Blocks the session transformed as fields do not serve the frame DCT
    // this mode uses.
    const std::vector<MacroblockInfo>& macroblocks = session.state().mb_info;
    const bool frame_dct = std::none_of(macroblocks.begin(), macroblocks.end(),
                                        [](const MacroblockInfo& mb) { return mb.dct_type != 0; });
    return encode_best_fit(session.state(), picture.source,
                           frame_dct ? picture.transformed : std::span<const CoefficientBlock>{}, budget);
}
