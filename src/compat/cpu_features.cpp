#include "compat/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

CpuFeatures Detect()
{
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
    f.ssse3 = (c >> 9) & 1;
    f.sse41 = (c >> 19) & 1;
    f.aes = (c >> 25) & 1;
    const bool osxsave = (c >> 27) & 1;
    const bool avx = (c >> 28) & 1;
    bool ymm_enabled = false, zmm_enabled = false;
    if (osxsave && avx) {
        // The OS must save the YMM state for AVX registers to survive context switches, and the
        // opmask and upper ZMM state for AVX-512.
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        ymm_enabled = (lo & 6) == 6;
        zmm_enabled = (lo & 0xe6) == 0xe6;
    }
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        f.avx2 = ymm_enabled && ((b >> 5) & 1);
        f.bmi1 = (b >> 3) & 1;
        f.bmi2 = (b >> 8) & 1;
        f.avx512vl = zmm_enabled && ((b >> 16) & 1) && ((b >> 31) & 1);
        f.sha = (b >> 29) & 1;
    }
#endif
    return f;
}

} // namespace

const CpuFeatures& GetCpuFeatures()
{
    static const CpuFeatures features = Detect();
    return features;
}
