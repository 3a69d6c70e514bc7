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

// The default operator new of libstdc++ takes its blocks from malloc, so free is the matching
// release.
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
