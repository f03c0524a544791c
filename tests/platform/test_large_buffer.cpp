/*
 * Checks the memory behind LargeVector around the size where large buffers begin: zeroed content,
 * alignment, growth and refusal of impossible requests. Expectations that hold only for mapped
 * buffers depend on LARGE_BUFFERS_MAPPED.
 */
#include "platform/large_buffer.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t huge_page_bytes = 2 * 1024 * 1024;

bool on_huge_page_boundary(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % huge_page_bytes == 0;
}

// Sizes on both sides of the threshold and of a whole number of huge pages.
TEST(LargeBuffer, EverySizeIsZeroedWritableAndWhole)
{
    for (const std::size_t bytes : {std::size_t{1}, LARGE_BUFFER_MIN_BYTES - 1, LARGE_BUFFER_MIN_BYTES,
                                    huge_page_bytes - 1, huge_page_bytes, huge_page_bytes + 1, 3 * huge_page_bytes}) {
        LargeVector<uint8_t> buffer(bytes);
        ASSERT_EQ(buffer.size(), bytes);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), static_cast<std::ptrdiff_t>(bytes)) << bytes;
        std::iota(buffer.begin(), buffer.end(), uint8_t{0});
        // The counting bytes wrap at 256, so the last one is the size minus one modulo 256: 255
        // for exactly 2 MiB.
        EXPECT_EQ(buffer.back(), static_cast<uint8_t>(bytes - 1)) << bytes;
        if (LARGE_BUFFERS_MAPPED && bytes >= LARGE_BUFFER_MIN_BYTES) {
            EXPECT_TRUE(on_huge_page_boundary(buffer.data())) << bytes;
        }
    }
}

TEST(LargeBuffer, GrowingAcrossTheThresholdKeepsTheContent)
{
    LargeVector<uint32_t> values;
    std::vector<uint32_t> expected;
    for (uint32_t n = 0; n < 3 * LARGE_BUFFER_MIN_BYTES / sizeof(uint32_t); ++n) {
        // An odd multiplier modulo 2^32 gives every index its own value, so a lost or misplaced
        // element shows up.
        values.push_back(n * 2654435761u);
        expected.push_back(n * 2654435761u);
    }
    EXPECT_TRUE(values == expected);
    values.shrink_to_fit();
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_TRUE(values == std::vector<uint32_t>(expected.begin(), expected.begin() + 10));
}

TEST(LargeBuffer, ASizeNoMemoryCanHoldIsRefused)
{
    LargeBufferAllocator<uint64_t> allocator;
    // Times eight bytes an element, this count overflows size_t; an unchecked product would wrap
    // to a different size.
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 4)), std::bad_alloc);
    // The sanitizer's heap stops the program on such a request instead of
    // throwing.
    if (LARGE_BUFFERS_MAPPED) {
        // Here the product still fits, at about half of the address range, so the refusal cannot
        // come from the overflow check.
        EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 16)), std::bad_alloc);
    }
}

}  // namespace
