// The processor-feature mask, its lowering through INSIGNIO_CPU, the shape
// of the kernel registry and the variants the dispatch chooses from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "encoder/dsp/cpu.h"
#include "encoder/dsp/dispatch.h"
#include "encoder/dsp/kernel_registry.h"

namespace {

// Checks CPU level selection in two stages: how a mask is obtained, then which kernels follow from
// it. Two parameterised suites feed fixed rows to the name lookup and to the lowering function, so
// their outcome does not depend on the processor. The next test compares this process's actual
// mask with that same lowering, and the registry tests then use the mask to judge what each family
// selects. The last test passes four fixed masks instead, which makes exact variant names
// predictable.
struct NamedLevelCase {
    const char* name;
    // Empty for a name that must be refused; the reverse lookup is then skipped.
    std::optional<CpuMask> mask;
};

class CpuLevelNames : public testing::TestWithParam<NamedLevelCase> {};

// Names match exactly: another case, a trailing space or a shortened name gives no mask. The avx2
// row includes the sse2 and avx bits, so a level carries those of the levels below it.
INSTANTIATE_TEST_SUITE_P(Names, CpuLevelNames,
                         testing::Values(NamedLevelCase{"plain", cpu_level_plain},
                                         NamedLevelCase{"sse2", cpu_sse2},
                                         NamedLevelCase{"avx", cpu_sse2 | cpu_avx},
                                         NamedLevelCase{"avx2", cpu_sse2 | cpu_avx | cpu_avx2},
                                         NamedLevelCase{"", std::nullopt}, NamedLevelCase{"AVX2", std::nullopt},
                                         NamedLevelCase{"sse", std::nullopt},
                                         NamedLevelCase{"avx512", std::nullopt},
                                         NamedLevelCase{"avx2 ", std::nullopt}));

}  // namespace

TEST_P(CpuLevelNames, NameGivesItsMaskAndBack)
{
    const NamedLevelCase& c = GetParam();
    EXPECT_EQ(cpu_level_named(c.name), c.mask);
    if (c.mask) {
        EXPECT_EQ(cpu_level_name(*c.mask), c.name);
    }
}

namespace {

struct LoweringCase {
    CpuMask machine;
    // Null stands for an unset variable, as std::getenv reports it.
    const char* requested;
    CpuMask expected;
};

class CpuLevelLowering : public testing::TestWithParam<LoweringCase> {};

INSTANTIATE_TEST_SUITE_P(
    Requests, CpuLevelLowering,
    testing::Values(LoweringCase{cpu_level_avx2, "sse2", cpu_level_sse2},
                    LoweringCase{cpu_level_avx2, "avx", cpu_level_avx},
                    LoweringCase{cpu_level_avx2, "plain", cpu_level_plain},
                    LoweringCase{cpu_level_avx2, "avx2", cpu_level_avx2},
                    // Never above what the machine has.
                    LoweringCase{cpu_level_sse2, "avx2", cpu_level_sse2},
                    LoweringCase{cpu_level_plain, "avx", cpu_level_plain},
                    // No request, or a name that is no level: the machine's own.
                    LoweringCase{cpu_level_avx2, nullptr, cpu_level_avx2},
                    LoweringCase{cpu_level_avx, "fast", cpu_level_avx}));

}  // namespace

TEST_P(CpuLevelLowering, LowersToTheRequestButNeverRaises)
{
    const LoweringCase& c = GetParam();
    EXPECT_EQ(lowered_cpu_mask(c.machine, c.requested), c.expected);
}

// The forced runs of the test command rely on this: the kernels of this very
// process run at the level INSIGNIO_CPU asks for.
TEST(CpuLevel, ProcessRunsAtTheLevelTheEnvironmentAsks)
{
    const char* requested = std::getenv(cpu_level_variable);
    EXPECT_EQ(cpu_mask(), lowered_cpu_mask(machine_cpu_mask(), requested));
    // A name that is no level leaves the machine's mask as it is, so the bound below holds only
    // for a known one.
    if (requested && cpu_level_named(requested)) {
        // Checks the bound without going through the lowering function: with sse2 requested, a
        // remaining avx bit would make this non-zero.
        EXPECT_EQ(cpu_mask() & ~*cpu_level_named(requested), 0u);
    }
    std::cout << "machine level " << cpu_level_name(machine_cpu_mask()) << ", kernels run at "
              << cpu_level_name(cpu_mask()) << "\n";
}

TEST(KernelRegistry, EveryFamilyStartsWithItsReferenceAndRisesInLevel)
{
    visit_families(kernel_registry(), [](std::string_view family, const auto& f) {
        SCOPED_TRACE(std::string(family));
        // ASSERT returns from the lambda alone, so this family is left before reference() is
        // called and the others are still visited.
        ASSERT_FALSE(f.variants.empty());
        EXPECT_EQ(f.reference().needs, cpu_level_plain);
        std::set<std::string_view> names;
        CpuMask previous = cpu_level_plain;
        for (const auto& variant : f.variants) {
            EXPECT_NE(variant.kernel, nullptr);
            // Since the name follows from the mask, unique names also mean that no two variants
            // share a level.
            EXPECT_EQ(cpu_level_name(variant.needs), variant.name);
            EXPECT_TRUE(names.insert(variant.name).second) << "two variants for " << variant.name;
            // A later variant needs at least what the earlier ones need, or it
            // would be chosen where an earlier one cannot run.
            EXPECT_EQ(variant.needs & previous, previous) << variant.name;
            // Comparing with the last variant is enough, as its mask already contains those before
            // it.
            previous = variant.needs;
        }
    });
}

TEST(KernelDispatch, EveryFamilyRunsTheFastestVariantThisProcessAllows)
{
    const DspKernels& chosen = dsp();
    const DspKernels expected = kernels_for(cpu_mask());
    visit_families(kernel_registry(), [&](std::string_view family, const auto& f) {
        SCOPED_TRACE(std::string(family));
        EXPECT_EQ(f.best_for(cpu_mask()).needs & ~cpu_mask(), 0u);
        for (const auto& variant : f.variants) {
            // Only variants whose every needed bit is in the mask count. With sse2 and avx allowed
            // and variants plain, sse2 and avx2, the avx2 one is passed over and the choice must
            // cover sse2.
            if ((variant.needs & cpu_mask()) == variant.needs) {
                EXPECT_EQ(f.best_for(cpu_mask()).needs & variant.needs, variant.needs) << variant.name;
            }
        }
    });
    EXPECT_TRUE(chosen == expected);
}

#if defined(__SSE2__)
namespace {

template <typename Kernel>
std::string_view chosen_at(const KernelFamily<Kernel>& family, CpuMask mask)
{
    return family.best_for(mask).name;
}

}  // namespace

// Per level plain, sse2, avx, avx2: which variant a few families use.
TEST(KernelDispatch, EachLevelTakesTheVariantsBuiltForIt)
{
    const KernelRegistry& r = kernel_registry();
    const CpuMask levels[] = {cpu_level_plain, cpu_level_sse2, cpu_level_avx, cpu_level_avx2};
    // Entries line up with levels[]. A level without its own variant keeps the one below:
    // forward_dct at avx2 still gives avx, while rgb_line stays plain until avx2.
    const std::string_view forward_dct[] = {"plain", "sse2", "avx", "avx"};
    const std::string_view inverse_dct[] = {"plain", "sse2", "sse2", "sse2"};
    const std::string_view intra_quantiser[] = {"plain", "sse2", "sse2", "avx2"};
    const std::string_view rgb_line[] = {"plain", "plain", "plain", "avx2"};
    for (size_t n = 0; n < std::size(levels); ++n) {
        SCOPED_TRACE(std::string(cpu_level_name(levels[n])));
        EXPECT_EQ(chosen_at(r.forward_dct, levels[n]), forward_dct[n]);
        EXPECT_EQ(chosen_at(r.inverse_dct, levels[n]), inverse_dct[n]);
        EXPECT_EQ(chosen_at(r.quantise_intra_block, levels[n]), intra_quantiser[n]);
        EXPECT_EQ(chosen_at(r.convert_rgb_line, levels[n]), rgb_line[n]);
    }
    // The plain level runs nothing but the references.
    const DspKernels plain = kernels_for(cpu_level_plain);
    // Compares function addresses, so another kernel with identical results would still fail.
    EXPECT_EQ(plain.forward_dct, r.forward_dct.reference().kernel);
    EXPECT_EQ(plain.nonzero_in_scan_order, r.nonzero_in_scan_order.reference().kernel);
    EXPECT_EQ(plain.convert_422_to_420, r.convert_422_to_420.reference().kernel);
}
#endif
