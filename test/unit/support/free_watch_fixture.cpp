#include "support/free_watch.h"

#include <cstdlib>
#include <new>

namespace {
thread_local const void* g_watched = nullptr;
thread_local size_t g_watched_len = 0;
thread_local std::vector<unsigned char>* g_seen = nullptr;
} // namespace

void freewatch::Watch(const void* p, size_t len, std::vector<unsigned char>& seen)
{
    g_watched = p;
    g_watched_len = len;
    g_seen = &seen;
}

// The plain forms of operator new and delete are replaced as a pair over malloc and free, so that
// they match under any allocator (a sanitizer's included).
void* operator new(size_t n)
{
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return std::malloc(n == 0 ? 1 : n);
}

void operator delete(void* p) noexcept
{
    if (p != nullptr && p == g_watched) {
        g_watched = nullptr; // the copy below may allocate and free in turn
        const auto* bytes = static_cast<const unsigned char*>(p);
        g_seen->assign(bytes, bytes + g_watched_len);
    }
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}
