#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

// The size of a transparent huge page on x86-64 (and of a PMD-mapped page on
// arm64 with 4 KiB pages).
constexpr std::size_t HUGE_PAGE_BYTES = 2 * 1024 * 1024;

std::size_t MappedBytes(std::size_t bytes)
{
    return (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
}

bool IsLarge(std::size_t bytes)
{
    return LARGE_BUFFERS_MAPPED && bytes >= LARGE_BUFFER_MIN_BYTES;
}

}  // namespace

void* AllocateLargeBuffer(std::size_t bytes)
{
    if (!IsLarge(bytes))
        return ::operator new(bytes);
    if (bytes > SIZE_MAX - 2 * HUGE_PAGE_BYTES)
        throw std::bad_alloc();
    // Reserve one huge page more than needed, then cut the mapping down to an
    // aligned start, so that every huge page of the buffer can be a whole one.
    const std::size_t mapped = MappedBytes(bytes);
    const std::size_t reserved = mapped + HUGE_PAGE_BYTES;
    void* reservation = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reservation == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(reservation);
    const std::uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) & ~(std::uintptr_t{HUGE_PAGE_BYTES} - 1);
    const std::size_t before = aligned - start;
    if (before != 0)
        ::munmap(reservation, before);
    const std::size_t after = reserved - before - mapped;
    if (after != 0)
        ::munmap(reinterpret_cast<void*>(aligned + mapped), after);
    // Only advice: a kernel without transparent huge pages refuses it, and the
    // buffer works with small pages.
    ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeLargeBuffer(void* memory, std::size_t bytes) noexcept
{
    if (!memory)
        return;
    if (!IsLarge(bytes)) {
        ::operator delete(memory);
        return;
    }
    ::munmap(memory, MappedBytes(bytes));
}
