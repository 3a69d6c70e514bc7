#include "crypto/x11/groestl.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"
#include "crypto/x11/aes_round.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GROESTL_HAVE_X86 1
#endif

namespace {

constexpr uint64_t Rotl64(uint64_t v, int s) { return s == 0 ? v : (v << s) | (v >> (64 - s)); }

constexpr GroestlTables MakeGroestlTables()
{
    constexpr uint8_t kMixColumn[8] = {0x02, 0x07, 0x05, 0x03, 0x05, 0x04, 0x03, 0x02};
    GroestlTables r{};
    for (int x = 0; x < 256; ++x) {
        uint64_t t0 = 0;
        for (int i = 0; i < 8; ++i) t0 |= uint64_t{aes::GfMul(aes::kSbox[x], kMixColumn[i])} << (8 * i);
        for (int k = 0; k < 8; ++k) r.t[k][x] = Rotl64(t0, 8 * k);
    }
    return r;
}

// ShiftBytes: row i of the new column j comes from column (j + sigma[i]) mod N.
constexpr int kShiftP512[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kShiftQ512[8] = {1, 3, 5, 7, 0, 2, 4, 6};
constexpr int kShiftP1024[8] = {0, 1, 2, 3, 4, 5, 6, 11};
constexpr int kShiftQ1024[8] = {1, 3, 5, 11, 0, 2, 4, 6};

template <int N, bool Q>
constexpr const int* Shifts()
{
    if constexpr (N == 8) return Q ? kShiftQ512 : kShiftP512;
    else return Q ? kShiftQ1024 : kShiftP1024;
}

} // namespace

// Built by the compiler: constant data in the image, nothing is computed at run time.
alignas(64) extern constexpr GroestlTables kGroestlTables = MakeGroestlTables();

namespace {

// One round r of P (Q = false) or Q over N column words: AddRoundConstant on a, then
// SubBytes, ShiftBytes and MixBytes through the tables into out.
template <int N, bool Q>
inline void GroestlRound(uint64_t* a, uint64_t* out, uint64_t r)
{
    const uint64_t (&t)[8][256] = kGroestlTables.t;
    constexpr const int* s = Shifts<N, Q>();
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
        const uint64_t c = (uint64_t(16 * j)) ^ r;
        a[j] ^= Q ? ~(c << 56) : c;
    }
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
        out[j] = t[0][a[(j + s[0]) % N] & 0xff] ^ t[1][(a[(j + s[1]) % N] >> 8) & 0xff] ^
                 t[2][(a[(j + s[2]) % N] >> 16) & 0xff] ^ t[3][(a[(j + s[3]) % N] >> 24) & 0xff] ^
                 t[4][(a[(j + s[4]) % N] >> 32) & 0xff] ^ t[5][(a[(j + s[5]) % N] >> 40) & 0xff] ^
                 t[6][(a[(j + s[6]) % N] >> 48) & 0xff] ^ t[7][a[(j + s[7]) % N] >> 56];
    }
}

// P or Q in place: 10 rounds for the 512-bit permutations (N = 8), 14 for the 1024-bit ones.
template <int N, bool Q>
inline void GroestlPermute(uint64_t* x)
{
    constexpr int kRounds = N == 8 ? 10 : 14;
    uint64_t b[N];
    for (int r = 0; r < kRounds; r += 2) {
        GroestlRound<N, Q>(x, b, r);
        GroestlRound<N, Q>(b, x, r + 1);
    }
}

// h := P(h xor m) xor Q(m) xor h.
template <int N>
void GroestlCompressPortable(uint64_t* h, const unsigned char* block)
{
    uint64_t g[N], q[N];
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
        q[j] = ReadLE64(block + 8 * j);
        g[j] = h[j] ^ q[j];
    }
    GroestlPermute<N, false>(g);
    GroestlPermute<N, true>(q);
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) h[j] ^= g[j] ^ q[j];
}

// The output transformation's permutation: x := P(x).
template <int N>
void GroestlPermutePPortable(uint64_t* x)
{
    GroestlPermute<N, false>(x);
}

#ifdef GROESTL_HAVE_X86
#define GROESTL_AESNI __attribute__((target("aes,ssse3")))
#define GROESTL_AESNI_INLINE inline __attribute__((target("aes,ssse3"), always_inline))

// The 1024-bit permutations with one 128-bit register per row (byte j of row i is column j):
// SubBytes is AESENCLAST with a zero key on input whose AES row shift has been undone in
// advance, and that undoing folds into the shuffle of ShiftBytes; MixBytes is byte-wise
// arithmetic across the eight rows.

// Eight registers of two columns each (the state words 2k and 2k+1) to eight rows, and
// back: a byte shuffle into 16-bit pairs, then an 8x8 transposition of those pairs, which
// is its own inverse.
GROESTL_AESNI_INLINE void Transpose16(__m128i* r)
{
    __m128i a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        b[4 * i] = _mm_unpacklo_epi32(a[4 * i], a[4 * i + 2]);
        b[4 * i + 1] = _mm_unpackhi_epi32(a[4 * i], a[4 * i + 2]);
        b[4 * i + 2] = _mm_unpacklo_epi32(a[4 * i + 1], a[4 * i + 3]);
        b[4 * i + 3] = _mm_unpackhi_epi32(a[4 * i + 1], a[4 * i + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        r[2 * k] = _mm_unpacklo_epi64(b[k], b[k + 4]);
        r[2 * k + 1] = _mm_unpackhi_epi64(b[k], b[k + 4]);
    }
}

GROESTL_AESNI_INLINE void ColumnsToRows(const uint64_t* cols, __m128i* rows)
{
    // Byte 8c + i (row i of the pair's column c) moves to 2i + c.
    const __m128i pair = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    for (int k = 0; k < 8; ++k) {
        rows[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cols + 2 * k)), pair);
    }
    Transpose16(rows);
}

GROESTL_AESNI_INLINE void RowsToColumns(__m128i* rows, uint64_t* cols)
{
    const __m128i unpair = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    Transpose16(rows);
    for (int k = 0; k < 8; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cols + 2 * k), _mm_shuffle_epi8(rows[k], unpair));
    }
}

// Shuffle of row i: ShiftBytes (byte j from column j + sigma[i]) followed by the inverse of
// the AES row shift that AESENCLAST applies, so that only the S-box remains.
struct RowShuffles {
    alignas(16) unsigned char idx[2][8][16];
};
constexpr RowShuffles MakeRowShuffles()
{
    RowShuffles t{};
    for (int q = 0; q < 2; ++q) {
        const int* sigma = q ? kShiftQ1024 : kShiftP1024;
        for (int i = 0; i < 8; ++i) {
            for (int b = 0; b < 16; ++b) {
                const int c = b / 4, r = b % 4;
                const int unshifted = 4 * ((c - r + 4) % 4) + r;
                t.idx[q][i][b] = static_cast<unsigned char>((unshifted + sigma[i]) % 16);
            }
        }
    }
    return t;
}
constexpr RowShuffles kRowShuffles = MakeRowShuffles();

GROESTL_AESNI_INLINE __m128i Double(__m128i v)
{
    const __m128i high = _mm_cmplt_epi8(v, _mm_setzero_si128());
    return _mm_xor_si128(_mm_add_epi8(v, v), _mm_and_si128(high, _mm_set1_epi8(0x1b)));
}

// MixBytes: row r := 2a(r) ^ 2a(r+1) ^ 3a(r+2) ^ 4a(r+3) ^ 5a(r+4) ^ 3a(r+5) ^ 5a(r+6) ^ 7a(r+7),
// gathered by the bits of the coefficients as ones ^ 2 * (twos ^ 2 * fours).
GROESTL_AESNI_INLINE void MixBytes(__m128i* a)
{
    __m128i out[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        auto at = [a, r](int off) { return a[(r + off) % 8]; };
        const __m128i shared = _mm_xor_si128(at(4), at(7));
        const __m128i fours = _mm_xor_si128(_mm_xor_si128(at(3), at(6)), shared);
        const __m128i twos = _mm_xor_si128(_mm_xor_si128(at(0), at(1)), _mm_xor_si128(at(2), _mm_xor_si128(at(5), at(7))));
        const __m128i ones = _mm_xor_si128(_mm_xor_si128(at(2), at(5)), _mm_xor_si128(at(6), shared));
        out[r] = _mm_xor_si128(ones, Double(_mm_xor_si128(twos, Double(fours))));
    }
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) a[r] = out[r];
}

template <bool Q>
GROESTL_AESNI_INLINE void PermuteRows(__m128i* a)
{
    const __m128i columns = _mm_setr_epi8(0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, char(0x80), char(0x90),
                                          char(0xa0), char(0xb0), char(0xc0), char(0xd0), char(0xe0), char(0xf0));
    const __m128i ones = _mm_set1_epi8(-1);
    for (int r = 0; r < 14; ++r) {
        // AddRoundConstant: P touches row 0 with 16j ^ r, Q flips every byte and row 7 also takes 16j ^ r.
        const __m128i c = _mm_xor_si128(columns, _mm_set1_epi8(static_cast<char>(r)));
        if constexpr (Q) {
#pragma GCC unroll 7
            for (int i = 0; i < 7; ++i) a[i] = _mm_xor_si128(a[i], ones);
            a[7] = _mm_xor_si128(a[7], _mm_xor_si128(c, ones));
        } else {
            a[0] = _mm_xor_si128(a[0], c);
        }
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
            const __m128i shuffled = _mm_shuffle_epi8(
                a[i], _mm_load_si128(reinterpret_cast<const __m128i*>(kRowShuffles.idx[Q ? 1 : 0][i])));
            a[i] = _mm_aesenclast_si128(shuffled, _mm_setzero_si128());
        }
        MixBytes(a);
    }
}

GROESTL_AESNI void CompressBigAesni(uint64_t* h, const unsigned char* block)
{
    uint64_t g[16], m[16];
    std::memcpy(m, block, sizeof(m));  // x86 is little-endian: the columns load as they stand
    for (int j = 0; j < 16; ++j) g[j] = h[j] ^ m[j];
    __m128i p[8], q[8];
    ColumnsToRows(g, p);
    ColumnsToRows(m, q);
    PermuteRows<false>(p);
    PermuteRows<true>(q);
    for (int i = 0; i < 8; ++i) p[i] = _mm_xor_si128(p[i], q[i]);
    RowsToColumns(p, g);
    for (int j = 0; j < 16; ++j) h[j] ^= g[j];
}

GROESTL_AESNI void PermutePBigAesni(uint64_t* x)
{
    __m128i p[8];
    ColumnsToRows(x, p);
    PermuteRows<false>(p);
    RowsToColumns(p, x);
}
#endif // GROESTL_HAVE_X86

#ifdef GROESTL_HAVE_X86
#define GROESTL_AVX2 __attribute__((target("avx2,aes")))
#define GROESTL_AVX2_INLINE inline __attribute__((target("avx2,aes"), always_inline))

// The same row form on 256-bit registers: register k holds row k in its low half and row
// k + 4 in its high half, so one permutation takes four registers and every MixBytes
// operation does the work of two. The AES instructions stay 128 bits wide and take each half
// in turn. P and Q of a compression run in one loop, which gives the processor two
// independent chains to overlap.

// Per register k and round r: the ShiftBytes shuffles of rows k and k + 4, and the constant
// AddRoundConstant puts on them (Q's complement of every byte included).
struct PairTables {
    alignas(32) unsigned char shuffle[2][4][32];
    alignas(32) unsigned char constant[2][14][32];
};
constexpr PairTables MakePairTables()
{
    PairTables t{};
    for (int q = 0; q < 2; ++q) {
        for (int k = 0; k < 4; ++k) {
            for (int b = 0; b < 16; ++b) {
                t.shuffle[q][k][b] = kRowShuffles.idx[q][k][b];
                t.shuffle[q][k][16 + b] = kRowShuffles.idx[q][k + 4][b];
            }
        }
        for (int r = 0; r < 14; ++r) {
            for (int j = 0; j < 16; ++j) {
                const auto c = static_cast<unsigned char>(16 * j ^ r);
                // P: row 0, the low half of register 0. Q: every byte is complemented (the
                // other registers take all-ones in the round), and row 7, the high half of
                // register 3, takes the constant as well.
                t.constant[q][r][j] = q ? 0xff : c;
                t.constant[q][r][16 + j] = q ? static_cast<unsigned char>(c ^ 0xff) : 0;
            }
        }
    }
    return t;
}
constexpr PairTables kPairTables = MakePairTables();

GROESTL_AVX2_INLINE __m256i Double(__m256i v)
{
    const __m256i high = _mm256_cmpgt_epi8(_mm256_setzero_si256(), v);
    return _mm256_xor_si256(_mm256_add_epi8(v, v), _mm256_and_si256(high, _mm256_set1_epi8(0x1b)));
}

// MixBytes on row pairs. With A_i = (row i, row i + 4), rows taken mod 8, A_i is register i
// for i < 4 and register i - 4 with its halves swapped otherwise, and output register r is
// the output rows (r, r + 4) = sum of c_k A_{r+k}. The coefficients split by their bits as
// in the 128-bit form; with t_i = A_i ^ A_{i+1} the fours are t_{r+3} ^ t_{r+6}, the ones
// A_{r+2} ^ t_{r+4} ^ t_{r+6} and the twos t_r ^ A_{r+2} ^ A_{r+5} ^ A_{r+7}.
GROESTL_AVX2_INLINE void MixBytesPairs(__m256i* y)
{
    __m256i a[8], t[8];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        a[i] = y[i];
        a[i + 4] = _mm256_permute4x64_epi64(y[i], 0x4e);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) t[i] = _mm256_xor_si256(a[i], a[(i + 1) % 8]);
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
        const __m256i fours = _mm256_xor_si256(t[r + 3], t[(r + 6) % 8]);
        const __m256i ones = _mm256_xor_si256(a[r + 2], _mm256_xor_si256(t[r + 4], t[(r + 6) % 8]));
        const __m256i twos = _mm256_xor_si256(_mm256_xor_si256(t[r], a[r + 2]), _mm256_xor_si256(a[(r + 5) % 8], a[(r + 7) % 8]));
        y[r] = _mm256_xor_si256(ones, Double(_mm256_xor_si256(twos, Double(fours))));
    }
}

template <bool Q>
GROESTL_AVX2_INLINE void RoundPairs(__m256i* y, int r)
{
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairTables.constant[Q][r]));
    if constexpr (Q) {
        const __m256i ones = _mm256_set1_epi8(-1);
        y[0] = _mm256_xor_si256(y[0], ones);
        y[1] = _mm256_xor_si256(y[1], ones);
        y[2] = _mm256_xor_si256(y[2], ones);
        y[3] = _mm256_xor_si256(y[3], c);
    } else {
        y[0] = _mm256_xor_si256(y[0], c);
    }
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const __m256i s = _mm256_shuffle_epi8(y[k], _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairTables.shuffle[Q][k])));
        const __m128i lo = _mm_aesenclast_si128(_mm256_castsi256_si128(s), _mm_setzero_si128());
        const __m128i hi = _mm_aesenclast_si128(_mm256_extracti128_si256(s, 1), _mm_setzero_si128());
        y[k] = _mm256_set_m128i(hi, lo);
    }
    MixBytesPairs(y);
}

GROESTL_AVX2_INLINE void ColumnsToPairs(const uint64_t* cols, __m256i* y)
{
    __m128i rows[8];
    ColumnsToRows(cols, rows);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) y[k] = _mm256_set_m128i(rows[k + 4], rows[k]);
}

GROESTL_AVX2_INLINE void PairsToColumns(const __m256i* y, uint64_t* cols)
{
    __m128i rows[8];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        rows[k] = _mm256_castsi256_si128(y[k]);
        rows[k + 4] = _mm256_extracti128_si256(y[k], 1);
    }
    RowsToColumns(rows, cols);
}

GROESTL_AVX2 void CompressBigAvx2(uint64_t* h, const unsigned char* block)
{
    uint64_t g[16], m[16];
    std::memcpy(m, block, sizeof(m));  // x86 is little-endian: the columns load as they stand
    for (int j = 0; j < 16; ++j) g[j] = h[j] ^ m[j];
    __m256i p[4], q[4];
    ColumnsToPairs(g, p);
    ColumnsToPairs(m, q);
    for (int r = 0; r < 14; ++r) {
        RoundPairs<false>(p, r);
        RoundPairs<true>(q, r);
    }
    for (int k = 0; k < 4; ++k) p[k] = _mm256_xor_si256(p[k], q[k]);
    PairsToColumns(p, g);
    for (int j = 0; j < 16; ++j) h[j] ^= g[j];
}

GROESTL_AVX2 void PermutePBigAvx2(uint64_t* x)
{
    __m256i p[4];
    ColumnsToPairs(x, p);
    for (int r = 0; r < 14; ++r) RoundPairs<false>(p, r);
    PairsToColumns(p, x);
}
#endif // GROESTL_HAVE_X86

// The 1024-bit compression and output permutation in one implementation, chosen once on
// first use from what the processor offers; the 512-bit family has only the portable form.
struct BigCore {
    void (*compress)(uint64_t* h, const unsigned char* block);
    void (*permute_p)(uint64_t* x);
};
constexpr BigCore kPortableBigCore = {GroestlCompressPortable<16>, GroestlPermutePPortable<16>};
#ifdef GROESTL_HAVE_X86
constexpr BigCore kAesniBigCore = {CompressBigAesni, PermutePBigAesni};
constexpr BigCore kAvx2BigCore = {CompressBigAvx2, PermutePBigAvx2};
#endif

const BigCore& FastestBigCore()
{
#ifdef GROESTL_HAVE_X86
    static const BigCore& fastest = !GetCpuFeatures().aes ? kPortableBigCore
                                    : GetCpuFeatures().avx2 ? kAvx2BigCore
                                    : GetCpuFeatures().ssse3 ? kAesniBigCore
                                                             : kPortableBigCore;
    return fastest;
#else
    return kPortableBigCore;
#endif
}

std::atomic<bool> g_portable_only{false};
std::atomic<bool> g_narrow_only{false};

const BigCore& ActiveBigCore()
{
    if (g_portable_only.load(std::memory_order_relaxed)) return kPortableBigCore;
    const BigCore& fastest = FastestBigCore();
#ifdef GROESTL_HAVE_X86
    if (&fastest == &kAvx2BigCore && g_narrow_only.load(std::memory_order_relaxed)) return kAesniBigCore;
#endif
    return fastest;
}

template <int N>
inline void GroestlCompress(uint64_t* h, const unsigned char* block)
{
    if constexpr (N == 16) return ActiveBigCore().compress(h, block);
    GroestlCompressPortable<N>(h, block);
}

template <int N>
inline void GroestlPermuteP(uint64_t* x)
{
    if constexpr (N == 16) return ActiveBigCore().permute_p(x);
    GroestlPermutePPortable<N>(x);
}

template <int N, typename Ctx>
void GroestlInit(Ctx* ctx, unsigned digest_bits)
{
    std::memset(ctx->state, 0, sizeof(ctx->state));
    // The digest size in bits, big-endian, in the last two bytes of the chaining value.
    ctx->state[N - 1] = uint64_t{__builtin_bswap16(static_cast<uint16_t>(digest_bits))} << 48;
    ctx->ptr = 0;
    ctx->blockCount = 0;
}

template <int N, typename Ctx>
void GroestlAbsorb(Ctx* ctx, const unsigned char* data, size_t len)
{
    constexpr size_t kBlock = 8 * N;
    size_t ptr = ctx->ptr;
    if (len < kBlock - ptr) {
        std::memcpy(ctx->buf + ptr, data, len);
        ctx->ptr = ptr + len;
        return;
    }
    uint64_t h[N];
    std::memcpy(h, ctx->state, sizeof(h));
    uint64_t blocks = ctx->blockCount;
    while (len > 0) {
        if (ptr == 0 && len >= kBlock) {
            // Whole blocks straight from the input, without a copy through buf.
            GroestlCompress<N>(h, data);
            ++blocks;
            data += kBlock;
            len -= kBlock;
            continue;
        }
        const size_t take = len < kBlock - ptr ? len : kBlock - ptr;
        std::memcpy(ctx->buf + ptr, data, take);
        ptr += take;
        data += take;
        len -= take;
        if (ptr == kBlock) {
            GroestlCompress<N>(h, ctx->buf);
            ++blocks;
            ptr = 0;
        }
    }
    std::memcpy(ctx->state, h, sizeof(h));
    ctx->blockCount = blocks;
    ctx->ptr = ptr;
}

template <int N, typename Ctx>
void GroestlFinal(Ctx* ctx, unsigned ub, unsigned n, void* dst, size_t digest_bytes)
{
    constexpr size_t kBlock = 8 * N;
    unsigned char pad[kBlock + 8];
    const unsigned z = 0x80u >> n;
    pad[0] = static_cast<unsigned char>((ub & (0u - z)) | z);
    size_t pad_len;
    uint64_t count;
    if (ctx->ptr < kBlock - 8) {
        pad_len = kBlock - ctx->ptr;
        count = ctx->blockCount + 1;
    } else {
        // The count does not fit beside the data: the padding spills into one more block.
        pad_len = 2 * kBlock - ctx->ptr;
        count = ctx->blockCount + 2;
    }
    std::memset(pad + 1, 0, pad_len - 9);
    WriteBE64(pad + pad_len - 8, count);
    GroestlAbsorb<N>(ctx, pad, pad_len);

    // Output transformation: P(h) xor h, truncated to its last digest_bytes bytes.
    uint64_t x[N];
    std::memcpy(x, ctx->state, sizeof(x));
    GroestlPermuteP<N>(x);
    unsigned char out[kBlock];
    for (int j = 0; j < N; ++j) WriteLE64(out + 8 * j, x[j] ^ ctx->state[j]);
    std::memcpy(dst, out + kBlock - digest_bytes, digest_bytes);
    GroestlInit<N>(ctx, static_cast<unsigned>(8 * digest_bytes));
}

void GroestlSmallAbsorb(GroestlSmallContext* ctx, const void* data, size_t len)
{
    GroestlAbsorb<8>(ctx, static_cast<const unsigned char*>(data), len);
}

void GroestlBigAbsorb(GroestlBigContext* ctx, const void* data, size_t len)
{
    GroestlAbsorb<16>(ctx, static_cast<const unsigned char*>(data), len);
}

void GroestlSmallFinal(GroestlSmallContext* ctx, unsigned ub, unsigned n, void* dst, size_t digest_bytes)
{
    GroestlFinal<8>(ctx, ub, n, dst, digest_bytes);
}

void GroestlBigFinal(GroestlBigContext* ctx, unsigned ub, unsigned n, void* dst, size_t digest_bytes)
{
    GroestlFinal<16>(ctx, ub, n, dst, digest_bytes);
}

} // namespace

void Groestl224Init(GroestlSmallContext* ctx) { GroestlInit<8>(ctx, 224); }
void Groestl224Update(GroestlSmallContext* ctx, const void* data, size_t len) { GroestlSmallAbsorb(ctx, data, len); }
void Groestl224Close(GroestlSmallContext* ctx, void* dst) { GroestlSmallFinal(ctx, 0, 0, dst, 28); }
void Groestl224AddBitsAndClose(GroestlSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    GroestlSmallFinal(ctx, ub, n, dst, 28);
}

void Groestl256Init(GroestlSmallContext* ctx) { GroestlInit<8>(ctx, 256); }
void Groestl256Update(GroestlSmallContext* ctx, const void* data, size_t len) { GroestlSmallAbsorb(ctx, data, len); }
void Groestl256Close(GroestlSmallContext* ctx, void* dst) { GroestlSmallFinal(ctx, 0, 0, dst, 32); }
void Groestl256AddBitsAndClose(GroestlSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    GroestlSmallFinal(ctx, ub, n, dst, 32);
}

void Groestl384Init(GroestlBigContext* ctx) { GroestlInit<16>(ctx, 384); }
void Groestl384Update(GroestlBigContext* ctx, const void* data, size_t len) { GroestlBigAbsorb(ctx, data, len); }
void Groestl384Close(GroestlBigContext* ctx, void* dst) { GroestlBigFinal(ctx, 0, 0, dst, 48); }
void Groestl384AddBitsAndClose(GroestlBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    GroestlBigFinal(ctx, ub, n, dst, 48);
}

void Groestl512Init(GroestlBigContext* ctx) { GroestlInit<16>(ctx, 512); }
void Groestl512Update(GroestlBigContext* ctx, const void* data, size_t len) { GroestlBigAbsorb(ctx, data, len); }
void Groestl512Close(GroestlBigContext* ctx, void* dst) { GroestlBigFinal(ctx, 0, 0, dst, 64); }
void Groestl512AddBitsAndClose(GroestlBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    GroestlBigFinal(ctx, ub, n, dst, 64);
}

namespace groestl_detail {

bool HasAccelerated() { return &FastestBigCore() != &kPortableBigCore; }

void SetPortableOnly(bool portable_only) { g_portable_only.store(portable_only, std::memory_order_relaxed); }

bool HasNarrow()
{
#ifdef GROESTL_HAVE_X86
    return &FastestBigCore() == &kAvx2BigCore;
#else
    return false;
#endif
}

void SetNarrowOnly(bool narrow_only) { g_narrow_only.store(narrow_only, std::memory_order_relaxed); }

} // namespace groestl_detail
