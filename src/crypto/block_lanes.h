// Vector operations for hashing consecutive message blocks one per 128-bit lane: Lanes128 holds
// one block's words, Lanes256 the same words of two consecutive blocks. The message schedules of
// the hashers are written once over these traits. Included only by files built with
// processor-specific flags (crypto/flags.cmake); everything here has internal linkage, so each
// such file gets code built for its own instruction set and nothing else.
#ifndef ZORVANE_CRYPTO_BLOCK_LANES_H
#define ZORVANE_CRYPTO_BLOCK_LANES_H

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

// The vector helpers must melt into the compression loops, with the working variables in
// registers; left to itself the compiler keeps some of them out of line and the state in memory.
#define ZORVANE_CRYPTO_INLINE inline __attribute__((always_inline))

namespace crypto_lanes {
namespace {

// Byte masks for pshufb (the same in every 128-bit lane).
#define ZORVANE_LANES_BSWAP32_BYTES 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12
#define ZORVANE_LANES_BSWAP64_BYTES 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8
#define ZORVANE_LANES_PACKLOW_BYTES 0, 1, 2, 3, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1
#define ZORVANE_LANES_PACKHIGH_BYTES -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 8, 9, 10, 11

#if defined(__SSSE3__)
struct Lanes128 {
    using T = __m128i;
    static constexpr int kLanes = 1;
    ZORVANE_CRYPTO_INLINE static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
    ZORVANE_CRYPTO_INLINE static T Add64(T a, T b) { return _mm_add_epi64(a, b); }
    ZORVANE_CRYPTO_INLINE static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    ZORVANE_CRYPTO_INLINE static T Or(T a, T b) { return _mm_or_si128(a, b); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shr32(T x) { return _mm_srli_epi32(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shl32(T x) { return _mm_slli_epi32(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shr64(T x) { return _mm_srli_epi64(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shl64(T x) { return _mm_slli_epi64(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Rotr64(T x)
    {
#if defined(__AVX512VL__)
        return _mm_ror_epi64(x, n);
#else
        return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n));
#endif
    }
    // Bytes n..n+15 of the 32-byte value hi:lo, in each lane.
    template <int n> ZORVANE_CRYPTO_INLINE static T AlignrBytes(T hi, T lo) { return _mm_alignr_epi8(hi, lo, n); }
    // Whole-lane shifts by n bytes, zeros shifted in.
    template <int n> ZORVANE_CRYPTO_INLINE static T ShrBytes(T x) { return _mm_srli_si128(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T ShlBytes(T x) { return _mm_slli_si128(x, n); }
    template <int imm> ZORVANE_CRYPTO_INLINE static T Shuffle32(T x) { return _mm_shuffle_epi32(x, imm); }
    // 32-bit words 0 and 2 into words 0 and 1 (PackLow) or 2 and 3 (PackHigh), zeros elsewhere.
    ZORVANE_CRYPTO_INLINE static T PackLow(T x)
    {
        return _mm_shuffle_epi8(x, _mm_setr_epi8(ZORVANE_LANES_PACKLOW_BYTES));
    }
    ZORVANE_CRYPTO_INLINE static T PackHigh(T x)
    {
        return _mm_shuffle_epi8(x, _mm_setr_epi8(ZORVANE_LANES_PACKHIGH_BYTES));
    }
    // The 16 bytes at p in every lane.
    ZORVANE_CRYPTO_INLINE static T Broadcast(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    // To 16-byte aligned memory, one lane after the other.
    ZORVANE_CRYPTO_INLINE static void Store(void* p, T v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
    // Bytes 16i..16i+15 of the block at data as big-endian words of kWordBytes (4 or 8).
    template <int kWordBytes, size_t kBlockBytes>
    ZORVANE_CRYPTO_INLINE static T LoadWordsBE(const unsigned char* data, int i)
    {
        const T v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
        return kWordBytes == 4 ? _mm_shuffle_epi8(v, _mm_setr_epi8(ZORVANE_LANES_BSWAP32_BYTES))
                               : _mm_shuffle_epi8(v, _mm_setr_epi8(ZORVANE_LANES_BSWAP64_BYTES));
    }
};
#endif // __SSSE3__

#if defined(__AVX2__)
struct Lanes256 {
    using T = __m256i;
    static constexpr int kLanes = 2;
    ZORVANE_CRYPTO_INLINE static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
    ZORVANE_CRYPTO_INLINE static T Add64(T a, T b) { return _mm256_add_epi64(a, b); }
    ZORVANE_CRYPTO_INLINE static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    ZORVANE_CRYPTO_INLINE static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shr32(T x) { return _mm256_srli_epi32(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shl32(T x) { return _mm256_slli_epi32(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shr64(T x) { return _mm256_srli_epi64(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shl64(T x) { return _mm256_slli_epi64(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Rotr64(T x)
    {
#if defined(__AVX512VL__)
        return _mm256_ror_epi64(x, n);
#else
        return _mm256_or_si256(_mm256_srli_epi64(x, n), _mm256_slli_epi64(x, 64 - n));
#endif
    }
    template <int n> ZORVANE_CRYPTO_INLINE static T AlignrBytes(T hi, T lo) { return _mm256_alignr_epi8(hi, lo, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T ShrBytes(T x) { return _mm256_srli_si256(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T ShlBytes(T x) { return _mm256_slli_si256(x, n); }
    template <int imm> ZORVANE_CRYPTO_INLINE static T Shuffle32(T x) { return _mm256_shuffle_epi32(x, imm); }
    ZORVANE_CRYPTO_INLINE static T PackLow(T x)
    {
        return _mm256_shuffle_epi8(x, _mm256_setr_epi8(ZORVANE_LANES_PACKLOW_BYTES, ZORVANE_LANES_PACKLOW_BYTES));
    }
    ZORVANE_CRYPTO_INLINE static T PackHigh(T x)
    {
        return _mm256_shuffle_epi8(x, _mm256_setr_epi8(ZORVANE_LANES_PACKHIGH_BYTES, ZORVANE_LANES_PACKHIGH_BYTES));
    }
    ZORVANE_CRYPTO_INLINE static T Broadcast(const void* p)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(p)));
    }
    ZORVANE_CRYPTO_INLINE static void Store(void* p, T v) { _mm256_store_si256(static_cast<__m256i*>(p), v); }
    // Lane 0 from the block at data, lane 1 from the next one.
    template <int kWordBytes, size_t kBlockBytes>
    ZORVANE_CRYPTO_INLINE static T LoadWordsBE(const unsigned char* data, int i)
    {
        const T v = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + kBlockBytes + 16 * i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)));
        return kWordBytes == 4
                   ? _mm256_shuffle_epi8(v, _mm256_setr_epi8(ZORVANE_LANES_BSWAP32_BYTES, ZORVANE_LANES_BSWAP32_BYTES))
                   : _mm256_shuffle_epi8(v, _mm256_setr_epi8(ZORVANE_LANES_BSWAP64_BYTES, ZORVANE_LANES_BSWAP64_BYTES));
    }
};
#endif // __AVX2__

} // namespace
} // namespace crypto_lanes

#endif // ZORVANE_CRYPTO_BLOCK_LANES_H
