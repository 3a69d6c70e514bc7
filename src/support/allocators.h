// Standard-container allocators that wipe every block before it is freed.
//
// SecureAllocator additionally pins its blocks in memory while they live (for passphrases, key
// material and other variable-size secrets); ZeroAfterFreeAllocator only wipes (for the many
// short-lived serialization buffers, where a system call per block would cost too much).
// Containers hand their whole capacity to deallocate, so the wipe covers every byte a block held.
#ifndef ZORVANE_SUPPORT_ALLOCATORS_H
#define ZORVANE_SUPPORT_ALLOCATORS_H

#include "support/cleanse.h"
#include "support/pagelocker.h"

#include <cstddef>
#include <new>
#include <string>

// Where SecureAllocator counts its pages: the process-wide manager. Tests substitute a source of
// their own (a type with a static Get() returning a CLockedPageManager&).
struct ProcessLockedPages {
    static CLockedPageManager& Get() { return CLockedPageManager::Instance(); }
};

namespace allocators_detail {
template <typename T>
T* AllocateBlock(size_t n)
{
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(n * sizeof(T)));
}
} // namespace allocators_detail

// Allocates with the global allocation function, then pins the block; a failed pin is not
// reported. Deallocation wipes the whole block while it is still pinned, releases it, then frees
// it. Allocation failure is std::bad_alloc.
template <typename T, typename Pages = ProcessLockedPages>
struct SecureAllocator {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = SecureAllocator<U, Pages>;
    };

    SecureAllocator() noexcept = default;
    template <typename U>
    SecureAllocator(const SecureAllocator<U, Pages>&) noexcept {}

    T* allocate(size_t n)
    {
        T* p = allocators_detail::AllocateBlock<T>(n);
        Pages::Get().LockRange(p, n * sizeof(T));
        return p;
    }

    void deallocate(T* p, size_t n) noexcept
    {
        if (p != nullptr) {
            CleanseMemory(p, n * sizeof(T));
            Pages::Get().UnlockRange(p, n * sizeof(T));
        }
        ::operator delete(p);
    }

    template <typename U>
    bool operator==(const SecureAllocator<U, Pages>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const SecureAllocator<U, Pages>&) const noexcept { return false; }
};

// The plain global allocation; deallocation wipes the whole block before freeing it.
template <typename T>
struct ZeroAfterFreeAllocator {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = ZeroAfterFreeAllocator<U>;
    };

    ZeroAfterFreeAllocator() noexcept = default;
    template <typename U>
    ZeroAfterFreeAllocator(const ZeroAfterFreeAllocator<U>&) noexcept {}

    T* allocate(size_t n) { return allocators_detail::AllocateBlock<T>(n); }

    void deallocate(T* p, size_t n) noexcept
    {
        if (p != nullptr) CleanseMemory(p, n * sizeof(T));
        ::operator delete(p);
    }

    template <typename U>
    bool operator==(const ZeroAfterFreeAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const ZeroAfterFreeAllocator<U>&) const noexcept { return false; }
};

// A string whose storage is pinned and wiped: passphrases and other secret texts.
using SecureString = std::basic_string<char, std::char_traits<char>, SecureAllocator<char>>;

#endif // ZORVANE_SUPPORT_ALLOCATORS_H
