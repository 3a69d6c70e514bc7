/*
 * Computes SHA-512 incrementally and decides which compression function does the work. Input
 * passed to Write is gathered into 128-byte blocks, each folded into the eight-word state, and
 * Finalize pushes padding and the message length through that same Write before reading the state
 * out as the digest. The compression is reached through a function pointer held in one
 * process-wide choice, filled from a preference-ordered table whose last entry is the portable
 * code defined here. Since hash objects keep only state, buffered bytes and a byte count, they do
 * not depend on which implementation runs.
 */
#include "crypto/sha512.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"
#include "crypto/block_buffer.h"
#include "crypto/implementation_choice.h"
#include "crypto/sha512_backends.h"

#include <cstring>
#include <iterator>

namespace sha512_backend {
namespace {

// n must be 1 to 63: with n = 0 the left shift would be by 64, which is undefined for a 64-bit
// value.
inline uint64_t Rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }
// Bitwise choice without a complement: where x has a 1 the result takes y's bit, elsewhere z's.
// With x = 1100, y = 1010, z = 0110, y ^ z is 1100, masking by x leaves 1100, and xor with z gives
// 1010.
inline uint64_t Ch(uint64_t x, uint64_t y, uint64_t z) { return z ^ (x & (y ^ z)); }
// Nested rotations: ROTR28(x ^ ROTR6(x ^ ROTR5(x))) = ROTR28(x) ^ ROTR34(x) ^ ROTR39(x). Without a
// non-destructive rotate this needs one register copy instead of three.
inline uint64_t Sigma0(uint64_t x) { return Rotr(x ^ Rotr(x ^ Rotr(x, 5), 6), 28); }
// Same nesting as Sigma0; the rotations add up from the outside in: 14, 14 + 4 = 18, 18 + 23 = 41.
inline uint64_t Sigma1(uint64_t x) { return Rotr(x ^ Rotr(x ^ Rotr(x, 23), 4), 14); }
// The nested pair yields rotations by 1 and 1 + 7 = 8. The last term is a shift that drops bits,
// not a rotation, so it cannot join the nest.
inline uint64_t sigma0(uint64_t x) { return Rotr(x ^ Rotr(x, 7), 1) ^ (x >> 7); }
// Rotations by 19 and 19 + 42 = 61, then a plain shift by 6.
inline uint64_t sigma1(uint64_t x) { return Rotr(x ^ Rotr(x, 42), 19) ^ (x >> 6); }

// One round; the caller rotates the roles of the working variables. kw = round constant + word.
// Maj(a, b, c) = ((a ^ b) & (b ^ c)) ^ b, and b ^ c is the previous round's a ^ b, carried in bc.
inline void Round(uint64_t a, uint64_t b, uint64_t& d, uint64_t e, uint64_t f, uint64_t g, uint64_t& h,
                  uint64_t& bc, uint64_t kw)
{
    // h is read here for the last time before it is overwritten, so t1 has to be complete before
    // the two updates below.
    const uint64_t t1 = h + Sigma1(e) + Ch(e, f, g) + kw;
    const uint64_t ab = a ^ b;
    // The old d plus t1 becomes e of the next round, and h below becomes its a. Only these two
    // variables change, so renaming the arguments replaces moving all eight.
    d += t1;
    // c is not a parameter because bc already holds b ^ c. For single bits a = 1, b = 0, c = 1: ab
    // = 1, bc = 1, so (1 & 1) ^ 0 = 1, the majority.
    h = t1 + Sigma0(a) + ((ab & bc) ^ b);
    // The next round sees this a as its b and this b as its c, so ab is exactly the b ^ c it
    // needs. Rounds must therefore run in strict sequence, sharing one bc.
    bc = ab;
}

// The whole 80-word schedule is expanded first: a 16-word window of 64-bit words beside the eight
// working variables does not fit the registers, and the spills cost more than the array.
void TransformBlock(uint64_t* s, const unsigned char* chunk)
{
    // Work on copies: the incoming state must survive until the end, where it is added to the
    // result.
    uint64_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    // Seeds the carried value for round 0, which has no previous round to supply it.
    uint64_t bc = b ^ c;
    uint64_t w[80];
    // Words are big-endian whatever the host order. For the padded message "abc" the first word is
    // 0x6162638000000000 and w[15], the low half of the length, is 24.
    w[0] = ReadBE64(chunk + 0);
    w[1] = ReadBE64(chunk + 8);
    w[2] = ReadBE64(chunk + 16);
    w[3] = ReadBE64(chunk + 24);
    w[4] = ReadBE64(chunk + 32);
    w[5] = ReadBE64(chunk + 40);
    w[6] = ReadBE64(chunk + 48);
    w[7] = ReadBE64(chunk + 56);
    w[8] = ReadBE64(chunk + 64);
    w[9] = ReadBE64(chunk + 72);
    w[10] = ReadBE64(chunk + 80);
    w[11] = ReadBE64(chunk + 88);
    w[12] = ReadBE64(chunk + 96);
    w[13] = ReadBE64(chunk + 104);
    w[14] = ReadBE64(chunk + 112);
    w[15] = ReadBE64(chunk + 120);
    // Each further word is sigma1(w[t-2]) + w[t-7] + sigma0(w[t-15]) + w[t-16], modulo 2^64. For t
    // = 16 that reads words 14, 9, 1 and 0. From w[18] on, sigma1 takes a word computed two lines
    // earlier, so the order matters.
    w[16] = sigma1(w[14]) + w[9] + sigma0(w[1]) + w[0];
    w[17] = sigma1(w[15]) + w[10] + sigma0(w[2]) + w[1];
    w[18] = sigma1(w[16]) + w[11] + sigma0(w[3]) + w[2];
    w[19] = sigma1(w[17]) + w[12] + sigma0(w[4]) + w[3];
    w[20] = sigma1(w[18]) + w[13] + sigma0(w[5]) + w[4];
    w[21] = sigma1(w[19]) + w[14] + sigma0(w[6]) + w[5];
    w[22] = sigma1(w[20]) + w[15] + sigma0(w[7]) + w[6];
    w[23] = sigma1(w[21]) + w[16] + sigma0(w[8]) + w[7];
    w[24] = sigma1(w[22]) + w[17] + sigma0(w[9]) + w[8];
    w[25] = sigma1(w[23]) + w[18] + sigma0(w[10]) + w[9];
    w[26] = sigma1(w[24]) + w[19] + sigma0(w[11]) + w[10];
    w[27] = sigma1(w[25]) + w[20] + sigma0(w[12]) + w[11];
    w[28] = sigma1(w[26]) + w[21] + sigma0(w[13]) + w[12];
    w[29] = sigma1(w[27]) + w[22] + sigma0(w[14]) + w[13];
    w[30] = sigma1(w[28]) + w[23] + sigma0(w[15]) + w[14];
    w[31] = sigma1(w[29]) + w[24] + sigma0(w[16]) + w[15];
    w[32] = sigma1(w[30]) + w[25] + sigma0(w[17]) + w[16];
    w[33] = sigma1(w[31]) + w[26] + sigma0(w[18]) + w[17];
    w[34] = sigma1(w[32]) + w[27] + sigma0(w[19]) + w[18];
    w[35] = sigma1(w[33]) + w[28] + sigma0(w[20]) + w[19];
    w[36] = sigma1(w[34]) + w[29] + sigma0(w[21]) + w[20];
    w[37] = sigma1(w[35]) + w[30] + sigma0(w[22]) + w[21];
    w[38] = sigma1(w[36]) + w[31] + sigma0(w[23]) + w[22];
    w[39] = sigma1(w[37]) + w[32] + sigma0(w[24]) + w[23];
    w[40] = sigma1(w[38]) + w[33] + sigma0(w[25]) + w[24];
    w[41] = sigma1(w[39]) + w[34] + sigma0(w[26]) + w[25];
    w[42] = sigma1(w[40]) + w[35] + sigma0(w[27]) + w[26];
    w[43] = sigma1(w[41]) + w[36] + sigma0(w[28]) + w[27];
    w[44] = sigma1(w[42]) + w[37] + sigma0(w[29]) + w[28];
    w[45] = sigma1(w[43]) + w[38] + sigma0(w[30]) + w[29];
    w[46] = sigma1(w[44]) + w[39] + sigma0(w[31]) + w[30];
    w[47] = sigma1(w[45]) + w[40] + sigma0(w[32]) + w[31];
    w[48] = sigma1(w[46]) + w[41] + sigma0(w[33]) + w[32];
    w[49] = sigma1(w[47]) + w[42] + sigma0(w[34]) + w[33];
    w[50] = sigma1(w[48]) + w[43] + sigma0(w[35]) + w[34];
    w[51] = sigma1(w[49]) + w[44] + sigma0(w[36]) + w[35];
    w[52] = sigma1(w[50]) + w[45] + sigma0(w[37]) + w[36];
    w[53] = sigma1(w[51]) + w[46] + sigma0(w[38]) + w[37];
    w[54] = sigma1(w[52]) + w[47] + sigma0(w[39]) + w[38];
    w[55] = sigma1(w[53]) + w[48] + sigma0(w[40]) + w[39];
    w[56] = sigma1(w[54]) + w[49] + sigma0(w[41]) + w[40];
    w[57] = sigma1(w[55]) + w[50] + sigma0(w[42]) + w[41];
    w[58] = sigma1(w[56]) + w[51] + sigma0(w[43]) + w[42];
    w[59] = sigma1(w[57]) + w[52] + sigma0(w[44]) + w[43];
    w[60] = sigma1(w[58]) + w[53] + sigma0(w[45]) + w[44];
    w[61] = sigma1(w[59]) + w[54] + sigma0(w[46]) + w[45];
    w[62] = sigma1(w[60]) + w[55] + sigma0(w[47]) + w[46];
    w[63] = sigma1(w[61]) + w[56] + sigma0(w[48]) + w[47];
    w[64] = sigma1(w[62]) + w[57] + sigma0(w[49]) + w[48];
    w[65] = sigma1(w[63]) + w[58] + sigma0(w[50]) + w[49];
    w[66] = sigma1(w[64]) + w[59] + sigma0(w[51]) + w[50];
    w[67] = sigma1(w[65]) + w[60] + sigma0(w[52]) + w[51];
    w[68] = sigma1(w[66]) + w[61] + sigma0(w[53]) + w[52];
    w[69] = sigma1(w[67]) + w[62] + sigma0(w[54]) + w[53];
    w[70] = sigma1(w[68]) + w[63] + sigma0(w[55]) + w[54];
    w[71] = sigma1(w[69]) + w[64] + sigma0(w[56]) + w[55];
    w[72] = sigma1(w[70]) + w[65] + sigma0(w[57]) + w[56];
    w[73] = sigma1(w[71]) + w[66] + sigma0(w[58]) + w[57];
    w[74] = sigma1(w[72]) + w[67] + sigma0(w[59]) + w[58];
    w[75] = sigma1(w[73]) + w[68] + sigma0(w[60]) + w[59];
    w[76] = sigma1(w[74]) + w[69] + sigma0(w[61]) + w[60];
    w[77] = sigma1(w[75]) + w[70] + sigma0(w[62]) + w[61];
    w[78] = sigma1(w[76]) + w[71] + sigma0(w[63]) + w[62];
    w[79] = sigma1(w[77]) + w[72] + sigma0(w[64]) + w[63];

    // Each call shifts the roles by one: the variable written as h in one round is passed as a in
    // the next. The pattern repeats after 8 rounds, and 80 is a multiple of 8, so at the end every
    // name holds its own role again and no final shuffle is needed.
    Round(a, b, d, e, f, g, h, bc, kK[0] + w[0]);
    Round(h, a, c, d, e, f, g, bc, kK[1] + w[1]);
    Round(g, h, b, c, d, e, f, bc, kK[2] + w[2]);
    Round(f, g, a, b, c, d, e, bc, kK[3] + w[3]);
    Round(e, f, h, a, b, c, d, bc, kK[4] + w[4]);
    Round(d, e, g, h, a, b, c, bc, kK[5] + w[5]);
    Round(c, d, f, g, h, a, b, bc, kK[6] + w[6]);
    Round(b, c, e, f, g, h, a, bc, kK[7] + w[7]);
    Round(a, b, d, e, f, g, h, bc, kK[8] + w[8]);
    Round(h, a, c, d, e, f, g, bc, kK[9] + w[9]);
    Round(g, h, b, c, d, e, f, bc, kK[10] + w[10]);
    Round(f, g, a, b, c, d, e, bc, kK[11] + w[11]);
    Round(e, f, h, a, b, c, d, bc, kK[12] + w[12]);
    Round(d, e, g, h, a, b, c, bc, kK[13] + w[13]);
    Round(c, d, f, g, h, a, b, bc, kK[14] + w[14]);
    Round(b, c, e, f, g, h, a, bc, kK[15] + w[15]);
    Round(a, b, d, e, f, g, h, bc, kK[16] + w[16]);
    Round(h, a, c, d, e, f, g, bc, kK[17] + w[17]);
    Round(g, h, b, c, d, e, f, bc, kK[18] + w[18]);
    Round(f, g, a, b, c, d, e, bc, kK[19] + w[19]);
    Round(e, f, h, a, b, c, d, bc, kK[20] + w[20]);
    Round(d, e, g, h, a, b, c, bc, kK[21] + w[21]);
    Round(c, d, f, g, h, a, b, bc, kK[22] + w[22]);
    Round(b, c, e, f, g, h, a, bc, kK[23] + w[23]);
    Round(a, b, d, e, f, g, h, bc, kK[24] + w[24]);
    Round(h, a, c, d, e, f, g, bc, kK[25] + w[25]);
    Round(g, h, b, c, d, e, f, bc, kK[26] + w[26]);
    Round(f, g, a, b, c, d, e, bc, kK[27] + w[27]);
    Round(e, f, h, a, b, c, d, bc, kK[28] + w[28]);
    Round(d, e, g, h, a, b, c, bc, kK[29] + w[29]);
    Round(c, d, f, g, h, a, b, bc, kK[30] + w[30]);
    Round(b, c, e, f, g, h, a, bc, kK[31] + w[31]);
    Round(a, b, d, e, f, g, h, bc, kK[32] + w[32]);
    Round(h, a, c, d, e, f, g, bc, kK[33] + w[33]);
    Round(g, h, b, c, d, e, f, bc, kK[34] + w[34]);
    Round(f, g, a, b, c, d, e, bc, kK[35] + w[35]);
    Round(e, f, h, a, b, c, d, bc, kK[36] + w[36]);
    Round(d, e, g, h, a, b, c, bc, kK[37] + w[37]);
    Round(c, d, f, g, h, a, b, bc, kK[38] + w[38]);
    Round(b, c, e, f, g, h, a, bc, kK[39] + w[39]);
    Round(a, b, d, e, f, g, h, bc, kK[40] + w[40]);
    Round(h, a, c, d, e, f, g, bc, kK[41] + w[41]);
    Round(g, h, b, c, d, e, f, bc, kK[42] + w[42]);
    Round(f, g, a, b, c, d, e, bc, kK[43] + w[43]);
    Round(e, f, h, a, b, c, d, bc, kK[44] + w[44]);
    Round(d, e, g, h, a, b, c, bc, kK[45] + w[45]);
    Round(c, d, f, g, h, a, b, bc, kK[46] + w[46]);
    Round(b, c, e, f, g, h, a, bc, kK[47] + w[47]);
    Round(a, b, d, e, f, g, h, bc, kK[48] + w[48]);
    Round(h, a, c, d, e, f, g, bc, kK[49] + w[49]);
    Round(g, h, b, c, d, e, f, bc, kK[50] + w[50]);
    Round(f, g, a, b, c, d, e, bc, kK[51] + w[51]);
    Round(e, f, h, a, b, c, d, bc, kK[52] + w[52]);
    Round(d, e, g, h, a, b, c, bc, kK[53] + w[53]);
    Round(c, d, f, g, h, a, b, bc, kK[54] + w[54]);
    Round(b, c, e, f, g, h, a, bc, kK[55] + w[55]);
    Round(a, b, d, e, f, g, h, bc, kK[56] + w[56]);
    Round(h, a, c, d, e, f, g, bc, kK[57] + w[57]);
    Round(g, h, b, c, d, e, f, bc, kK[58] + w[58]);
    Round(f, g, a, b, c, d, e, bc, kK[59] + w[59]);
    Round(e, f, h, a, b, c, d, bc, kK[60] + w[60]);
    Round(d, e, g, h, a, b, c, bc, kK[61] + w[61]);
    Round(c, d, f, g, h, a, b, bc, kK[62] + w[62]);
    Round(b, c, e, f, g, h, a, bc, kK[63] + w[63]);
    Round(a, b, d, e, f, g, h, bc, kK[64] + w[64]);
    Round(h, a, c, d, e, f, g, bc, kK[65] + w[65]);
    Round(g, h, b, c, d, e, f, bc, kK[66] + w[66]);
    Round(f, g, a, b, c, d, e, bc, kK[67] + w[67]);
    Round(e, f, h, a, b, c, d, bc, kK[68] + w[68]);
    Round(d, e, g, h, a, b, c, bc, kK[69] + w[69]);
    Round(c, d, f, g, h, a, b, bc, kK[70] + w[70]);
    Round(b, c, e, f, g, h, a, bc, kK[71] + w[71]);
    Round(a, b, d, e, f, g, h, bc, kK[72] + w[72]);
    Round(h, a, c, d, e, f, g, bc, kK[73] + w[73]);
    Round(g, h, b, c, d, e, f, bc, kK[74] + w[74]);
    Round(f, g, a, b, c, d, e, bc, kK[75] + w[75]);
    Round(e, f, h, a, b, c, d, bc, kK[76] + w[76]);
    Round(d, e, g, h, a, b, c, bc, kK[77] + w[77]);
    Round(c, d, f, g, h, a, b, bc, kK[78] + w[78]);
    Round(b, c, e, f, g, h, a, bc, kK[79] + w[79]);

    // Adding the old state back makes the compression one-way and chains this block to the next;
    // sums wrap modulo 2^64.
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
    s[5] += f;
    s[6] += g;
    s[7] += h;
}

} // namespace

// blocks counts 128-byte blocks, not bytes; zero leaves state untouched and reads nothing.
void TransformPortable(uint64_t* state, const unsigned char* data, size_t blocks)
{
    for (; blocks > 0; --blocks, data += 128) TransformBlock(state, data);
}

} // namespace sha512_backend

namespace {

// One row of the table: the public identifier, a run-time test of the processor, and the function
// to call if that test passes.
struct Backend {
    SHA512Implementation id;
    bool (*available)();
    sha512_backend::TransformFn transform;
};

// Lets the portable row pass the same kind of test as the others, so the table always has a usable
// entry.
bool Everywhere() { return true; }
#ifdef ZORVANE_SHA512_X86
// The scalar rounds beside the vector schedule use the BMI rotate and and-not instructions.
bool HasAvx2()
{
    const CpuFeatures& cpu = GetCpuFeatures();
    // All the flags are needed together. The AVX2 code is compiled with AVX2, BMI1 and BMI2
    // enabled, so a processor lacking one could hit an illegal instruction.
    return cpu.avx2 && cpu.bmi1 && cpu.bmi2 && cpu.ssse3;
}
// The AVX-512 version is built from the same templates and scalar rounds as the AVX2 one, so it
// needs everything that one needs as well.
bool HasAvx512() { return GetCpuFeatures().avx512vl && HasAvx2(); }
#endif

// In order of preference.
constexpr Backend kBackends[] = {
#ifdef ZORVANE_SHA512_X86
    {SHA512Implementation::kAvx512, HasAvx512, sha512_backend::TransformAvx512},
    {SHA512Implementation::kAvx2, HasAvx2, sha512_backend::TransformAvx2},
#endif
    {SHA512Implementation::kPortable, Everywhere, sha512_backend::TransformPortable},
};

// Chosen once, on first use (thread-safe static initialisation); only tests and benchmarks change it.
crypto_detail::ImplementationChoice<Backend, std::size(kBackends)>& Choice()
{
    // A function-local static is built on first call, so hashing from another file's static
    // initialiser still finds a ready choice.
    static crypto_detail::ImplementationChoice<Backend, std::size(kBackends)> choice(kBackends);
    return choice;
}

} // namespace

// buf stays uninitialised; with bytes at zero, none of it counts as input.
CSHA512::CSHA512() { Reset(); }

CSHA512& CSHA512::Reset()
{
    // State and count must be reset together: a stale count would misplace the next input in the
    // buffer and falsify the length in the padding.
    std::memcpy(s, sha512_backend::kInit, sizeof(s));
    bytes = 0;
    return *this;
}

CSHA512& CSHA512::Write(const unsigned char* data, size_t len)
{
    // Read once per call, so one Write uses a single implementation throughout. A selection made
    // between two Writes takes effect in the second, on the same state.
    const sha512_backend::TransformFn transform = Choice().Active().transform;
    // The lambda's n is a number of blocks, as transform expects. The helper also gets bytes,
    // which no statement here advances.
    crypto_detail::AbsorbBytes<128>(buf, bytes, data, len,
                                    [&](const unsigned char* p, size_t n) { transform(s, p, n); });
    return *this;
}

void CSHA512::Finalize(unsigned char out[OUTPUT_SIZE])
{
    // A 128-bit length field; messages here never reach 2^64 bits, so its upper half is zero.
    unsigned char length[16] = {};
    // Must precede the padding Write, which increases bytes; the field has to hold the message
    // length alone. Three bytes give 3 << 3 = 24 bits.
    WriteBE64(length + 8, bytes << 3);
    // Pads to 112 modulo 128, leaving room for the 16-byte length. A 3-byte message takes 109
    // bytes (3 + 109 + 16 = 128); a 112-byte one takes 128 and ends at 256.
    Write(crypto_detail::kPadBlock, crypto_detail::PadLength<128, 16>(bytes));
    Write(length, 16);
    // The length completed the last block, so s is final here and nothing waits in the buffer.
    for (int i = 0; i < 8; ++i) WriteBE64(out + 8 * i, s[i]);
}

const char* SHA512ImplementationName(SHA512Implementation impl)
{
    switch (impl) {
    case SHA512Implementation::kPortable: return "portable";
    case SHA512Implementation::kAvx2: return "avx2";
    case SHA512Implementation::kAvx512: return "avx512";
    }
    // Reached only by a value outside the enumeration. Having no default case lets compilers warn
    // when a new enumerator is not handled.
    return "unknown";
}

bool SHA512ImplementationAvailable(SHA512Implementation impl) { return Choice().Available(impl); }

// If nothing has been hashed yet, this call itself triggers the choice.
SHA512Implementation SHA512CurrentImplementation() { return Choice().Active().id; }

// The choice is shared by the whole process, so this also affects hash objects already in use.
bool SHA512SelectImplementation(SHA512Implementation impl) { return Choice().Select(impl); }
