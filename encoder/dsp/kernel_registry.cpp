/*
 * Lists the variants of each kernel family and picks one per family for a given feature mask.
 * Small helpers pair a function with its level, constant arrays hold the variants of one family,
 * and the registry views those arrays. Selection walks each array and takes the last entry whose
 * needs are met, so the order within an array decides which kernel runs.
 */
#include "encoder/dsp/kernel_registry.h"

#include "encoder/dsp/block_distance.h"
#include "encoder/dsp/picture_conversion.h"
#include "encoder/dsp/quantise.h"
#include "encoder/dsp/scan_mask.h"
#include "encoder/dsp/transform.h"
#include "encoder/dsp/x86/fast_picture_conversion.h"
#include "encoder/dsp/x86/fast_quantise.h"
#include "encoder/dsp/x86/fast_scan_mask.h"
#include "encoder/dsp/x86/fast_transform.h"

namespace {

// Callers spell out Kernel, so the function must convert to the family's pointer type and a
// variant with another signature does not compile.
template <typename Kernel>
constexpr KernelVariant<Kernel> plain(Kernel kernel)
{
    return {"plain", cpu_level_plain, kernel};
}

#if defined(__SSE2__)
// The __SSE2__ guard covers the avx and avx2 entries too: it decides only whether they are built
// in, while the run-time mask decides whether they are chosen.
template <typename Kernel>
constexpr KernelVariant<Kernel> sse2(Kernel kernel)
{
    return {"sse2", cpu_level_sse2, kernel};
}

template <typename Kernel>
constexpr KernelVariant<Kernel> avx(Kernel kernel)
{
    return {"avx", cpu_level_avx, kernel};
}

template <typename Kernel>
constexpr KernelVariant<Kernel> avx2(Kernel kernel)
{
    return {"avx2", cpu_level_avx2, kernel};
}
#endif

// A mask with avx2 also contains sse2 and avx, so it takes the last entry here, the avx one.
// Moving that entry before sse2 would leave it never chosen.
constexpr KernelVariant<BlockTransformKernel> forward_dct_variants[] = {
    plain<BlockTransformKernel>(forward_dct),
#if defined(__SSE2__)
    sse2<BlockTransformKernel>(forward_dct_sse2),
    avx<BlockTransformKernel>(forward_dct_avx),
#endif
};

constexpr KernelVariant<BlockTransformKernel> inverse_dct_variants[] = {
    plain<BlockTransformKernel>(inverse_dct),
#if defined(__SSE2__)
    sse2<BlockTransformKernel>(inverse_dct_sse2),
#endif
};

// There is no avx entry, so a mask of sse2 and avx without avx2 falls back to the sse2 variant.
constexpr KernelVariant<IntraQuantiseKernel> quantise_intra_variants[] = {
    plain<IntraQuantiseKernel>(quantise_intra_block),
#if defined(__SSE2__)
    sse2<IntraQuantiseKernel>(quantise_intra_block_sse2),
    avx2<IntraQuantiseKernel>(quantise_intra_block_avx2),
#endif
};

constexpr KernelVariant<NonIntraQuantiseKernel> quantise_non_intra_variants[] = {
    plain<NonIntraQuantiseKernel>(quantise_non_intra_block),
#if defined(__SSE2__)
    sse2<NonIntraQuantiseKernel>(quantise_non_intra_block_sse2),
#endif
};

constexpr KernelVariant<IntraDequantiseKernel> dequantise_intra_variants[] = {
    plain<IntraDequantiseKernel>(dequantise_intra_block),
#if defined(__SSE2__)
    sse2<IntraDequantiseKernel>(dequantise_intra_block_sse2),
#endif
};

constexpr KernelVariant<NonIntraDequantiseKernel> dequantise_non_intra_variants[] = {
    plain<NonIntraDequantiseKernel>(dequantise_non_intra_block),
#if defined(__SSE2__)
    sse2<NonIntraDequantiseKernel>(dequantise_non_intra_block_sse2),
#endif
};

constexpr KernelVariant<ScanMaskKernel> scan_mask_variants[] = {
    plain<ScanMaskKernel>(nonzero_in_scan_order),
#if defined(__SSE2__)
    sse2<ScanMaskKernel>(nonzero_in_scan_order_sse2),
#endif
};

// The only fast variant needs avx2, so masks at the sse2 and avx levels both run the plain
// conversion.
constexpr KernelVariant<RgbLineKernel> rgb_line_variants[] = {
    plain<RgbLineKernel>(convert_rgb_line),
#if defined(__SSE2__)
    avx2<RgbLineKernel>(convert_rgb_line_avx2),
#endif
};

constexpr KernelVariant<DecimationKernel> horizontal_decimation_variants[] = {
    plain<DecimationKernel>(convert_444_to_422),
#if defined(__SSE2__)
    sse2<DecimationKernel>(convert_444_to_422_sse2),
#endif
};

constexpr KernelVariant<DecimationKernel> vertical_decimation_variants[] = {
    plain<DecimationKernel>(convert_422_to_420),
#if defined(__SSE2__)
    sse2<DecimationKernel>(convert_422_to_420_sse2),
#endif
};

// The families from here on have a single entry, so every mask gets the plain kernel. A list must
// not be empty, since best_for() and reference() read its front element.
constexpr KernelVariant<BlockSadKernel> block_sad_variants[] = {plain<BlockSadKernel>(block_sad)};
constexpr KernelVariant<BlockSseKernel> block_sse_variants[] = {plain<BlockSseKernel>(block_sse)};
constexpr KernelVariant<BidirectionalKernel> bidirectional_sad_variants[] = {
    plain<BidirectionalKernel>(bidirectional_sad)};
constexpr KernelVariant<BidirectionalKernel> bidirectional_sse_variants[] = {
    plain<BidirectionalKernel>(bidirectional_sse)};
constexpr KernelVariant<VarianceKernel> macroblock_variance_variants[] = {
    plain<VarianceKernel>(macroblock_variance)};

// The spans point into the arrays above, which have static storage and so stay valid for the whole
// run. Families with the same signature, such as the two transforms or the two decimations, could
// be swapped here without a compile error. The initialisers must follow the member order of
// KernelTable.
constexpr KernelRegistry registry{
    .forward_dct = {forward_dct_variants},
    .inverse_dct = {inverse_dct_variants},
    .quantise_intra_block = {quantise_intra_variants},
    .quantise_non_intra_block = {quantise_non_intra_variants},
    .dequantise_intra_block = {dequantise_intra_variants},
    .dequantise_non_intra_block = {dequantise_non_intra_variants},
    .nonzero_in_scan_order = {scan_mask_variants},
    .convert_rgb_line = {rgb_line_variants},
    .convert_444_to_422 = {horizontal_decimation_variants},
    .convert_422_to_420 = {vertical_decimation_variants},
    .block_sad = {block_sad_variants},
    .block_sse = {block_sse_variants},
    .bidirectional_sad = {bidirectional_sad_variants},
    .bidirectional_sse = {bidirectional_sse_variants},
    .macroblock_variance = {macroblock_variance_variants},
};

}  // namespace

const KernelRegistry& kernel_registry()
{
    return registry;
}

// Each family is resolved on its own, so one table can mix levels: a mask of sse2 and avx gives
// the avx forward_dct, the sse2 quantise_intra_block and the plain convert_rgb_line in a build
// with the fast variants. A member left out of the list would become a null pointer, as the
// language does not reject the omission.
DspKernels kernels_for(CpuMask mask)
{
    const KernelRegistry& r = registry;
    return {
        .forward_dct = r.forward_dct.best_for(mask).kernel,
        .inverse_dct = r.inverse_dct.best_for(mask).kernel,
        .quantise_intra_block = r.quantise_intra_block.best_for(mask).kernel,
        .quantise_non_intra_block = r.quantise_non_intra_block.best_for(mask).kernel,
        .dequantise_intra_block = r.dequantise_intra_block.best_for(mask).kernel,
        .dequantise_non_intra_block = r.dequantise_non_intra_block.best_for(mask).kernel,
        .nonzero_in_scan_order = r.nonzero_in_scan_order.best_for(mask).kernel,
        .convert_rgb_line = r.convert_rgb_line.best_for(mask).kernel,
        .convert_444_to_422 = r.convert_444_to_422.best_for(mask).kernel,
        .convert_422_to_420 = r.convert_422_to_420.best_for(mask).kernel,
        .block_sad = r.block_sad.best_for(mask).kernel,
        .block_sse = r.block_sse.best_for(mask).kernel,
        .bidirectional_sad = r.bidirectional_sad.best_for(mask).kernel,
        .bidirectional_sse = r.bidirectional_sse.best_for(mask).kernel,
        .macroblock_variance = r.macroblock_variance.best_for(mask).kernel,
    };
}
