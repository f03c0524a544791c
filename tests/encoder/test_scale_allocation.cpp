#include "encoder/search/scale_allocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Macroblocks whose bits and error at each of two scales are given.
std::vector<ScaleCosts> two_scales(const std::vector<int32_t>& fine_bits, const std::vector<int64_t>& fine_error,
                                   const std::vector<int32_t>& coarse_bits, const std::vector<int64_t>& coarse_error)
{
    return {ScaleCosts{4, fine_bits, fine_error}, ScaleCosts{8, coarse_bits, coarse_error}};
}

TEST(ScaleAllocation, CountsSlicesAlignmentAndScaleChangesExactly)
{
    const SliceLayout layout{3, 2, 13};
    const auto candidates = two_scales({10, 11, 12, 13, 14, 15}, {1, 1, 1, 1, 1, 1}, {5, 6, 7, 8, 9, 10},
                                       {9, 9, 9, 9, 9, 9});
    // Row 0: fine, coarse, fine (two changes); row 1: coarse throughout.
    const ScaleAllocation allocation = allocation_of(candidates, {0, 1, 0, 1, 1, 1}, layout);
    // Headers 13 -> 16, slice 38, macroblocks 2+10, 8+6, 8+12 -> 100, aligned
    // 104, slice 38 and 2+8, 2+9, 2+10 -> 173, aligned 176, end 32.
    EXPECT_EQ(allocation.bits, 208);
    EXPECT_EQ(allocation.error, 1 + 9 + 1 + 9 + 9 + 9);
    EXPECT_EQ(allocation.mquants, (std::vector<int32_t>{4, 8, 4, 8, 8, 8}));
}

struct AllocationCase {
    const char* name;
    int64_t budget_bits;
    int64_t expected_error;  // -1: only the size is checked
};

// Four equal macroblocks in one slice: 16 (headers) + 38 + 4 x (2 + bits) + end.
// All fine: 16 + 38 + 4 x 22 = 142 -> 144 + 32 = 176. All coarse: 16 + 38 +
// 4 x 12 = 102 -> 104 + 32 = 136.
const AllocationCase allocation_cases[] = {
    {"roomForAllFine", 176, 4 * 1},
    {"roomForNoneFine", 136, 4 * 9},
    // Two fine at the front: 16 + 38 + 2 x 22 + (8 + 10) + (2 + 10) = 128
    // (the change costs 6) -> 160 with the end; three: 16 + 38 + 66 + 12 =
    // 132 -> 136 + 32 = 168.
    {"equalMacroblocksFillTheRoomOneByOne", 160, 1 + 1 + 9 + 9},
    {"tooSmall", 100, -1},
};

class ScaleAllocationRoom : public testing::TestWithParam<AllocationCase> {};

TEST_P(ScaleAllocationRoom, TakesTheSmallestErrorThatFits)
{
    const AllocationCase& c = GetParam();
    const SliceLayout layout{4, 1, 16};
    const auto candidates = two_scales({20, 20, 20, 20}, {1, 1, 1, 1}, {10, 10, 10, 10}, {9, 9, 9, 9});
    const ScaleAllocation allocation = allocate_scales(candidates, layout, c.budget_bits);
    if (c.expected_error < 0) {
        EXPECT_EQ(allocation.bits, 136);  // the fewest bits, reported though over the room
        return;
    }
    EXPECT_LE(allocation.bits, c.budget_bits);
    EXPECT_EQ(allocation.error, c.expected_error);
}

INSTANTIATE_TEST_SUITE_P(Rooms, ScaleAllocationRoom, testing::ValuesIn(allocation_cases),
                         [](const testing::TestParamInfo<AllocationCase>& info) { return info.param.name; });

TEST(ScaleAllocation, GivesBitsWhereTheyBuyTheMostError)
{
    // Macroblock 0 gains 100 from 10 more bits, macroblock 1 only 2: with
    // room for one of them the first one is fine.
    const SliceLayout layout{2, 1, 0};
    const auto candidates = two_scales({20, 20}, {0, 0}, {10, 10}, {100, 2});
    // 0 + 38 + (2 + 20) + (8 + 10) = 78 -> 80 + 32 = 112.
    const ScaleAllocation allocation = allocate_scales(candidates, layout, 112);
    EXPECT_EQ(allocation.mquants, (std::vector<int32_t>{4, 8}));
    EXPECT_EQ(allocation.error, 2);
}

}  // namespace
