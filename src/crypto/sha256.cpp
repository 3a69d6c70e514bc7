/*
 * Computes SHA-256 for streamed messages and double SHA-256 for batches of 64-byte inputs, on a
 * compression backend picked from a preference table. Streamed bytes collect in a 64-byte buffer
 * and reach the backend as whole blocks; finalizing feeds padding and the bit length through the
 * same path, then writes the state out big-endian. Batches go through the widest multi-input
 * routine first, then a narrower one, then one input at a time. The backends share one state
 * layout of eight 32-bit words, so callers need not know which one runs.
 */
#include "crypto/sha256.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"
#include "crypto/block_buffer.h"
#include "crypto/implementation_choice.h"
#include "crypto/sha256_backends.h"

#include <cstring>
#include <iterator>

namespace sha256_backend {
namespace {

// n must stay within 1..31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
// Takes the bit of y where x has a 1 and the bit of z where it has a 0, without needing ~x. With x
// = 1100, y = 1010, z = 0110 the result is 1010.
inline uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// Each result bit is the value held by at least two of the inputs: 1100, 1010 and 0110 give 1110.
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }
inline uint32_t Sigma0(uint32_t x) { return Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22); }
inline uint32_t Sigma1(uint32_t x) { return Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25); }
// The lower-case pair serves the message schedule and ends in a plain shift, not a third rotation.
// The names differ from Sigma0 and Sigma1 only by case, so a mix-up still compiles and gives wrong
// digests.
inline uint32_t sigma0(uint32_t x) { return Rotr(x, 7) ^ Rotr(x, 18) ^ (x >> 3); }
inline uint32_t sigma1(uint32_t x) { return Rotr(x, 17) ^ Rotr(x, 19) ^ (x >> 10); }

// One round; the caller rotates the roles of the working variables instead of moving them.
// kw is the round constant plus the message word.
inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                  uint32_t& h, uint32_t kw)
{
    const uint32_t t1 = h + Sigma1(e) + Ch(e, f, g) + kw;
    const uint32_t t2 = Sigma0(a) + Maj(a, b, c);
    // d now holds the next round's e, and h below becomes the next round's a. The other six
    // variables keep their values and only change roles, which is why the next call passes the
    // same names shifted by one place.
    d += t1;
    h = t1 + t2;
}

} // namespace

// Runs the 64 rounds unrolled, with the schedule held in 16 variables that are overwritten in
// place instead of a 64-word array. With blocks equal to 0 neither the state nor chunk is touched.
void TransformPortable(uint32_t* s, const unsigned char* chunk, size_t blocks)
{
    for (; blocks > 0; --blocks, chunk += 64) {
        uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
        uint32_t w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15;

        // The assignment inside the argument keeps the loaded word for the schedule, which needs
        // it again from round 16 on.
        Round(a, b, c, d, e, f, g, h, 0x428a2f98 + (w0 = ReadBE32(chunk + 0)));
        Round(h, a, b, c, d, e, f, g, 0x71374491 + (w1 = ReadBE32(chunk + 4)));
        Round(g, h, a, b, c, d, e, f, 0xb5c0fbcf + (w2 = ReadBE32(chunk + 8)));
        Round(f, g, h, a, b, c, d, e, 0xe9b5dba5 + (w3 = ReadBE32(chunk + 12)));
        Round(e, f, g, h, a, b, c, d, 0x3956c25b + (w4 = ReadBE32(chunk + 16)));
        Round(d, e, f, g, h, a, b, c, 0x59f111f1 + (w5 = ReadBE32(chunk + 20)));
        Round(c, d, e, f, g, h, a, b, 0x923f82a4 + (w6 = ReadBE32(chunk + 24)));
        Round(b, c, d, e, f, g, h, a, 0xab1c5ed5 + (w7 = ReadBE32(chunk + 28)));
        // After eight rounds the roles are back where they started, so this call has the same
        // variable order as round 0.
        Round(a, b, c, d, e, f, g, h, 0xd807aa98 + (w8 = ReadBE32(chunk + 32)));
        Round(h, a, b, c, d, e, f, g, 0x12835b01 + (w9 = ReadBE32(chunk + 36)));
        Round(g, h, a, b, c, d, e, f, 0x243185be + (w10 = ReadBE32(chunk + 40)));
        Round(f, g, h, a, b, c, d, e, 0x550c7dc3 + (w11 = ReadBE32(chunk + 44)));
        Round(e, f, g, h, a, b, c, d, 0x72be5d74 + (w12 = ReadBE32(chunk + 48)));
        Round(d, e, f, g, h, a, b, c, 0x80deb1fe + (w13 = ReadBE32(chunk + 52)));
        Round(c, d, e, f, g, h, a, b, 0x9bdc06a7 + (w14 = ReadBE32(chunk + 56)));
        Round(b, c, d, e, f, g, h, a, 0xc19bf174 + (w15 = ReadBE32(chunk + 60)));
        // Before this line w0 holds W[0]; afterwards it holds W[16] = sigma1(W[14]) + W[9] +
        // sigma0(W[1]) + W[0]. The += supplies the W[t-16] term.
        Round(a, b, c, d, e, f, g, h, 0xe49b69c1 + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0xefbe4786 + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        // From here on the updates read words already replaced in this pass: w0 is W[16] now, as
        // W[18] requires. The statements therefore cannot be reordered.
        Round(g, h, a, b, c, d, e, f, 0x0fc19dc6 + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0x240ca1cc + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x2de92c6f + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x4a7484aa + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x5cb0a9dc + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x76f988da + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0x983e5152 + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0xa831c66d + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0xb00327c8 + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0xbf597fc7 + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0xc6e00bf3 + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0xd5a79147 + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0x06ca6351 + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        Round(b, c, d, e, f, g, h, a, 0x14292967 + (w15 += sigma1(w13) + w8 + sigma0(w0)));
        Round(a, b, c, d, e, f, g, h, 0x27b70a85 + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0x2e1b2138 + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        Round(g, h, a, b, c, d, e, f, 0x4d2c6dfc + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0x53380d13 + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x650a7354 + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x766a0abb + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x81c2c92e + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x92722c85 + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0xa2bfe8a1 + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0xa81a664b + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0xc24b8b70 + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0xc76c51a3 + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0xd192e819 + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0xd6990624 + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0xf40e3585 + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        Round(b, c, d, e, f, g, h, a, 0x106aa070 + (w15 += sigma1(w13) + w8 + sigma0(w0)));
        Round(a, b, c, d, e, f, g, h, 0x19a4c116 + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0x1e376c08 + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        Round(g, h, a, b, c, d, e, f, 0x2748774c + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0x34b0bcb5 + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x391c0cb3 + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x4ed8aa4a + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x5b9cca4f + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x682e6ff3 + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0x748f82ee + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0x78a5636f + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0x84c87814 + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0x8cc70208 + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0x90befffa + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0xa4506ceb + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0xbef9a3f7 + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        Round(b, c, d, e, f, g, h, a, 0xc67178f2 + (w15 += sigma1(w13) + w8 + sigma0(w0)));

        // 64 rounds are eight full turns of the roles, so a..h line up with s[0..7] again. Adding
        // the working values to the old state, modulo 2^32, completes the block and chains it to
        // the next.
        s[0] += a;
        s[1] += b;
        s[2] += c;
        s[3] += d;
        s[4] += e;
        s[5] += f;
        s[6] += g;
        s[7] += h;
    }
}

} // namespace sha256_backend

namespace {

using sha256_backend::D64Fn;
using sha256_backend::TransformFn;

// One row of the preference table. A null multi-input pointer goes with a ways value of 0; a
// non-null one needs a nonzero value, or the loops in SHA256D64 would never reduce count.
struct Backend {
    SHA256Implementation id;
    bool (*available)();
    TransformFn transform;
    D64Fn d64_wide;  // null when there is no multi-input form
    // Inputs consumed by one d64_wide call; SHA256D64 calls it only while at least this many
    // remain.
    size_t wide_ways;
    D64Fn d64_narrow;
    size_t narrow_ways;
};

bool Everywhere() { return true; }
#ifdef ZORVANE_SHA256_X86
// Both flags are needed because the code behind this check uses SSSE3 byte operations as well as
// SSE4.1. The AVX2 and SHA checks build on it, the former because its table row also uses the
// four-way SSE4.1 routine.
bool HasSse41() { return GetCpuFeatures().ssse3 && GetCpuFeatures().sse41; }
// The scalar rounds of the AVX2 form use the BMI rotate and and-not instructions, which every AVX2
// processor has in practice; a virtual machine may still hide them, so ask.
bool HasAvx2()
{
    const CpuFeatures& cpu = GetCpuFeatures();
    return cpu.avx2 && cpu.bmi1 && cpu.bmi2 && HasSse41();
}
bool HasShaNi() { return GetCpuFeatures().sha && HasSse41(); }
#endif

// In order of preference.
constexpr Backend kBackends[] = {
#ifdef ZORVANE_SHA256_X86
    // The SHA instructions beat 8 AVX2 lanes only on some cores; one stream at a time is always sound.
    {SHA256Implementation::kShaNi, HasShaNi, sha256_backend::TransformShaNi, nullptr, 0, nullptr, 0},
    {SHA256Implementation::kAvx2, HasAvx2, sha256_backend::TransformAvx2, sha256_backend::D64Avx2x8, 8,
     sha256_backend::D64Sse41x4, 4},
    {SHA256Implementation::kSse41, HasSse41, sha256_backend::TransformSse41, sha256_backend::D64Sse41x4, 4, nullptr, 0},
#endif
    {SHA256Implementation::kPortable, Everywhere, sha256_backend::TransformPortable, nullptr, 0, nullptr, 0},
};

// Chosen once, on first use (thread-safe static initialisation); only tests and benchmarks change it.
crypto_detail::ImplementationChoice<Backend, std::size(kBackends)>& Choice()
{
    static crypto_detail::ImplementationChoice<Backend, std::size(kBackends)> choice(kBackends);
    return choice;
}

inline const Backend& Active() { return Choice().Active(); }

// Double SHA-256 of one 64-byte input through a single-stream compression.
void D64Single(TransformFn transform, unsigned char* out, const unsigned char* in)
{
    uint32_t s[8];
    std::memcpy(s, sha256_backend::kInit, sizeof(s));
    unsigned char block[64];
    // First hash, first block: the input itself. This is the only read of in, and out is written
    // only at the end, so the two may overlap.
    transform(s, in, 1);
    // First hash, second block: 56 bytes of padding and the 8-byte length, 64 * 8 = 512 bits.
    std::memcpy(block, crypto_detail::kPadBlock, 56);
    WriteBE64(block + 56, 512);
    transform(s, block, 1);
    // The first digest becomes the start of the second hash's only block: 32 digest bytes, 24
    // padding bytes and 8 length bytes make 64, with a length of 32 * 8 = 256 bits.
    for (int i = 0; i < 8; ++i) WriteBE32(block + 4 * i, s[i]);
    std::memcpy(block + 32, crypto_detail::kPadBlock, 24);
    WriteBE64(block + 56, 256);
    // The second hash is independent of the first, so it has to start from the initial state
    // again.
    std::memcpy(s, sha256_backend::kInit, sizeof(s));
    transform(s, block, 1);
    for (int i = 0; i < 8; ++i) WriteBE32(out + 4 * i, s[i]);
}

} // namespace

CSHA256::CSHA256() { Reset(); }

CSHA256& CSHA256::Reset()
{
    // How full buf is follows from bytes alone, so zeroing the count also drops any partial block.
    std::memcpy(s, sha256_backend::kInit, sizeof(s));
    bytes = 0;
    return *this;
}

CSHA256& CSHA256::Write(const unsigned char* data, size_t len)
{
    // Fetched once per call, so one Write uses a single backend throughout. A later Write may use
    // another, since s means the same to them all.
    const TransformFn transform = Active().transform;
    crypto_detail::AbsorbBytes<64>(buf, bytes, data, len,
                                   [&](const unsigned char* p, size_t n) { transform(s, p, n); });
    return *this;
}

void CSHA256::Finalize(unsigned char out[OUTPUT_SIZE])
{
    unsigned char length[8];
    // The bit length has to be taken before the padding is written, because Write advances bytes.
    // A 3-byte message stores 24 here.
    WriteBE64(length, bytes << 3);
    // Pads so that message, padding and the 8 length bytes end on a block boundary: 3 bytes take
    // 53 (3 + 53 + 8 = 64), while 60 bytes take 60 and spill into a second block (128).
    Write(crypto_detail::kPadBlock, crypto_detail::PadLength<64, 8>(bytes));
    // Completes the last block, so its compression has run before s is read below.
    Write(length, 8);
    for (int i = 0; i < 8; ++i) WriteBE32(out + 4 * i, s[i]);
}

const char* SHA256ImplementationName(SHA256Implementation impl)
{
    switch (impl) {
    case SHA256Implementation::kPortable: return "portable";
    case SHA256Implementation::kSse41: return "sse4.1";
    case SHA256Implementation::kAvx2: return "avx2";
    case SHA256Implementation::kShaNi: return "sha-ni";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

bool SHA256ImplementationAvailable(SHA256Implementation impl) { return Choice().Available(impl); }

SHA256Implementation SHA256CurrentImplementation() { return Active().id; }

// Write and SHA256D64 look up the active backend on each call, so a change takes effect from their
// next call, even in the middle of a message.
bool SHA256SelectImplementation(SHA256Implementation impl) { return Choice().Select(impl); }

// Works in place when out equals in: output advances 32 bytes per input and reading advances 64,
// so writes never reach inputs still to be read. With the AVX2 row a count of 13 is split into one
// call of 8, one of 4 and one single; a count of 0 does nothing.
void SHA256D64(unsigned char* out, const unsigned char* in, size_t count)
{
    const Backend& b = Active();
    if (b.d64_wide != nullptr) {
        for (; count >= b.wide_ways; count -= b.wide_ways) {
            b.d64_wide(out, in);
            out += 32 * b.wide_ways;
            in += 64 * b.wide_ways;
        }
    }
    // Picks up what the wide loop left over. With 8 and 4 ways at most 7 inputs remain, so this
    // runs at most once.
    if (b.d64_narrow != nullptr) {
        for (; count >= b.narrow_ways; count -= b.narrow_ways) {
            b.d64_narrow(out, in);
            out += 32 * b.narrow_ways;
            in += 64 * b.narrow_ways;
        }
    }
    // Handles the remainder, or the whole batch for backends without a multi-input routine.
    for (; count > 0; --count) {
        D64Single(b.transform, out, in);
        out += 32;
        in += 64;
    }
}
