// The processor features the fast kernels use, as one mask. This is the only
// place that asks the processor; every kernel family takes its variant from
// cpu_mask() (see dispatch.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

using CpuMask = uint32_t;

enum CpuFeature : CpuMask {
    cpu_sse2 = 1u << 0,
    cpu_avx = 1u << 1,
    cpu_avx2 = 1u << 2,
};

// The levels a variant can need and INSIGNIO_CPU can name, each with every
// feature of the levels below it.
inline constexpr CpuMask cpu_level_plain = 0;
inline constexpr CpuMask cpu_level_sse2 = cpu_sse2;
inline constexpr CpuMask cpu_level_avx = cpu_level_sse2 | cpu_avx;
inline constexpr CpuMask cpu_level_avx2 = cpu_level_avx | cpu_avx2;

// The environment variable that lowers the level, so that the slower
// variants and the plain references run on a machine that has more:
// INSIGNIO_CPU=plain|sse2|avx|avx2. It never raises the level above what the
// machine has; any other value, like none, leaves the machine's level.
inline constexpr const char* cpu_level_variable = "INSIGNIO_CPU";

// The mask of a level's name; nothing for a name that is not a level.
std::optional<CpuMask> cpu_level_named(std::string_view name);

// The name of the highest level MASK holds in full.
std::string_view cpu_level_name(CpuMask mask);

// What the processor and its operating system offer (nothing off x86).
CpuMask machine_cpu_mask();

// MACHINE lowered to the level REQUESTED names; MACHINE itself when
// REQUESTED is null or names no level.
CpuMask lowered_cpu_mask(CpuMask machine, const char* requested);

// The mask the kernels are chosen by: the machine's, lowered by
// INSIGNIO_CPU; worked out once.
CpuMask cpu_mask();
