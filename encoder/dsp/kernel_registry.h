// Every kernel of the dsp layer, family by family: its plain reference and
// each fast variant with the processor level it needs. This one list feeds
// the dispatch (dispatch.h), the bit-exact checker
// (tests/encoder/test_fast_kernels.cpp) and the side-by-side benchmark
// (bench/bench_kernels.cpp).
//
// Adding a fast variant: write it under x86/ beside the others of its
// family, with the reference's signature, and add it to its family's list in
// kernel_registry.cpp after the variants it is faster than. Adding a family:
// a signature, a member of KernelTable and its line in visit_families here,
// its list in kernel_registry.cpp and its line in kernels_for, and its case
// in the checker and the benchmark.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "encoder/dsp/cpu.h"

struct ColourConversion;
struct ScanBits;

// The signature of each family; the reference kernels' headers say what
// the arguments mean.
using BlockTransformKernel = void (*)(int16_t* block);
using IntraQuantiseKernel = int32_t (*)(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                        const uint8_t* intra_matrix, int32_t mquant, int32_t level_limit);
using NonIntraQuantiseKernel = int32_t (*)(const int16_t* source, int16_t* destination,
                                           const uint8_t* non_intra_matrix, int32_t mquant, int32_t level_limit);
using IntraDequantiseKernel = void (*)(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                       const uint8_t* intra_matrix, int32_t mquant, int32_t is_mpeg1);
using NonIntraDequantiseKernel = void (*)(const int16_t* source, int16_t* destination,
                                          const uint8_t* non_intra_matrix, int32_t mquant, int32_t is_mpeg1);
using ScanMaskKernel = uint64_t (*)(const int16_t* block, const ScanBits& scan);
using RgbLineKernel = void (*)(const ColourConversion& k, const uint8_t* rgb, int32_t width, uint8_t* luma,
                               uint8_t* cb, uint8_t* cr);
// mode: is_mpeg1 for 4:4:4 to 4:2:2, progressive_frame for 4:2:2 to 4:2:0.
using DecimationKernel = void (*)(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                  int32_t mode);
using BlockSadKernel = int32_t (*)(const uint8_t* reference, const uint8_t* block, int32_t lx, int32_t hx,
                                   int32_t hy, int32_t h, int32_t limit);
using BlockSseKernel = int32_t (*)(const uint8_t* reference, const uint8_t* block, int32_t lx, int32_t hx,
                                   int32_t hy, int32_t h);
using BidirectionalKernel = int32_t (*)(const uint8_t* forward_ref, const uint8_t* backward_ref,
                                        const uint8_t* block, int32_t lx, int32_t hxf, int32_t hyf, int32_t hxb,
                                        int32_t hyb, int32_t h);
using VarianceKernel = int32_t (*)(const uint8_t* area, int32_t lx);

template <typename Kernel>
struct KernelVariant {
    std::string_view name;  // the name of the level it needs: plain, sse2, avx, avx2
    CpuMask needs;
    Kernel kernel;
};

template <typename Kernel>
struct KernelFamily {
    // The plain reference first, then each variant faster than those before it.
    std::span<const KernelVariant<Kernel>> variants;

    const KernelVariant<Kernel>& reference() const { return variants.front(); }

    // The last variant whose needs MASK meets; the reference at least.
    const KernelVariant<Kernel>& best_for(CpuMask mask) const
    {
        const KernelVariant<Kernel>* best = &variants.front();
        for (const KernelVariant<Kernel>& variant : variants)
            if ((variant.needs & mask) == variant.needs)
                best = &variant;
        return *best;
    }
};

// One member per family; Slot says what is held for each: all its variants
// (KernelRegistry) or the one chosen (DspKernels).
template <template <typename> class Slot>
struct KernelTable {
    Slot<BlockTransformKernel> forward_dct;
    Slot<BlockTransformKernel> inverse_dct;
    Slot<IntraQuantiseKernel> quantise_intra_block;
    Slot<NonIntraQuantiseKernel> quantise_non_intra_block;
    Slot<IntraDequantiseKernel> dequantise_intra_block;
    Slot<NonIntraDequantiseKernel> dequantise_non_intra_block;
    Slot<ScanMaskKernel> nonzero_in_scan_order;
    Slot<RgbLineKernel> convert_rgb_line;
    Slot<DecimationKernel> convert_444_to_422;
    Slot<DecimationKernel> convert_422_to_420;
    Slot<BlockSadKernel> block_sad;
    Slot<BlockSseKernel> block_sse;
    Slot<BidirectionalKernel> bidirectional_sad;
    Slot<BidirectionalKernel> bidirectional_sse;
    Slot<VarianceKernel> macroblock_variance;

    bool operator==(const KernelTable&) const = default;
};

template <typename Kernel>
using ChosenKernel = Kernel;

using KernelRegistry = KernelTable<KernelFamily>;
using DspKernels = KernelTable<ChosenKernel>;

const KernelRegistry& kernel_registry();

// Calls visit(name, family) for every family of TABLE.
template <template <typename> class Slot, typename Visit>
void visit_families(const KernelTable<Slot>& table, Visit visit)
{
    visit("forward_dct", table.forward_dct);
    visit("inverse_dct", table.inverse_dct);
    visit("quantise_intra_block", table.quantise_intra_block);
    visit("quantise_non_intra_block", table.quantise_non_intra_block);
    visit("dequantise_intra_block", table.dequantise_intra_block);
    visit("dequantise_non_intra_block", table.dequantise_non_intra_block);
    visit("nonzero_in_scan_order", table.nonzero_in_scan_order);
    visit("convert_rgb_line", table.convert_rgb_line);
    visit("convert_444_to_422", table.convert_444_to_422);
    visit("convert_422_to_420", table.convert_422_to_420);
    visit("block_sad", table.block_sad);
    visit("block_sse", table.block_sse);
    visit("bidirectional_sad", table.bidirectional_sad);
    visit("bidirectional_sse", table.bidirectional_sse);
    visit("macroblock_variance", table.macroblock_variance);
}

// The fastest variant of every family that MASK allows.
DspKernels kernels_for(CpuMask mask);
