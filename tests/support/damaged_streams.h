// Streams damaged inside their slices, made from good streams: the headers,
// the start codes and the sequence end code stay, so that only a decoder that
// checks every slice sees the damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The slice start codes' positions in STREAM (00 00 01 01 to 00 00 01 AF), in
// order.
std::vector<size_t> slice_positions(const std::vector<uint8_t>& stream);

// STREAM with the data of its slice number SLICE (from 0; -1 for the last)
// after the slice header's first byte replaced by non-zero noise from SEED, up
// to two bytes before the next start code: no start code is made or lost.
std::vector<uint8_t> with_slice_garbled(std::vector<uint8_t> stream, int slice, unsigned seed = 7);
