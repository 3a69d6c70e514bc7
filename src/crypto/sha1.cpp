/*
 * Computes SHA-1 over a message that arrives in pieces. Writes pass through a 64-byte buffer, and
 * whole blocks go to a compression function taken from a preference-ordered table, which updates
 * five state words. Finalize feeds the padding and the length through the same Write path, then
 * emits the state. The portable compression is defined here, while the accelerated ones are only
 * listed. The selected table entry is shared by all hashers, whereas state, buffer and byte count
 * belong to each object.
 */
#include "crypto/sha1.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"
#include "crypto/block_buffer.h"
#include "crypto/implementation_choice.h"
#include "crypto/sha1_backends.h"

#include <cstring>
#include <iterator>

namespace sha1_backend {
namespace {

// n must be 1 to 31, since 0 would shift a 32-bit value by 32, which is undefined. The callers
// here use 1, 5 and 30.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Bitwise choice: where x is 1 the result is z ^ y ^ z = y, where it is 0 the result is z.
inline uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t Parity(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// Each result bit is the value at least two inputs share: for 1, 0, 1 it is 0 | (1 & 1) = 1.
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }

// One step; the caller rotates the roles of a..e. fkw = f(b, c, d) + constant + message word.
inline void Step(uint32_t a, uint32_t& b, uint32_t& e, uint32_t fkw)
{
    // The sum left in e is the next step's a, and the rotated b its c. The caller renames instead
    // of moving five values.
    e += Rotl(a, 5) + fkw;
    b = Rotl(b, 30);
}

// Runs the 80 rounds on local copies, keeping only a sixteen-word window of the message schedule
// in w0..w15. The order of the steps is fixed, because each one reads state and schedule words
// that earlier ones wrote.
void TransformBlock(uint32_t* s, const unsigned char* chunk)
{
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
    uint32_t w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15;

    // The argument is evaluated before Step changes b and e, so Ch sees the old values. The
    // assignment inside it keeps the word for the schedule below. The role names shift by one per
    // step and are back in place after five.
    Step(a, b, e, Ch(b, c, d) + kK[0] + (w0 = ReadBE32(chunk + 0)));
    Step(e, a, d, Ch(a, b, c) + kK[0] + (w1 = ReadBE32(chunk + 4)));
    Step(d, e, c, Ch(e, a, b) + kK[0] + (w2 = ReadBE32(chunk + 8)));
    Step(c, d, b, Ch(d, e, a) + kK[0] + (w3 = ReadBE32(chunk + 12)));
    Step(b, c, a, Ch(c, d, e) + kK[0] + (w4 = ReadBE32(chunk + 16)));
    Step(a, b, e, Ch(b, c, d) + kK[0] + (w5 = ReadBE32(chunk + 20)));
    Step(e, a, d, Ch(a, b, c) + kK[0] + (w6 = ReadBE32(chunk + 24)));
    Step(d, e, c, Ch(e, a, b) + kK[0] + (w7 = ReadBE32(chunk + 28)));
    Step(c, d, b, Ch(d, e, a) + kK[0] + (w8 = ReadBE32(chunk + 32)));
    Step(b, c, a, Ch(c, d, e) + kK[0] + (w9 = ReadBE32(chunk + 36)));
    Step(a, b, e, Ch(b, c, d) + kK[0] + (w10 = ReadBE32(chunk + 40)));
    Step(e, a, d, Ch(a, b, c) + kK[0] + (w11 = ReadBE32(chunk + 44)));
    Step(d, e, c, Ch(e, a, b) + kK[0] + (w12 = ReadBE32(chunk + 48)));
    Step(c, d, b, Ch(d, e, a) + kK[0] + (w13 = ReadBE32(chunk + 52)));
    Step(b, c, a, Ch(c, d, e) + kK[0] + (w14 = ReadBE32(chunk + 56)));
    Step(a, b, e, Ch(b, c, d) + kK[0] + (w15 = ReadBE32(chunk + 60)));
    // From round 16 on, word t replaces word t-16 in slot t mod 16, being rotl1 of words t-3, t-8,
    // t-14 and t-16. Here t = 16 reads slots 13, 8, 2 and 0.
    Step(e, a, d, Ch(a, b, c) + kK[0] + (w0 = Rotl(w13 ^ w8 ^ w2 ^ w0, 1)));
    Step(d, e, c, Ch(e, a, b) + kK[0] + (w1 = Rotl(w14 ^ w9 ^ w3 ^ w1, 1)));
    Step(c, d, b, Ch(d, e, a) + kK[0] + (w2 = Rotl(w15 ^ w10 ^ w4 ^ w2, 1)));
    // Round 19 needs word 16, which already sits in w0, so these updates cannot be reordered.
    Step(b, c, a, Ch(c, d, e) + kK[0] + (w3 = Rotl(w0 ^ w11 ^ w5 ^ w3, 1)));
    // Round 20: the function and constant change every twenty rounds, while the schedule
    // recurrence runs on unchanged.
    Step(a, b, e, Parity(b, c, d) + kK[1] + (w4 = Rotl(w1 ^ w12 ^ w6 ^ w4, 1)));
    Step(e, a, d, Parity(a, b, c) + kK[1] + (w5 = Rotl(w2 ^ w13 ^ w7 ^ w5, 1)));
    Step(d, e, c, Parity(e, a, b) + kK[1] + (w6 = Rotl(w3 ^ w14 ^ w8 ^ w6, 1)));
    Step(c, d, b, Parity(d, e, a) + kK[1] + (w7 = Rotl(w4 ^ w15 ^ w9 ^ w7, 1)));
    Step(b, c, a, Parity(c, d, e) + kK[1] + (w8 = Rotl(w5 ^ w0 ^ w10 ^ w8, 1)));
    Step(a, b, e, Parity(b, c, d) + kK[1] + (w9 = Rotl(w6 ^ w1 ^ w11 ^ w9, 1)));
    Step(e, a, d, Parity(a, b, c) + kK[1] + (w10 = Rotl(w7 ^ w2 ^ w12 ^ w10, 1)));
    Step(d, e, c, Parity(e, a, b) + kK[1] + (w11 = Rotl(w8 ^ w3 ^ w13 ^ w11, 1)));
    Step(c, d, b, Parity(d, e, a) + kK[1] + (w12 = Rotl(w9 ^ w4 ^ w14 ^ w12, 1)));
    Step(b, c, a, Parity(c, d, e) + kK[1] + (w13 = Rotl(w10 ^ w5 ^ w15 ^ w13, 1)));
    Step(a, b, e, Parity(b, c, d) + kK[1] + (w14 = Rotl(w11 ^ w6 ^ w0 ^ w14, 1)));
    Step(e, a, d, Parity(a, b, c) + kK[1] + (w15 = Rotl(w12 ^ w7 ^ w1 ^ w15, 1)));
    Step(d, e, c, Parity(e, a, b) + kK[1] + (w0 = Rotl(w13 ^ w8 ^ w2 ^ w0, 1)));
    Step(c, d, b, Parity(d, e, a) + kK[1] + (w1 = Rotl(w14 ^ w9 ^ w3 ^ w1, 1)));
    Step(b, c, a, Parity(c, d, e) + kK[1] + (w2 = Rotl(w15 ^ w10 ^ w4 ^ w2, 1)));
    Step(a, b, e, Parity(b, c, d) + kK[1] + (w3 = Rotl(w0 ^ w11 ^ w5 ^ w3, 1)));
    Step(e, a, d, Parity(a, b, c) + kK[1] + (w4 = Rotl(w1 ^ w12 ^ w6 ^ w4, 1)));
    Step(d, e, c, Parity(e, a, b) + kK[1] + (w5 = Rotl(w2 ^ w13 ^ w7 ^ w5, 1)));
    Step(c, d, b, Parity(d, e, a) + kK[1] + (w6 = Rotl(w3 ^ w14 ^ w8 ^ w6, 1)));
    Step(b, c, a, Parity(c, d, e) + kK[1] + (w7 = Rotl(w4 ^ w15 ^ w9 ^ w7, 1)));
    Step(a, b, e, Maj(b, c, d) + kK[2] + (w8 = Rotl(w5 ^ w0 ^ w10 ^ w8, 1)));
    Step(e, a, d, Maj(a, b, c) + kK[2] + (w9 = Rotl(w6 ^ w1 ^ w11 ^ w9, 1)));
    Step(d, e, c, Maj(e, a, b) + kK[2] + (w10 = Rotl(w7 ^ w2 ^ w12 ^ w10, 1)));
    Step(c, d, b, Maj(d, e, a) + kK[2] + (w11 = Rotl(w8 ^ w3 ^ w13 ^ w11, 1)));
    Step(b, c, a, Maj(c, d, e) + kK[2] + (w12 = Rotl(w9 ^ w4 ^ w14 ^ w12, 1)));
    Step(a, b, e, Maj(b, c, d) + kK[2] + (w13 = Rotl(w10 ^ w5 ^ w15 ^ w13, 1)));
    Step(e, a, d, Maj(a, b, c) + kK[2] + (w14 = Rotl(w11 ^ w6 ^ w0 ^ w14, 1)));
    Step(d, e, c, Maj(e, a, b) + kK[2] + (w15 = Rotl(w12 ^ w7 ^ w1 ^ w15, 1)));
    Step(c, d, b, Maj(d, e, a) + kK[2] + (w0 = Rotl(w13 ^ w8 ^ w2 ^ w0, 1)));
    Step(b, c, a, Maj(c, d, e) + kK[2] + (w1 = Rotl(w14 ^ w9 ^ w3 ^ w1, 1)));
    Step(a, b, e, Maj(b, c, d) + kK[2] + (w2 = Rotl(w15 ^ w10 ^ w4 ^ w2, 1)));
    Step(e, a, d, Maj(a, b, c) + kK[2] + (w3 = Rotl(w0 ^ w11 ^ w5 ^ w3, 1)));
    Step(d, e, c, Maj(e, a, b) + kK[2] + (w4 = Rotl(w1 ^ w12 ^ w6 ^ w4, 1)));
    Step(c, d, b, Maj(d, e, a) + kK[2] + (w5 = Rotl(w2 ^ w13 ^ w7 ^ w5, 1)));
    Step(b, c, a, Maj(c, d, e) + kK[2] + (w6 = Rotl(w3 ^ w14 ^ w8 ^ w6, 1)));
    Step(a, b, e, Maj(b, c, d) + kK[2] + (w7 = Rotl(w4 ^ w15 ^ w9 ^ w7, 1)));
    Step(e, a, d, Maj(a, b, c) + kK[2] + (w8 = Rotl(w5 ^ w0 ^ w10 ^ w8, 1)));
    Step(d, e, c, Maj(e, a, b) + kK[2] + (w9 = Rotl(w6 ^ w1 ^ w11 ^ w9, 1)));
    Step(c, d, b, Maj(d, e, a) + kK[2] + (w10 = Rotl(w7 ^ w2 ^ w12 ^ w10, 1)));
    Step(b, c, a, Maj(c, d, e) + kK[2] + (w11 = Rotl(w8 ^ w3 ^ w13 ^ w11, 1)));
    Step(a, b, e, Parity(b, c, d) + kK[3] + (w12 = Rotl(w9 ^ w4 ^ w14 ^ w12, 1)));
    Step(e, a, d, Parity(a, b, c) + kK[3] + (w13 = Rotl(w10 ^ w5 ^ w15 ^ w13, 1)));
    Step(d, e, c, Parity(e, a, b) + kK[3] + (w14 = Rotl(w11 ^ w6 ^ w0 ^ w14, 1)));
    Step(c, d, b, Parity(d, e, a) + kK[3] + (w15 = Rotl(w12 ^ w7 ^ w1 ^ w15, 1)));
    Step(b, c, a, Parity(c, d, e) + kK[3] + (w0 = Rotl(w13 ^ w8 ^ w2 ^ w0, 1)));
    Step(a, b, e, Parity(b, c, d) + kK[3] + (w1 = Rotl(w14 ^ w9 ^ w3 ^ w1, 1)));
    Step(e, a, d, Parity(a, b, c) + kK[3] + (w2 = Rotl(w15 ^ w10 ^ w4 ^ w2, 1)));
    Step(d, e, c, Parity(e, a, b) + kK[3] + (w3 = Rotl(w0 ^ w11 ^ w5 ^ w3, 1)));
    Step(c, d, b, Parity(d, e, a) + kK[3] + (w4 = Rotl(w1 ^ w12 ^ w6 ^ w4, 1)));
    Step(b, c, a, Parity(c, d, e) + kK[3] + (w5 = Rotl(w2 ^ w13 ^ w7 ^ w5, 1)));
    Step(a, b, e, Parity(b, c, d) + kK[3] + (w6 = Rotl(w3 ^ w14 ^ w8 ^ w6, 1)));
    Step(e, a, d, Parity(a, b, c) + kK[3] + (w7 = Rotl(w4 ^ w15 ^ w9 ^ w7, 1)));
    Step(d, e, c, Parity(e, a, b) + kK[3] + (w8 = Rotl(w5 ^ w0 ^ w10 ^ w8, 1)));
    Step(c, d, b, Parity(d, e, a) + kK[3] + (w9 = Rotl(w6 ^ w1 ^ w11 ^ w9, 1)));
    Step(b, c, a, Parity(c, d, e) + kK[3] + (w10 = Rotl(w7 ^ w2 ^ w12 ^ w10, 1)));
    Step(a, b, e, Parity(b, c, d) + kK[3] + (w11 = Rotl(w8 ^ w3 ^ w13 ^ w11, 1)));
    Step(e, a, d, Parity(a, b, c) + kK[3] + (w12 = Rotl(w9 ^ w4 ^ w14 ^ w12, 1)));
    Step(d, e, c, Parity(e, a, b) + kK[3] + (w13 = Rotl(w10 ^ w5 ^ w15 ^ w13, 1)));
    Step(c, d, b, Parity(d, e, a) + kK[3] + (w14 = Rotl(w11 ^ w6 ^ w0 ^ w14, 1)));
    Step(b, c, a, Parity(c, d, e) + kK[3] + (w15 = Rotl(w12 ^ w7 ^ w1 ^ w15, 1)));

    // 80 is a multiple of five, so each name holds its own role again and adds to the matching
    // state word.
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
}

} // namespace

// Each block starts from the state the previous one left, so blocks must go in message order. With
// blocks 0 the state is untouched.
void TransformPortable(uint32_t* state, const unsigned char* data, size_t blocks)
{
    for (; blocks > 0; --blocks, data += 64) TransformBlock(state, data);
}

} // namespace sha1_backend

namespace {

// Ties an identifier to its run-time processor check and its compression. The transform may be
// called only if available() returns true.
struct Backend {
    SHA1Implementation id;
    bool (*available)();
    sha1_backend::TransformFn transform;
};

// Gives the portable entry a check of the same signature, so the table has a usable entry on every
// processor.
bool Everywhere() { return true; }
#ifdef ZORVANE_SHA1_X86
bool HasSsse3() { return GetCpuFeatures().ssse3; }
// The scalar rounds beside the AVX2 schedule rotate with the BMI2 instruction.
bool HasAvx2() { return GetCpuFeatures().avx2 && GetCpuFeatures().bmi2 && HasSsse3(); }
// Beside the SHA instructions, that code reverses bytes with an SSSE3 shuffle and reads e back
// with an SSE4.1 extract, so all three features are required.
bool HasShaNi() { return GetCpuFeatures().sha && GetCpuFeatures().sse41 && HasSsse3(); }
#endif

// In order of preference.
constexpr Backend kBackends[] = {
#ifdef ZORVANE_SHA1_X86
    {SHA1Implementation::kShaNi, HasShaNi, sha1_backend::TransformShaNi},
    {SHA1Implementation::kAvx2, HasAvx2, sha1_backend::TransformAvx2},
    {SHA1Implementation::kSsse3, HasSsse3, sha1_backend::TransformSsse3},
#endif
    {SHA1Implementation::kPortable, Everywhere, sha1_backend::TransformPortable},
};

// Chosen once, on first use (thread-safe static initialisation); only tests and benchmarks change it.
crypto_detail::ImplementationChoice<Backend, std::size(kBackends)>& Choice()
{
    // Being local to the function, it is built even if a hash runs during another file's static
    // initialisation.
    static crypto_detail::ImplementationChoice<Backend, std::size(kBackends)> choice(kBackends);
    return choice;
}

} // namespace

CSHA1::CSHA1() { Reset(); }

// buf is left as it is: with bytes at 0, none of its contents belong to the message.
CSHA1& CSHA1::Reset()
{
    std::memcpy(s, sha1_backend::kInit, sizeof(s));
    bytes = 0;
    return *this;
}

CSHA1& CSHA1::Write(const unsigned char* data, size_t len)
{
    // Looked up once per call, so one Write uses one compression throughout. A message may still
    // change implementation between Writes, as they all share the same state format.
    const sha1_backend::TransformFn transform = Choice().Active().transform;
    // bytes has to advance in this call, because Finalize takes it as the message length.
    crypto_detail::AbsorbBytes<64>(buf, bytes, data, len,
                                   [&](const unsigned char* p, size_t n) { transform(s, p, n); });
    return *this;
}

void CSHA1::Finalize(unsigned char out[OUTPUT_SIZE])
{
    unsigned char length[8];
    // Must be taken before the padding, whose Write calls advance bytes. The shift converts to
    // bits: 3 bytes give 24.
    WriteBE64(length, bytes << 3);
    // Padding brings the length to 56 mod 64, leaving room for the 8 length bytes. A 3-byte
    // message takes 53 (3 + 53 + 8 = 64), while a 56-byte one takes 64 and spills into a second
    // block.
    Write(crypto_detail::kPadBlock, crypto_detail::PadLength<64, 8>(bytes));
    // This completes the last block, so s is final only after this call.
    Write(length, 8);
    for (int i = 0; i < 5; ++i) WriteBE32(out + 4 * i, s[i]);
}

const char* SHA1ImplementationName(SHA1Implementation impl)
{
    switch (impl) {
    case SHA1Implementation::kPortable: return "portable";
    case SHA1Implementation::kSsse3: return "ssse3";
    case SHA1Implementation::kAvx2: return "avx2";
    case SHA1Implementation::kShaNi: return "sha-ni";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

bool SHA1ImplementationAvailable(SHA1Implementation impl) { return Choice().Available(impl); }

// Reads the same entry from which Write takes its transform.
SHA1Implementation SHA1CurrentImplementation() { return Choice().Active().id; }

bool SHA1SelectImplementation(SHA1Implementation impl) { return Choice().Select(impl); }
