/*
 * Chooses how each macroblock of a picture is predicted and writes the mode, vectors and field
 * selects into its MacroblockInfo. estimate_motion walks the picture and passes each macroblock to
 * the frame or field decision, which runs the searches, compares their absolute differences and
 * then uses squared error for the intra and zero-vector tests. Whole-sample search runs on the
 * source references; half-sample refinement and the final measurements run on the reconstructed
 * ones. Candidates stay absolute half-sample positions until the store functions make them
 * relative to the macroblock. EncoderState is only read, and the pixel kernels come from dsp().
 */
#include "encoder/motion/motion_estimation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "encoder/dsp/dispatch.h"

namespace {

// ---------------------------------------------------------------------------
// A prediction addressed by an absolute half-sample position in a frame or
// field that starts at `origin` with line stride lx.

struct Located {
    // The whole-sample address; hx and hy are 0 or 1 and tell the kernels whether to interpolate
    // half a sample to the right or downwards.
    const uint8_t* ref;
    int32_t hx;
    int32_t hy;
};

Located locate(const uint8_t* origin, int32_t lx, int32_t x, int32_t y)
{
    // The shift and the mask split one coordinate consistently: with lx 720, position (5, 3)
    // becomes the address origin + 720 + 2 with both half flags set. The row offset is widened
    // before the multiplication so that it is computed in pointer range.
    return {origin + static_cast<ptrdiff_t>(y >> 1) * lx + (x >> 1), x & 1, y & 1};
}

// One stride is passed for both the reference and the block, so both must have the same line
// layout: frame lines with the frame width, field lines with twice that.
int32_t sse_of(Located p, const uint8_t* block, int32_t lx, int32_t h)
{
    return dsp().block_sse(p.ref, block, lx, p.hx, p.hy, h);
}

int32_t bidirectional_sad_of(Located f, Located b, const uint8_t* block, int32_t lx,
                             int32_t h)
{
    return dsp().bidirectional_sad(f.ref, b.ref, block, lx, f.hx, f.hy, b.hx, b.hy, h);
}

int32_t bidirectional_sse_of(Located f, Located b, const uint8_t* block, int32_t lx,
                             int32_t h)
{
    return dsp().bidirectional_sse(f.ref, b.ref, block, lx, f.hx, f.hy, b.hx, b.hy, h);
}

// Takes whole samples, unlike locate; passing a half-sample position here would address a point
// twice as far away.
const uint8_t* sample_at(const uint8_t* origin, int32_t lx, int32_t x, int32_t y)
{
    return origin + static_cast<ptrdiff_t>(y) * lx + x;
}

// ---------------------------------------------------------------------------
// Dual-prime arithmetic.

// Two thirds of a doubled opposite-parity seed, rounded as the search wants.
int32_t scale_to_same_parity(int32_t v)
{
    // The argument is already doubled, so a division by three gives two thirds of the seed,
    // rounded to nearest: 5 gives 2, 4 gives 1. Negative values are negated first because integer
    // division truncates towards zero; -5 therefore gives -2, the mirror of 5.
    return v >= 0 ? (v + 1) / 3 : -((1 - v) / 3);
}

// ---------------------------------------------------------------------------
// Decisions shared by frame and field pictures.

bool is_intra(int32_t E, int32_t V)
{
    // Equality keeps the prediction, and an error below energy_floor never makes a macroblock
    // intra, however flat the block itself is.
    return E > V && E >= energy_floor;
}

// Motion pays off only when it removes more than a fifth of the energy left
// by the zero vector, and that energy is not already negligible.
bool motion_pays(int32_t Ez, int32_t E)
{
    // For Ez = 1000, E = 800 compares 4000 with 4000 and keeps the zero vector, while E = 799 lets
    // motion win if 1000 reaches the floor. The products are formed in 64 bits so that the scaling
    // cannot overflow.
    return 4 * static_cast<int64_t>(Ez) > 5 * static_cast<int64_t>(E) && Ez >= energy_floor;
}

// The values are the macroblock_type flags themselves, so a chosen direction can be assigned to
// macroblock_type without translation.
enum Direction : int32_t { INTERPOLATED = MB_FORWARD | MB_BACKWARD, FORWARD = MB_FORWARD, BACKWARD = MB_BACKWARD };

// B-picture candidates in rule order: interpolated, forward and backward, each
// with the single-vector structure first. The first candidate strictly below
// every later one wins; the last one is the fallback.
struct BCandidateChoice {
    Direction direction;
    // False for the single-vector structure, true for the one with two vectors per direction:
    // field vectors in a frame picture, 16 x 8 halves in a field picture.
    bool second_structure;
};

// The result is the minimum, and among equal minima the last. With {900, 850, 850, 1000, 990,
// 1200} index 0 loses to 850, index 1 fails because its equal follows, and index 2 is chosen:
// forward, single structure. A tie therefore favours one direction over interpolation.
BCandidateChoice first_below_all_later(const std::array<int32_t, 6>& d)
{
    static constexpr Direction directions[3] = {INTERPOLATED, FORWARD, BACKWARD};
    size_t chosen = d.size() - 1;
    for (size_t n = 0; n + 1 < d.size(); ++n) {
        if (std::all_of(d.begin() + static_cast<ptrdiff_t>(n) + 1, d.end(), [&](int32_t later) { return d[n] < later; })) {
            chosen = n;
            break;
        }
    }
    // Decoding the index this way depends on the array holding two entries per direction, single
    // structure before split, in the order of the directions table.
    return {directions[chosen / 2], chosen % 2 == 1};
}

// One part of a prediction structure: h lines of the macroblock at `block`
// (line stride lx) and where each direction's prediction of them lies.
struct PredictionPart {
    Located forward;
    Located backward;
    const uint8_t* block;
    // Shared by the block and both references; a part made of field lines carries twice the frame
    // width here.
    int32_t lx;
    int32_t h;
};

// A whole frame or 16 x 16 field prediction is one part; the two fields of a
// frame macroblock or the two 16 x 8 halves of a field macroblock are two.
struct PredictionStructure {
    // With a count of 1 the second element is only value-initialised and holds null pointers, so
    // loops must stop at count.
    std::array<PredictionPart, 2> parts;
    size_t count;
};

// Sums squared error over the parts. Callers that predict in one direction can fill the other with
// anything addressable, as the P decisions do by passing the forward reference twice, because only
// the requested direction is measured.
int32_t structure_energy(const PredictionStructure& p, Direction direction)
{
    int32_t sum = 0;
    for (size_t n = 0; n < p.count; ++n) {
        const PredictionPart& part = p.parts[n];
        if (direction == FORWARD)
            sum += sse_of(part.forward, part.block, part.lx, part.h);
        else if (direction == BACKWARD)
            sum += sse_of(part.backward, part.block, part.lx, part.h);
        else
            sum += bidirectional_sse_of(part.forward, part.backward, part.block, part.lx, part.h);
    }
    return sum;
}

// The searches already supply a distance for each single direction, but they look at one reference
// at a time, so the averaged prediction has to be measured here from the two winners.
int32_t interpolated_sad(const PredictionStructure& p)
{
    int32_t sum = 0;
    for (size_t n = 0; n < p.count; ++n) {
        const PredictionPart& part = p.parts[n];
        sum += bidirectional_sad_of(part.forward, part.backward, part.block, part.lx, part.h);
    }
    return sum;
}

// Search distances of the B candidates of one direction, per structure.
struct DirectionDistances {
    // Both distances cover the full 16 x 16 samples, the split one as a sum of two 8-line parts,
    // which is what makes them comparable.
    int32_t single;
    int32_t split;
};

// Chooses among the interpolated, forward and backward predictions of both
// structures (the SAD decides), writes macroblock_type and motion_type, and
// makes the macroblock intra when even that prediction leaves too much
// energy. Returns the choice, or nothing for an intra macroblock.
std::optional<BCandidateChoice> decide_b_prediction(const PredictionStructure& single,
                                                    const PredictionStructure& split, DirectionDistances forward,
                                                    DirectionDistances backward, int32_t single_motion_type,
                                                    int32_t split_motion_type, int32_t V, MacroblockInfo& mbi)
{
    // The order of these six values is a contract with first_below_all_later: swapping two of them
    // would silently change both the direction and the structure that are reported.
    const BCandidateChoice choice = first_below_all_later({interpolated_sad(single), interpolated_sad(split),
                                                           forward.single, forward.split, backward.single,
                                                           backward.split});
    // Only the winner's squared error is computed. It is needed because the intra test compares
    // with V, which is an energy and not an absolute difference.
    const int32_t E = structure_energy(choice.second_structure ? split : single, choice.direction);
    mbi.macroblock_type = choice.direction;
    mbi.motion_type = choice.second_structure ? split_motion_type : single_motion_type;
    // An intra result overwrites macroblock_type but leaves motion_type as just written; the empty
    // return tells the caller to store no vectors.
    if (is_intra(E, V)) {
        mbi.macroblock_type = MB_INTRA;
        return std::nullopt;
    }
    return choice;
}

// ---------------------------------------------------------------------------
// Vector storage, in half samples relative to the macroblock at (i, j).

void store_frame_vector(MacroblockInfo& mbi, int32_t dir, const MotionCandidate& c, int32_t i, int32_t j)
{
    // The zero vector sits at 2 * i in half samples. For i = 32 and c.x = 67 the stored value is
    // 3, one and a half samples to the right.
    mbi.motion_vectors[0][dir][0] = c.x - 2 * i;
    mbi.motion_vectors[0][dir][1] = c.y - 2 * j;
}

// Field vectors of a frame picture: found in field lines, stored in frame units.
void store_frame_field_vectors(MacroblockInfo& mbi, int32_t dir, const FrameFieldCandidates& c, int32_t i, int32_t j)
{
    // Index r is the field of the macroblock being predicted, top then bottom; the field it is
    // predicted from is separate and goes into the field select.
    const FieldCandidate* fields[2] = {&c.top, &c.bottom};
    for (int32_t r = 0; r < 2; ++r) {
        mbi.motion_vectors[r][dir][0] = fields[r]->x - 2 * i;
        // The field search starts at line j / 2, so a zero vector has y equal to j and doubling it
        // cancels 2 * j. For j = 32 and y = 35 the stored value is 70 - 64 = 6, three half field
        // lines doubled.
        mbi.motion_vectors[r][dir][1] = 2 * fields[r]->y - 2 * j;
        mbi.motion_vertical_field_select[r][dir] = fields[r]->field_select;
    }
}

void store_field_picture_vectors(MacroblockInfo& mbi, int32_t dir, const FieldPictureCandidates& c, bool is_16x8,
                                 int32_t i, int32_t j)
{
    // A whole-field prediction writes only the first vector slot; the second keeps whatever it
    // held, so readers must go by motion_type.
    if (!is_16x8) {
        mbi.motion_vectors[0][dir][0] = c.whole.x - 2 * i;
        mbi.motion_vectors[0][dir][1] = c.whole.y - 2 * j;
        mbi.motion_vertical_field_select[0][dir] = c.whole.field_select;
        return;
    }
    mbi.motion_vectors[0][dir][0] = c.upper.x - 2 * i;
    mbi.motion_vectors[0][dir][1] = c.upper.y - 2 * j;
    mbi.motion_vertical_field_select[0][dir] = c.upper.field_select;
    mbi.motion_vectors[1][dir][0] = c.lower.x - 2 * i;
    // The lower half begins 8 lines down, so its zero vector lies at 2 * (j + 8) and the extra 16
    // half samples must come off as well.
    mbi.motion_vectors[1][dir][1] = c.lower.y - 2 * j - 16;
    mbi.motion_vertical_field_select[1][dir] = c.lower.field_select;
}

// ---------------------------------------------------------------------------
// Frame pictures.

struct FrameReferences {
    // Used only for the whole-sample search; recon is what refinement, the energy measurements and
    // so the actual mode decision see.
    const uint8_t* orig;
    const uint8_t* recon;
};

Located frame_field_prediction(const EncoderState& s, const uint8_t* recon, const FieldCandidate& c)
{
    // Selecting field 1 starts one frame line lower, and the doubled stride then steps over the
    // lines of the other parity. c.y must count field lines.
    return locate(recon + c.field_select * s.frame_width, 2 * s.frame_width, c.x, c.y);
}

PredictionStructure frame_structure(const EncoderState& s, const uint8_t* forward_recon, const MotionCandidate& f,
                                    const uint8_t* backward_recon, const MotionCandidate& b, const uint8_t* mb)
{
    const int32_t fw = s.frame_width;
    // A single part of 16 consecutive frame lines, with f and b in frame half-sample coordinates.
    return {{{{locate(forward_recon, fw, f.x, f.y), locate(backward_recon, fw, b.x, b.y), mb, fw, 16}}}, 1};
}

// Both fields of the macroblock, 8 lines each.
PredictionStructure frame_field_structure(const EncoderState& s, const uint8_t* forward_recon,
                                          const FrameFieldCandidates& f, const uint8_t* backward_recon,
                                          const FrameFieldCandidates& b, const uint8_t* mb)
{
    const int32_t fw = s.frame_width;
    // The first part is the macroblock's even lines and the second its odd lines, starting at mb +
    // fw. Either one may be predicted from either reference field, since each candidate carries
    // its own field_select.
    return {{{{frame_field_prediction(s, forward_recon, f.top), frame_field_prediction(s, backward_recon, b.top), mb,
               2 * fw, 8},
              {frame_field_prediction(s, forward_recon, f.bottom), frame_field_prediction(s, backward_recon, b.bottom),
               mb + fw, 2 * fw, 8}}},
            2};
}

// Picks the prediction structure by absolute difference, then lets squared error decide between
// intra, zero vector and motion. The vectors are stored last because the first two outcomes do not
// use those that were found.
void decide_frame_p(const EncoderState& s, FrameReferences fwd, const uint8_t* mb, int32_t i, int32_t j,
                    int32_t sxf, int32_t syf, int32_t V, MacroblockInfo& mbi)
{
    const int32_t fw = s.frame_width;
    FrameFieldCandidates c;
    DualPrimeCandidate dp;
    int32_t E = 0;
    // Here only c.frame is filled and the field and dual-prime candidates are left alone, which is
    // sound because motion_type can then be nothing but MC_FRAME.
    if (s.frame_pred_frame_dct) {
        c.frame = spiral_search(fwd.orig, fwd.recon, mb, fw, i, j, sxf, syf, 16, fw, s.frame_height);
        mbi.motion_type = MC_FRAME;
        E = sse_of(locate(fwd.recon, fw, c.frame.x, c.frame.y), mb, fw, 16);
    } else {
        c = search_frame_and_field_vectors(s, fwd.orig, fwd.recon, mb, i, j, sxf, syf);
        // The flag also guards the comparison below: without a dual-prime search, dp.sad is not a
        // measured distance and must not be read.
        const bool dual_prime_tried = s.M == 1;
        if (dual_prime_tried)
            dp = search_dual_prime_frame(s, fwd.recon, mb, i, j / 2, c.seeds);
        // Dual prime must be strictly better than both rivals, and field prediction strictly
        // better than frame prediction. If all three distances are 500, frame prediction is kept.
        if (dual_prime_tried && dp.sad < c.frame.distance && dp.sad < c.field_distance) {
            mbi.motion_type = MC_DMV;
            // The dual-prime search minimises squared error and returns it, so the winner's energy
            // need not be measured again.
            E = dp.sse;
        } else if (c.field_distance < c.frame.distance) {
            mbi.motion_type = MC_FIELD;
            E = structure_energy(frame_field_structure(s, fwd.recon, c, fwd.recon, c, mb), FORWARD);
        } else {
            mbi.motion_type = MC_FRAME;
            E = sse_of(locate(fwd.recon, fw, c.frame.x, c.frame.y), mb, fw, 16);
        }
    }

    if (is_intra(E, V)) {
        mbi.macroblock_type = MB_INTRA;
        return;
    }
    // Energy of the co-located reference block, whole samples, frame lines: what the macroblock
    // would cost without any vector.
    const int32_t Ez = dsp().block_sse(sample_at(fwd.recon, fw, i, j), mb, fw, 0, 0, 16);
    if (!motion_pays(Ez, E)) {
        // No forward flag is set. motion_type may hold a field or dual-prime choice from above and
        // must return to MC_FRAME, because Ez was measured for a frame prediction with a zero
        // vector.
        mbi.macroblock_type = 0;
        mbi.motion_type = MC_FRAME;
        mbi.motion_vectors[0][0][0] = 0;
        mbi.motion_vectors[0][0][1] = 0;
        return;
    }
    mbi.macroblock_type = MB_FORWARD;
    if (mbi.motion_type == MC_FRAME) {
        store_frame_vector(mbi, 0, c.frame, i, j);
    } else if (mbi.motion_type == MC_FIELD) {
        store_frame_field_vectors(mbi, 0, c, i, j);
    } else {
        // The horizontal component is already in frame units, but dp.ys counts field lines and is
        // doubled as for field vectors. The small differential vector is stored unscaled beside
        // it.
        mbi.motion_vectors[0][0][0] = dp.xs - 2 * i;
        mbi.motion_vectors[0][0][1] = 2 * dp.ys - 2 * j;
        mbi.dmvector[0] = dp.dmvector[0];
        mbi.dmvector[1] = dp.dmvector[1];
    }
}

// B macroblock under frame_pred_frame_dct: frame vectors only, the energy decides.
void decide_frame_b_frame_only(const EncoderState& s, FrameReferences fwd, FrameReferences bwd, const uint8_t* mb,
                               int32_t i, int32_t j, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb, int32_t V,
                               MacroblockInfo& mbi)
{
    const int32_t fw = s.frame_width;
    const MotionCandidate f = spiral_search(fwd.orig, fwd.recon, mb, fw, i, j, sxf, syf, 16, fw, s.frame_height);
    const MotionCandidate b = spiral_search(bwd.orig, bwd.recon, mb, fw, i, j, sxb, syb, 16, fw, s.frame_height);
    // Located once and used for both the single-direction and the averaged measurement, so the
    // three energies describe exactly the same two predictions.
    const Located fp = locate(fwd.recon, fw, f.x, f.y);
    const Located bp = locate(bwd.recon, fw, b.x, b.y);
    const int32_t EF = sse_of(fp, mb, fw, 16);
    const int32_t EB = sse_of(bp, mb, fw, 16);
    const int32_t EI = bidirectional_sse_of(fp, bp, mb, fw, 16);

    int32_t E = 0;
    // Ties resolve forward, then backward; interpolation must be strictly better than both. With
    // EF = EB = EI forward is chosen, which differs from the six-candidate rule, where a later
    // candidate wins a tie.
    if (EF <= EB && EF <= EI) {
        mbi.macroblock_type = FORWARD;
        E = EF;
    } else if (EB <= EI) {
        mbi.macroblock_type = BACKWARD;
        E = EB;
    } else {
        mbi.macroblock_type = INTERPOLATED;
        E = EI;
    }
    mbi.motion_type = MC_FRAME;

    if (is_intra(E, V)) {
        mbi.macroblock_type = MB_INTRA;
        return;
    }
    // Both vectors are stored even if one direction was chosen; macroblock_type tells which of
    // them count.
    store_frame_vector(mbi, 0, f, i, j);
    store_frame_vector(mbi, 1, b, i, j);
}

// B macroblock choosing between frame and field vectors; the SAD decides.
void decide_frame_b(const EncoderState& s, FrameReferences fwd, FrameReferences bwd, const uint8_t* mb, int32_t i,
                    int32_t j, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb, int32_t V, MacroblockInfo& mbi)
{
    // One frame search and four field searches are made for each direction, which makes this the
    // most expensive path for a frame macroblock.
    const FrameFieldCandidates cf = search_frame_and_field_vectors(s, fwd.orig, fwd.recon, mb, i, j, sxf, syf);
    const FrameFieldCandidates cb = search_frame_and_field_vectors(s, bwd.orig, bwd.recon, mb, i, j, sxb, syb);
    const std::optional<BCandidateChoice> choice =
        decide_b_prediction(frame_structure(s, fwd.recon, cf.frame, bwd.recon, cb.frame, mb),
                            frame_field_structure(s, fwd.recon, cf, bwd.recon, cb, mb),
                            {cf.frame.distance, cf.field_distance}, {cb.frame.distance, cb.field_distance}, MC_FRAME,
                            MC_FIELD, V, mbi);
    // The macroblock is already marked intra, so the vectors and field selects are left untouched.
    if (!choice)
        return;
    // The two stores are not interchangeable: field vectors need vertical doubling and a field
    // select for each half, whereas frame vectors fill only the first slot.
    if (choice->second_structure) {
        store_frame_field_vectors(mbi, 0, cf, i, j);
        store_frame_field_vectors(mbi, 1, cb, i, j);
    } else {
        store_frame_vector(mbi, 0, cf.frame, i, j);
        store_frame_vector(mbi, 1, cb.frame, i, j);
    }
}

// ---------------------------------------------------------------------------
// Field pictures.

// The two reference fields of one direction: [0] top, [1] bottom.
struct FieldReferences {
    // Each pointer addresses the first line of its field inside an interleaved frame, so it must
    // be used with twice the frame width as stride.
    const uint8_t* orig[2];
    const uint8_t* recon[2];
};

FieldReferences fields_of(const EncoderState& s, const uint8_t* orig, const uint8_t* recon)
{
    // The bottom field is the same buffer entered one frame line later; nothing is copied, and the
    // frame must stay alive while these pointers are in use.
    return {{orig, orig + s.frame_width}, {recon, recon + s.frame_width}};
}

FieldPictureCandidates search_fields(const EncoderState& s, const FieldReferences& refs, const uint8_t* mb, int32_t i,
                                     int32_t j, int32_t sx, int32_t sy, int32_t i_then_p)
{
    return search_field_picture_vectors(s, refs.orig[0], refs.recon[0], refs.orig[1], refs.recon[1], mb, i, j, sx, sy,
                                        i_then_p);
}

Located located_in(const FieldReferences& refs, int32_t lx, const FieldCandidate& c)
{
    // field_select doubles as the array index, so 0 must mean the top field and 1 the bottom field
    // everywhere candidates are built.
    return locate(refs.recon[c.field_select], lx, c.x, c.y);
}

PredictionStructure whole_field_structure(const FieldReferences& forward, const FieldPictureCandidates& f,
                                          const FieldReferences& backward, const FieldPictureCandidates& b,
                                          const uint8_t* mb, int32_t lx)
{
    // One part of 16 lines of the field being coded, with lx already the field stride.
    return {{{{located_in(forward, lx, f.whole), located_in(backward, lx, b.whole), mb, lx, 16}}}, 1};
}

// The upper and lower 16 x 8 halves of the macroblock.
PredictionStructure halves_structure(const FieldReferences& forward, const FieldPictureCandidates& f,
                                     const FieldReferences& backward, const FieldPictureCandidates& b,
                                     const uint8_t* mb, int32_t lx)
{
    // Only the block pointer moves down by 8 lines. The lower candidates are absolute positions
    // found from line j + 8, so adding an offset to the references too would count it twice.
    return {{{{located_in(forward, lx, f.upper), located_in(backward, lx, b.upper), mb, lx, 8},
              {located_in(forward, lx, f.lower), located_in(backward, lx, b.lower), mb + 8 * lx, lx, 8}}},
            2};
}

// Follows the same sequence as decide_frame_p, with 16 x 8 halves in place of field vectors. fwd
// is taken by value because one of its fields may be replaced below without affecting the caller.
void decide_field_p(const EncoderState& s, FieldReferences fwd, const uint8_t* current_orig,
                    const uint8_t* current_recon, const uint8_t* mb, int32_t i, int32_t j, int32_t sxf, int32_t syf,
                    int32_t V, MacroblockInfo& mbi, int32_t second_field, int32_t i_then_p)
{
    const int32_t lx = 2 * s.frame_width;
    // Parity of the field being coded, used as an index into the reference arrays: 0 top, 1
    // bottom.
    const int32_t own = s.picture_structure == BOTTOM_FIELD ? 1 : 0;
    // The second field may predict from the first field of its own frame.
    if (second_field) {
        // The first field has the opposite parity, so only that entry is redirected to the current
        // frame; the same-parity entry still refers to the earlier reference frame.
        const int32_t first = 1 - own;
        fwd.orig[first] = current_orig + first * s.frame_width;
        fwd.recon[first] = current_recon + first * s.frame_width;
    }

    const FieldPictureCandidates c = search_fields(s, fwd, mb, i, j, sxf, syf, i_then_p);
    // Dual prime averages both parities, but with i_then_p the same-parity field is not searched
    // and c.same_parity is only a placeholder, so it cannot serve as a seed.
    const bool dual_prime_tried = s.M == 1 && !i_then_p;
    DualPrimeCandidate dp;
    // The fields are passed after any replacement above, so a second field combines the old
    // same-parity field with the first field of its own frame.
    if (dual_prime_tried)
        dp = search_dual_prime_field(s, fwd.recon[0], fwd.recon[1], mb, i, j, c.same_parity.x, c.same_parity.y);

    int32_t E = 0;
    // A tie goes to the simpler choice: 16 x 8 must be strictly below the whole-field distance,
    // and dual prime strictly below both.
    if (dual_prime_tried && dp.sad < c.distance_16x8 && dp.sad < c.whole.distance) {
        mbi.motion_type = MC_DMV;
        E = dp.sse;
    } else if (c.distance_16x8 < c.whole.distance) {
        mbi.motion_type = MC_16X8;
        E = structure_energy(halves_structure(fwd, c, fwd, c, mb, lx), FORWARD);
    } else {
        mbi.motion_type = MC_FIELD;
        E = sse_of(located_in(fwd, lx, c.whole), mb, lx, 16);
    }

    if (is_intra(E, V)) {
        mbi.macroblock_type = MB_INTRA;
        return;
    }
    // The zero-vector alternative predicts from the field of the same parity. With i_then_p that
    // field is excluded from prediction, so the test is skipped and a non-intra macroblock always
    // keeps its motion.
    if (!i_then_p) {
        const int32_t Ez = dsp().block_sse(sample_at(fwd.recon[own], lx, i, j), mb, lx, 0, 0, 16);
        if (!motion_pays(Ez, E)) {
            mbi.macroblock_type = 0;
            mbi.motion_type = MC_FIELD;
            mbi.motion_vectors[0][0][0] = 0;
            mbi.motion_vectors[0][0][1] = 0;
            // Ez was measured in the same-parity field, so the select has to name it; a choice
            // left over from another macroblock could point to the other field.
            mbi.motion_vertical_field_select[0][0] = own;
            return;
        }
    }
    mbi.macroblock_type = MB_FORWARD;
    if (mbi.motion_type == MC_DMV) {
        // Nothing is doubled here, unlike in a frame picture: the macroblock itself is addressed
        // in field lines, so dp.ys and j share one unit.
        mbi.motion_vectors[0][0][0] = dp.xs - 2 * i;
        mbi.motion_vectors[0][0][1] = dp.ys - 2 * j;
        mbi.dmvector[0] = dp.dmvector[0];
        mbi.dmvector[1] = dp.dmvector[1];
    } else {
        store_field_picture_vectors(mbi, 0, c, mbi.motion_type == MC_16X8, i, j);
    }
}

void decide_field_b(const EncoderState& s, const FieldReferences& fwd, const FieldReferences& bwd, const uint8_t* mb,
                    int32_t i, int32_t j, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb, int32_t V,
                    MacroblockInfo& mbi)
{
    const int32_t lx = 2 * s.frame_width;
    // The last argument is 0, so both reference fields of each direction are searched, whatever
    // the first field of the frame was.
    const FieldPictureCandidates cf = search_fields(s, fwd, mb, i, j, sxf, syf, 0);
    const FieldPictureCandidates cb = search_fields(s, bwd, mb, i, j, sxb, syb, 0);
    const std::optional<BCandidateChoice> choice =
        decide_b_prediction(whole_field_structure(fwd, cf, bwd, cb, mb, lx), halves_structure(fwd, cf, bwd, cb, mb, lx),
                            {cf.whole.distance, cf.distance_16x8}, {cb.whole.distance, cb.distance_16x8}, MC_FIELD,
                            MC_16X8, V, mbi);
    if (!choice)
        return;
    // One flag governs both directions: forward and backward are stored either both whole or both
    // as halves, matching the single motion_type.
    store_field_picture_vectors(mbi, 0, cf, choice->second_structure, i, j);
    store_field_picture_vectors(mbi, 1, cb, choice->second_structure, i, j);
}

}  // namespace

// ---------------------------------------------------------------------------
// Searches.

MotionCandidate spiral_search(const uint8_t* source_ref, const uint8_t* recon_ref,
                              const uint8_t* block, int32_t lx, int32_t i0, int32_t j0, int32_t sx, int32_t sy,
                              int32_t h, int32_t xmax, int32_t ymax)
{
    // The window is cut to positions where the 16-wide, h-line block lies wholly in the picture:
    // for xmax = 720 the largest x is 704. The starting point itself is measured without this
    // check, so callers must pass one inside the picture.
    const int32_t x_low = std::max(0, i0 - sx);
    const int32_t x_high = std::min(i0 + sx, xmax - 16);
    const int32_t y_low = std::max(0, j0 - sy);
    const int32_t y_high = std::min(j0 + sy, ymax - h);

    // Starting with the zero displacement gives the later positions a bound to beat.
    int32_t best = dsp().block_sad(sample_at(source_ref, lx, i0, j0), block, lx, 0, 0, h, search_distance_limit);
    int32_t bx = i0;
    int32_t by = j0;
    const auto try_position = [&](int32_t x, int32_t y) {
        // Passing best as the limit means that only results below it need to be exact, as others
        // are discarded. The strict comparison keeps the earlier position on a tie, which favours
        // the ring nearer to the start.
        const int32_t d = dsp().block_sad(sample_at(source_ref, lx, x, y), block, lx, 0, 0, h, best);
        if (d < best) {
            best = d;
            bx = x;
            by = y;
        }
    };
    const auto inside = [](int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; };
    // Ring l runs clockwise from its top left corner: the top edge left to
    // right, the right edge downwards, the bottom edge right to left, the
    // left edge upwards. Each edge is walked only where it crosses the
    // window, so a range far beyond the picture (f_code 9 allows 2047)
    // costs no more than the picture's own positions.
    const int32_t radius = std::max(sx, sy);
    // The larger of the two ranges sets the number of rings; when sx and sy differ, the window
    // bounds trim the outer rings to the shorter range.
    for (int32_t l = 1; l <= radius; ++l) {
        const int32_t top = j0 - l;
        const int32_t bottom = j0 + l;
        const int32_t left = i0 - l;
        const int32_t right = i0 + l;
        if (inside(top, y_low, y_high)) {
            // Each edge stops one short of the corner where the next begins, so a corner is tried
            // once and an unclipped ring l has 8 * l positions: 8 for ring 1, 16 for ring 2.
            for (int32_t x = std::max(left, x_low); x <= std::min(right - 1, x_high); ++x)
                try_position(x, top);
        }
        if (inside(right, x_low, x_high)) {
            for (int32_t y = std::max(top, y_low); y <= std::min(bottom - 1, y_high); ++y)
                try_position(right, y);
        }
        if (inside(bottom, y_low, y_high)) {
            for (int32_t x = std::min(right, x_high); x >= std::max(left + 1, x_low); --x)
                try_position(x, bottom);
        }
        if (inside(left, x_low, x_high)) {
            for (int32_t y = std::min(bottom, y_high); y >= std::max(top + 1, y_low); --y)
                try_position(left, y);
        }
    }

    // The best distance so far was measured in the source picture and cannot be compared with the
    // reconstructed one. Refinement therefore starts again from the limit and measures the centre
    // anew, and the returned distance refers to recon_ref alone.
    MotionCandidate result{2 * bx, 2 * by, search_distance_limit};
    const int32_t hx_low = 2 * bx - (bx > 0 ? 1 : 0);
    // A half step to the right reads one more column than the block is wide. With xmax = 720, bx =
    // 703 may go to 1407 and reads columns 703 to 719, but bx = 704 may not step at all. The
    // vertical bounds work the same way.
    const int32_t hx_high = 2 * bx + (2 * bx < 2 * (xmax - 16) ? 1 : 0);
    const int32_t hy_low = 2 * by - (by > 0 ? 1 : 0);
    const int32_t hy_high = 2 * by + (2 * by < 2 * (ymax - h) ? 1 : 0);
    // At most nine positions are tried, fewer at the picture's edges, from top left to bottom
    // right; the first of equal distances stays.
    for (int32_t y = hy_low; y <= hy_high; ++y) {
        for (int32_t x = hx_low; x <= hx_high; ++x) {
            const Located p = locate(recon_ref, lx, x, y);
            const int32_t d = dsp().block_sad(p.ref, block, lx, p.hx, p.hy, h, result.distance);
            if (d < result.distance)
                result = {x, y, d};
        }
    }
    return result;
}

FrameFieldCandidates search_frame_and_field_vectors(const EncoderState& s, const uint8_t* source_ref,
                                                    const uint8_t* recon_ref, const uint8_t* mb, int32_t i,
                                                    int32_t j, int32_t sx, int32_t sy)
{
    const int32_t fw = s.frame_width;
    FrameFieldCandidates c;
    // Frame vectors are searched over the full vertical range, in frame lines.
    c.frame = spiral_search(source_ref, recon_ref, mb, fw, i, j, sx, sy, 16, fw, s.frame_height);

    for (int32_t q = 0; q < 2; ++q) {
        for (int32_t p = 0; p < 2; ++p) {
            // p is the reference field and q the macroblock's field. The start line, vertical
            // range, block height and picture height are all halved because they count field
            // lines, while the stride doubles. All four results are kept since the dual-prime
            // search uses them as starting points.
            c.seeds[p][q] = spiral_search(source_ref + p * fw, recon_ref + p * fw, mb + q * fw, 2 * fw, i, j / 2,
                                          sx, sy >> 1, 8, fw, s.frame_height / 2);
        }
    }
    // Ties go to the top reference field for the top field and to the bottom
    // reference field for the bottom field: the field of the same parity.
    const int32_t top_select = c.seeds[1][0].distance < c.seeds[0][0].distance ? 1 : 0;
    // The comparison is turned round from the one for the top field to get the tie right: equal
    // distances of 400 give 1 here and 0 there.
    const int32_t bottom_select = c.seeds[0][1].distance < c.seeds[1][1].distance ? 0 : 1;
    const MotionCandidate& top = c.seeds[top_select][0];
    const MotionCandidate& bottom = c.seeds[bottom_select][1];
    c.top = {top.x, top.y, top.distance, top_select};
    c.bottom = {bottom.x, bottom.y, bottom.distance, bottom_select};
    // Two 8-line distances add up to the same 256 samples as c.frame.distance, so callers can
    // compare them directly.
    c.field_distance = top.distance + bottom.distance;
    return c;
}

FieldPictureCandidates search_field_picture_vectors(const EncoderState& s, const uint8_t* top_source,
                                                    const uint8_t* top_recon, const uint8_t* bottom_source,
                                                    const uint8_t* bottom_recon, const uint8_t* mb, int32_t i,
                                                    int32_t j, int32_t sx, int32_t sy, int32_t i_then_p)
{
    const int32_t lx = 2 * s.frame_width;
    const int32_t own = s.picture_structure == BOTTOM_FIELD ? 1 : 0;
    const uint8_t* sources[2] = {top_source, bottom_source};
    const uint8_t* recons[2] = {top_recon, bottom_recon};

    // Searches one block in both reference fields and returns the better. j0 is the block's own
    // line in the field, and the vertical range is halved because it counts field lines.
    const auto search_both = [&](const uint8_t* block, int32_t j0, int32_t h, MotionCandidate* same_parity) {
        MotionCandidate found[2];
        for (int32_t p = 0; p < 2; ++p) {
            // The excluded field gets the zero displacement and the limit as its distance, so any
            // search result below that limit beats it without a special case in the selection.
            if (i_then_p && p == own)
                found[p] = {2 * i, 2 * j0, search_distance_limit};
            else
                found[p] = spiral_search(sources[p], recons[p], block, lx, i, j0, sx, sy >> 1, h, s.frame_width,
                                         s.frame_height / 2);
        }
        // Kept even if the other parity wins, because dual prime needs the same-parity vector as
        // its base.
        if (same_parity)
            *same_parity = found[own];
        // A tie goes to the top field whatever the parity of the current picture, unlike in the
        // frame picture search.
        const int32_t select = found[1].distance < found[0].distance ? 1 : 0;
        return FieldCandidate{found[select].x, found[select].y, found[select].distance, select};
    };

    FieldPictureCandidates c;
    c.whole = search_both(mb, j, 16, &c.same_parity);
    c.upper = search_both(mb, j, 8, nullptr);
    // The lower half is searched around its own line j + 8, so its range is centred on its own
    // zero vector and its result is absolute; the store function removes the offset.
    c.lower = search_both(mb + 8 * lx, j + 8, 8, nullptr);
    c.distance_16x8 = c.upper.distance + c.lower.distance;
    return c;
}

// Tries up to three base vectors, made from the four field seeds, each with nine small
// corrections. A base vector predicts both fields from their own parity, and scaled copies of it
// predict them from the opposite parity. jf is the macroblock's line in field lines.
DualPrimeCandidate search_dual_prime_frame(const EncoderState& s, const uint8_t* forward_recon, const uint8_t* mb,
                                           int32_t i, int32_t jf, const MotionCandidate (&seeds)[2][2])
{
    const int32_t fw = s.frame_width;
    const int32_t lx = 2 * fw;
    const int32_t x_limit = 2 * fw - 32;
    const int32_t y_limit = s.frame_height - 16;
    const uint8_t* fields[2] = {forward_recon, forward_recon + fw};
    const auto in_range = [&](int32_t x, int32_t y) { return x >= 0 && x <= x_limit && y >= 0 && y <= y_limit; };
    const bool top_first = s.top_field_first != 0;

    DualPrimeCandidate best;
    // Also serves as the mark for "nothing found": a candidate counts only if its cost is below
    // this value.
    best.sse = dual_prime_initial_best;
    int32_t best_top_x = 0, best_top_y = 0, best_bottom_x = 0, best_bottom_y = 0;

    for (int32_t p = 0; p < 2; ++p) {
        for (int32_t q = 0; q < 2; ++q) {
            // Scaling only makes sense for a displacement, so the macroblock's position is removed
            // first and added back afterwards.
            int32_t vx = seeds[p][q].x - 2 * i;
            int32_t vy = seeds[p][q].y - 2 * jf;
            if (p != q) {
                // Lines of opposite parity lie half a field line apart. The shift is taken out
                // before scaling because it comes from the line positions and not from motion.
                vy += q == 0 ? 1 : -1;
                vx *= 2;
                vy *= 2;
                // Of the two cross-parity seeds only the one with q equal to top_field_first is
                // used, which requires that member to be 0 or 1. A seed of (6, 5) for q = 1
                // becomes (6, 4), doubled (12, 8), and a third of that rounds to (4, 3).
                if (q != s.top_field_first)
                    continue;
                vx = scale_to_same_parity(vx);
                vy = scale_to_same_parity(vy);
            }
            const int32_t xs = 2 * i + vx;
            const int32_t ys = 2 * jf + vy;
            // Checked before any kernel call, because a derived vector, unlike a searched one, can
            // point outside the picture.
            if (!in_range(xs, ys))
                continue;
            // The field that comes first in time is one field period from the opposite-parity
            // reference and the other field three, against two for the same parity, hence the half
            // and three-halves factors, swapped by top_first. The final -1 and +1 put back the
            // vertical offset between the parities.
            const int32_t top_x = 2 * i + (top_first ? dual_prime_half(vx) : dual_prime_threehalf(vx));
            const int32_t top_y = 2 * jf + (top_first ? dual_prime_half(vy) : dual_prime_threehalf(vy)) - 1;
            const int32_t bottom_x = 2 * i + (top_first ? dual_prime_threehalf(vx) : dual_prime_half(vx));
            const int32_t bottom_y = 2 * jf + (top_first ? dual_prime_threehalf(vy) : dual_prime_half(vy)) + 1;
            for (int32_t k = -1; k <= 1; ++k) {
                for (int32_t m = -1; m <= 1; ++m) {
                    // One correction is applied to both fields, so it is usable only if both
                    // opposite-parity blocks stay inside the reference.
                    if (!in_range(top_x + m, top_y + k) || !in_range(bottom_x + m, bottom_y + k))
                        continue;
                    // Each field of the macroblock is compared with the average of its same-parity
                    // and opposite-parity predictions, 8 lines each; the sum covers the whole
                    // macroblock.
                    const int32_t cost =
                        bidirectional_sse_of(locate(fields[0], lx, xs, ys),
                                             locate(fields[1], lx, top_x + m, top_y + k), mb, lx, 8) +
                        bidirectional_sse_of(locate(fields[1], lx, xs, ys),
                                             locate(fields[0], lx, bottom_x + m, bottom_y + k), mb + fw, lx, 8);
                    if (cost < best.sse) {
                        best.sse = cost;
                        best.xs = xs;
                        best.ys = ys;
                        // The absolute opposite-parity positions are remembered only for the final
                        // measurement below; the caller gets the base vector and the correction.
                        best_top_x = top_x + m;
                        best_top_y = top_y + k;
                        best_bottom_x = bottom_x + m;
                        best_bottom_y = bottom_y + k;
                        best.dmvector[0] = m;
                        best.dmvector[1] = k;
                    }
                }
            }
        }
    }
    // With no candidate inside the picture there is no dual-prime prediction:
    // measuring one at the origin would let vectors that point outside the
    // reference win the decision.
    if (best.sse == dual_prime_initial_best) {
        best.sad = no_dual_prime_candidate;
        return best;
    }
    // The candidates were ranked by squared error, but the caller compares structures by absolute
    // difference, so this is measured once for the winner with the same four predictions.
    best.sad = bidirectional_sad_of(locate(fields[0], lx, best.xs, best.ys),
                                    locate(fields[1], lx, best_top_x, best_top_y), mb, lx, 8) +
               bidirectional_sad_of(locate(fields[1], lx, best.xs, best.ys),
                                    locate(fields[0], lx, best_bottom_x, best_bottom_y), mb + fw, lx, 8);
    return best;
}

// The field counterpart of search_dual_prime_frame: there is one base vector, the same-parity
// search result at (xs, ys), and only the nine corrections of the opposite-parity vector are
// tried.
DualPrimeCandidate search_dual_prime_field(const EncoderState& s, const uint8_t* top_ref, const uint8_t* bottom_ref,
                                           const uint8_t* mb, int32_t i, int32_t j, int32_t xs, int32_t ys)
{
    const int32_t lx = s.luma_picture_stride;
    const bool bottom_picture = s.picture_structure == BOTTOM_FIELD;
    const uint8_t* same = bottom_picture ? bottom_ref : top_ref;
    const uint8_t* opposite = bottom_picture ? top_ref : bottom_ref;
    // Vertical offset between the parities, with the same signs as in the frame version: -1 when
    // the top field is predicted, +1 for the bottom field.
    const int32_t e = bottom_picture ? 1 : -1;
    const int32_t vx = xs - 2 * i;
    const int32_t vy = ys - 2 * j;
    const int32_t x_limit = 2 * s.frame_width - 32;
    // Twice the last line at which a 16-line block fits; picture_height is compared with field
    // positions here, so it must count the lines of the field being coded.
    const int32_t y_limit = 2 * s.picture_height - 32;
    // Fixed for the whole search and not range-checked, so xs and ys have to come from a search
    // that kept to the picture.
    const Located same_prediction = locate(same, lx, xs, ys);

    DualPrimeCandidate best;
    best.xs = xs;
    best.ys = ys;
    best.sse = dual_prime_initial_best;
    int32_t best_x = 0;
    int32_t best_y = ys;
    for (int32_t k = -1; k <= 1; ++k) {
        for (int32_t m = -1; m <= 1; ++m) {
            const int32_t X = 2 * i + dual_prime_half(vx) + m;
            // For a top field with j = 0 and vy = 0 this gives -1 + k, so just the corrections
            // with k = 1 stay inside the picture.
            const int32_t Y = 2 * j + dual_prime_half(vy) + e + k;
            if (X < 0 || X > x_limit || Y < 0 || Y > y_limit)
                continue;
            const int32_t cost = bidirectional_sse_of(same_prediction, locate(opposite, lx, X, Y), mb, lx, 16);
            if (cost < best.sse) {
                best.sse = cost;
                best_x = X;
                best_y = Y;
                best.dmvector[0] = m;
                best.dmvector[1] = k;
            }
        }
    }
    if (best.sse == dual_prime_initial_best) {
        // The sum of squares alone would not keep the caller away from this result, since its mode
        // choice looks at sad.
        best.sad = no_dual_prime_candidate;
        return best;
    }
    best.sad = bidirectional_sad_of(same_prediction, locate(opposite, lx, best_x, best_y), mb, lx, 16);
    return best;
}

// ---------------------------------------------------------------------------
// Per-macroblock decisions and the picture loop.

void decide_frame_picture_macroblock(const EncoderState& s, const uint8_t* forward_orig,
                                     const uint8_t* backward_orig, const uint8_t* forward_recon,
                                     const uint8_t* backward_recon, const uint8_t* current_orig, int32_t i,
                                     int32_t j, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb,
                                     MacroblockInfo& mbi)
{
    // Returns before any reference is touched, so the reference pointers are not used for such a
    // picture.
    if (s.picture_coding_type == I_TYPE) {
        mbi.macroblock_type = MB_INTRA;
        return;
    }
    const uint8_t* mb = sample_at(current_orig, s.frame_width, i, j);
    // Computed once from the source block and passed down as the yardstick for the intra test in
    // every path.
    const int32_t V = dsp().macroblock_variance(mb, s.frame_width);
    const FrameReferences fwd{forward_orig, forward_recon};
    if (s.picture_coding_type == P_TYPE) {
        decide_frame_p(s, fwd, mb, i, j, sxf, syf, V, mbi);
        return;
    }
    const FrameReferences bwd{backward_orig, backward_recon};
    if (s.frame_pred_frame_dct)
        decide_frame_b_frame_only(s, fwd, bwd, mb, i, j, sxf, syf, sxb, syb, V, mbi);
    else
        decide_frame_b(s, fwd, bwd, mb, i, j, sxf, syf, sxb, syb, V, mbi);
}

void decide_field_picture_macroblock(const EncoderState& s, const uint8_t* forward_orig,
                                     const uint8_t* backward_orig, const uint8_t* forward_recon,
                                     const uint8_t* backward_recon, const uint8_t* current_orig,
                                     const uint8_t* current_recon, int32_t i, int32_t j, int32_t sxf, int32_t syf,
                                     int32_t sxb, int32_t syb, MacroblockInfo& mbi, int32_t second_field,
                                     int32_t i_then_p)
{
    if (s.picture_coding_type == I_TYPE) {
        mbi.macroblock_type = MB_INTRA;
        return;
    }
    const int32_t lx = 2 * s.frame_width;
    const int32_t own = s.picture_structure == BOTTOM_FIELD ? 1 : 0;
    // The macroblock starts in the field's own lines: one frame line lower for a bottom field,
    // with j counting field lines through the doubled stride.
    const uint8_t* mb = sample_at(current_orig + own * s.frame_width, lx, i, j);
    const int32_t V = dsp().macroblock_variance(mb, lx);
    const FieldReferences fwd = fields_of(s, forward_orig, forward_recon);
    if (s.picture_coding_type == P_TYPE)
        decide_field_p(s, fwd, current_orig, current_recon, mb, i, j, sxf, syf, V, mbi, second_field, i_then_p);
    else
        decide_field_b(s, fwd, fields_of(s, backward_orig, backward_recon), mb, i, j, sxf, syf, sxb, syb, V, mbi);
}

// The references must already be reconstructed when this runs, and for a second field also the
// first field of the current frame in current_recon. Results go into mb_info and are not returned.
void estimate_motion(const EncoderState& s, const uint8_t* forward_orig, const uint8_t* backward_orig,
                     const uint8_t* forward_recon, const uint8_t* backward_recon, const uint8_t* current_orig,
                     const uint8_t* current_recon, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb,
                     std::span<MacroblockInfo> mb_info, int32_t second_field, int32_t i_then_p)
{
    // Runs in raster order across row ends, so mb_info needs an element for each macroblock: a
    // picture of 720 x 576 takes 45 * 36 = 1620.
    size_t k = 0;
    for (int32_t j = 0; j < s.picture_height; j += 16) {
        for (int32_t i = 0; i < s.frame_width; i += 16, ++k) {
            if (s.picture_structure == FRAME_PICTURE)
                decide_frame_picture_macroblock(s, forward_orig, backward_orig, forward_recon, backward_recon,
                                                current_orig, i, j, sxf, syf, sxb, syb, mb_info[k]);
            else
                decide_field_picture_macroblock(s, forward_orig, backward_orig, forward_recon, backward_recon,
                                                current_orig, current_recon, i, j, sxf, syf, sxb, syb, mb_info[k],
                                                second_field, i_then_p);
        }
        // One dot per macroblock row as a sign of progress; the line is ended after the last row.
        s.diagnostics.say(".");
    }
    s.diagnostics.say("\n");
}
