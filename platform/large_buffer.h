// Memory for the program's large working buffers: decoded pictures, the
// encoder's frame stores and coefficient blocks. Each buffer of at least
// LARGE_BUFFER_MIN_BYTES gets a mapping of its own, aligned to and rounded up
// to the 2 MiB of an x86-64 huge page, that the kernel is asked to back with
// transparent huge pages. Touching a fresh 4 KiB page costs a page fault
// (about 13 us on a virtual machine); a 1.2 MB picture buffer is about 300 of
// them, more than coding the picture takes. One huge page replaces 512 of
// them. Where the kernel gives no huge pages the mapping still works with
// small ones. Smaller buffers come from the ordinary heap, and so does every
// buffer in an AddressSanitizer build, whose checks cover only heap memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

// Below this a buffer would waste most of a huge page.
inline constexpr std::size_t LARGE_BUFFER_MIN_BYTES = 256 * 1024;

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool LARGE_BUFFERS_MAPPED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool LARGE_BUFFERS_MAPPED = false;
#else
inline constexpr bool LARGE_BUFFERS_MAPPED = true;
#endif
#else
inline constexpr bool LARGE_BUFFERS_MAPPED = true;
#endif

// Memory for BYTES bytes, suitably aligned for any type; throws std::bad_alloc.
void* AllocateLargeBuffer(std::size_t bytes);
// Gives back memory AllocateLargeBuffer gave for the same BYTES.
void FreeLargeBuffer(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct LargeBufferAllocator {
    using value_type = T;

    LargeBufferAllocator() = default;
    template <typename U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeBuffer(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeLargeBuffer(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using LargeVector = std::vector<T, LargeBufferAllocator<T>>;

// The same elements, whichever allocator holds them.
template <typename T>
bool operator==(const LargeVector<T>& a, const std::vector<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
