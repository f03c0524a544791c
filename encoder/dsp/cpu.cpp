/*
 * Works out the feature mask that selects the kernels: the processor is probed, the result is cut
 * down to the level the environment names, and the outcome is kept. One table serves both
 * directions between names and masks.
 */
#include "encoder/dsp/cpu.h"

#include <array>
#include <cstdlib>

namespace {

struct NamedLevel {
    std::string_view name;
    CpuMask mask;
};

// From the lowest level to the highest.
constexpr std::array<NamedLevel, 4> named_levels{{
    {"plain", cpu_level_plain},
    {"sse2", cpu_level_sse2},
    {"avx", cpu_level_avx},
    {"avx2", cpu_level_avx2},
}};

}  // namespace

std::optional<CpuMask> cpu_level_named(std::string_view name)
{
    for (const NamedLevel& level : named_levels)
        if (level.name == name)
            return level.mask;
    return std::nullopt;
}

std::string_view cpu_level_name(CpuMask mask)
{
    std::string_view name = named_levels.front().name;
    // The last match wins, so the table's rising order matters; sse2 and avx2 bits without avx
    // give "sse2".
    for (const NamedLevel& level : named_levels)
        if ((mask & level.mask) == level.mask)
            name = level.name;
    return name;
}

CpuMask machine_cpu_mask()
{
    CpuMask mask = 0;
#if defined(__x86_64__) || defined(__i386__)
    // The AVX tests include the operating system's saving of the wide registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2"))
        mask |= cpu_sse2;
    if (__builtin_cpu_supports("avx"))
        mask |= cpu_avx;
    if (__builtin_cpu_supports("avx2"))
        mask |= cpu_avx2;
#endif
    return mask;
}

CpuMask lowered_cpu_mask(CpuMask machine, const char* requested)
{
    if (requested == nullptr)
        return machine;
    const std::optional<CpuMask> level = cpu_level_named(requested);
    // The AND can only clear bits. "plain" yields an engaged optional holding 0, so it is not
    // mistaken for an unknown name.
    return level ? machine & *level : machine;
}

CpuMask cpu_mask()
{
    static const CpuMask mask = lowered_cpu_mask(machine_cpu_mask(), std::getenv(cpu_level_variable));
    return mask;
}
