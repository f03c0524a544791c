#include "tests/support/damaged_streams.h"

#include <random>
#include <stdexcept>

namespace {

constexpr uint8_t LAST_SLICE_START_CODE = 0xAF;
// The start code's four bytes and the byte with the quantiser scale.
constexpr size_t SLICE_HEADER_KEPT = 5;
// The zero bytes of the next start code's prefix, and a byte before them so
// that the slice still ends in a byte the noise did not put a zero next to.
constexpr size_t KEPT_BEFORE_NEXT_START_CODE = 2;

bool is_start_code_at(const std::vector<uint8_t>& stream, size_t i)
{
    return i + 3 < stream.size() && stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1;
}

size_t next_start_code(const std::vector<uint8_t>& stream, size_t from)
{
    for (size_t i = from; i + 3 < stream.size(); ++i)
        if (is_start_code_at(stream, i))
            return i;
    return stream.size();
}

}  // namespace

std::vector<size_t> slice_positions(const std::vector<uint8_t>& stream)
{
    std::vector<size_t> positions;
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (is_start_code_at(stream, i) && stream[i + 3] >= 1 && stream[i + 3] <= LAST_SLICE_START_CODE)
            positions.push_back(i);
    return positions;
}

std::vector<uint8_t> with_slice_garbled(std::vector<uint8_t> stream, int slice, unsigned seed)
{
    const std::vector<size_t> slices = slice_positions(stream);
    if (slices.empty() || slice >= static_cast<int>(slices.size()))
        throw std::runtime_error("the stream has no such slice");
    const size_t start = slices[slice < 0 ? slices.size() - 1 : static_cast<size_t>(slice)] + SLICE_HEADER_KEPT;
    const size_t end = next_start_code(stream, start);
    if (end < start + KEPT_BEFORE_NEXT_START_CODE + 1)
        throw std::runtime_error("the slice is too short to garble");
    std::mt19937 generator(seed);
    for (size_t i = start; i + KEPT_BEFORE_NEXT_START_CODE < end; ++i)
        stream[i] = static_cast<uint8_t>(1 + generator() % 255);
    return stream;
}
