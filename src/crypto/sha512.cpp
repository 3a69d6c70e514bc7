#include "crypto/sha512.h"

#include "compat/endian.h"
#include "crypto/block_buffer.h"

#include <cstring>

namespace {

constexpr uint64_t kInit[8] = {0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull,
                               0xa54ff53a5f1d36f1ull, 0x510e527fade682d1ull, 0x9b05688c2b3e6c1full,
                               0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};

// The 80 round constants of FIPS 180-4. Read from memory they fold into the additions, where a
// 64-bit literal would cost a separate instruction each.
constexpr uint64_t kK[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

inline uint64_t Rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }
inline uint64_t Ch(uint64_t x, uint64_t y, uint64_t z) { return z ^ (x & (y ^ z)); }
// Nested rotations: ROTR28(x ^ ROTR6(x ^ ROTR5(x))) = ROTR28(x) ^ ROTR34(x) ^ ROTR39(x). Without a
// non-destructive rotate this needs one register copy instead of three.
inline uint64_t Sigma0(uint64_t x) { return Rotr(x ^ Rotr(x ^ Rotr(x, 5), 6), 28); }
inline uint64_t Sigma1(uint64_t x) { return Rotr(x ^ Rotr(x ^ Rotr(x, 23), 4), 14); }
inline uint64_t sigma0(uint64_t x) { return Rotr(x ^ Rotr(x, 7), 1) ^ (x >> 7); }
inline uint64_t sigma1(uint64_t x) { return Rotr(x ^ Rotr(x, 42), 19) ^ (x >> 6); }

// One round; the caller rotates the roles of the working variables. kw = round constant + word.
// Maj(a, b, c) = ((a ^ b) & (b ^ c)) ^ b, and b ^ c is the previous round's a ^ b, carried in bc.
inline void Round(uint64_t a, uint64_t b, uint64_t& d, uint64_t e, uint64_t f, uint64_t g, uint64_t& h,
                  uint64_t& bc, uint64_t kw)
{
    const uint64_t t1 = h + Sigma1(e) + Ch(e, f, g) + kw;
    const uint64_t ab = a ^ b;
    d += t1;
    h = t1 + Sigma0(a) + ((ab & bc) ^ b);
    bc = ab;
}

// The whole 80-word schedule is expanded first: a 16-word window of 64-bit words beside the eight
// working variables does not fit the registers, and the spills cost more than the array.
void Transform(uint64_t* s, const unsigned char* chunk)
{
    uint64_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    uint64_t bc = b ^ c;
    uint64_t w[80];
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

CSHA512::CSHA512() { Reset(); }

CSHA512& CSHA512::Reset()
{
    std::memcpy(s, kInit, sizeof(s));
    bytes = 0;
    return *this;
}

CSHA512& CSHA512::Write(const unsigned char* data, size_t len)
{
    crypto_detail::AbsorbBytes<128>(buf, bytes, data, len, [this](const unsigned char* p, size_t n) {
        for (; n > 0; --n, p += 128) Transform(s, p);
    });
    return *this;
}

void CSHA512::Finalize(unsigned char out[OUTPUT_SIZE])
{
    // A 128-bit length field; messages here never reach 2^64 bits, so its upper half is zero.
    unsigned char length[16] = {};
    WriteBE64(length + 8, bytes << 3);
    Write(crypto_detail::kPadBlock, crypto_detail::PadLength<128, 16>(bytes));
    Write(length, 16);
    for (int i = 0; i < 8; ++i) WriteBE64(out + 8 * i, s[i]);
}
