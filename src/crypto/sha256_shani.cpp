// SHA-256 with the x86 SHA extensions: sha256rnds2 runs two rounds, sha256msg1/sha256msg2 extend
// the message schedule four words at a time. Built with -msse4.1 -msha (crypto/flags.cmake);
// called only when the processor has SHA, SSSE3 and SSE4.1.
#include "crypto/sha256_backends.h"

#ifdef ZORVANE_SHA256_X86
#if !defined(__SHA__) || !defined(__SSE4_1__)
#error "sha256_shani.cpp must be built with -msse4.1 -msha (crypto/flags.cmake)"
#endif

#include <immintrin.h>

#include <utility>

namespace sha256_backend {
namespace {

// The rounds work on the state as two registers, ABEF and CDGH (A in the top 32 bits).
struct ShaState {
    __m128i abef;
    __m128i cdgh;
};

inline __m128i LoadK4(int g) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kK + 4 * g)); }

// Four rounds with the message words plus constants in wk (word 4g first, in the low lane).
inline void FourRounds(ShaState& st, __m128i wk)
{
    st.cdgh = _mm_sha256rnds2_epu32(st.cdgh, st.abef, wk);
    // After two rounds the old ABEF is the new CDGH; the roles of the two registers swap.
    st.abef = _mm_sha256rnds2_epu32(st.abef, st.cdgh, _mm_shuffle_epi32(wk, 0x0E));
}

// Rounds 4g..4g+3. m[g & 3] holds W[4g..4g+3]. Alongside, words 4(g+1).. are completed (msg2,
// for g = 3..14) and the sigma0 part of words 4(g+3).. is started (msg1, for g = 1..12).
template <int g>
inline void Step(ShaState& st, __m128i* m)
{
    const __m128i cur = m[g & 3];
    FourRounds(st, _mm_add_epi32(cur, LoadK4(g)));
    if constexpr (g >= 3 && g <= 14) {
        __m128i& next = m[(g + 1) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(cur, m[(g + 3) & 3], 4));  // + W[t-7..t-4]
        next = _mm_sha256msg2_epu32(next, cur);
    }
    if constexpr (g >= 1 && g <= 12) {
        m[(g + 3) & 3] = _mm_sha256msg1_epu32(m[(g + 3) & 3], cur);
    }
}

template <int... g>
inline void AllSteps(ShaState& st, __m128i* m, std::integer_sequence<int, g...>)
{
    (Step<g>(st, m), ...);
}

} // namespace

void TransformShaNi(uint32_t* state, const unsigned char* data, size_t blocks)
{
    const __m128i bswap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    // state[0..3] = A B C D and state[4..7] = E F G H (low lane first) into ABEF and CDGH.
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    ShaState st{_mm_alignr_epi8(cdab, efgh, 8), _mm_blend_epi16(efgh, cdab, 0xF0)};

    for (; blocks > 0; --blocks, data += 64) {
        const ShaState saved = st;
        __m128i m[4];
        for (int i = 0; i < 4; ++i) {
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), bswap);
        }
        AllSteps(st, m, std::make_integer_sequence<int, 16>{});
        st.abef = _mm_add_epi32(st.abef, saved.abef);
        st.cdgh = _mm_add_epi32(st.cdgh, saved.cdgh);
    }

    const __m128i feba = _mm_shuffle_epi32(st.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(st.cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace sha256_backend

#endif // ZORVANE_SHA256_X86
