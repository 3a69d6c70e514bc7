// SHA-1 with the x86 SHA extensions: sha1rnds4 runs four rounds, sha1nexte turns the a of four
// rounds back into the next e and adds the message words, sha1msg1/sha1msg2 extend the schedule
// four words at a time. Built with -msse4.1 -msha (crypto/flags.cmake); called only when the
// processor has SHA, SSSE3 and SSE4.1.
#include "crypto/sha1_backends.h"

#ifdef ZORVANE_SHA1_X86
#if !defined(__SHA__) || !defined(__SSE4_1__)
#error "sha1_shani.cpp must be built with -msse4.1 -msha (crypto/flags.cmake)"
#endif

#include <immintrin.h>

#include <utility>

namespace sha1_backend {
namespace {

// The instructions keep a in the top 32 bits of abcd, and e and the first message word of a group
// in the top 32 bits of theirs.
//
// Rounds 4g..4g+3. m[g & 3] holds W[4g..4g+3]; prev holds abcd as it was four rounds back (before
// the first group: e). Alongside, words 4(g+1).. are completed (msg2), words 4(g+2).. get their
// W[t-8] term and words 4(g+3).. are started (msg1).
template <int g>
inline void Step(__m128i& abcd, __m128i& prev, __m128i* m)
{
    const __m128i cur = m[g & 3];
    __m128i e;
    if constexpr (g == 0) {
        e = _mm_add_epi32(prev, cur);
    } else {
        e = _mm_sha1nexte_epu32(prev, cur);
    }
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, g / 5);
    if constexpr (g >= 3 && g <= 18) m[(g + 1) & 3] = _mm_sha1msg2_epu32(m[(g + 1) & 3], cur);
    if constexpr (g >= 2 && g <= 17) m[(g + 2) & 3] = _mm_xor_si128(m[(g + 2) & 3], cur);
    if constexpr (g >= 1 && g <= 16) m[(g + 3) & 3] = _mm_sha1msg1_epu32(m[(g + 3) & 3], cur);
}

template <int... g>
inline void AllSteps(__m128i& abcd, __m128i& prev, __m128i* m, std::integer_sequence<int, g...>)
{
    (Step<g>(abcd, prev, m), ...);
}

} // namespace

void TransformShaNi(uint32_t* state, const unsigned char* data, size_t blocks)
{
    // Big-endian words with the first one on top: the 16 bytes reversed.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i saved_abcd = abcd, saved_e = e;
        __m128i m[4];
        for (int i = 0; i < 4; ++i) {
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), reverse);
        }
        __m128i prev = e;
        AllSteps(abcd, prev, m, std::make_integer_sequence<int, 20>{});
        e = _mm_sha1nexte_epu32(prev, saved_e);
        abcd = _mm_add_epi32(abcd, saved_abcd);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

} // namespace sha1_backend

#endif // ZORVANE_SHA1_X86
