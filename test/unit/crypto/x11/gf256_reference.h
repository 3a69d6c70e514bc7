// Plain GF(2^8) arithmetic and the FIPS 197 S-box computed from its definition, so the tests
// can check the hard-coded and compiler-built tables of the AES-based families against it.
#ifndef ZORVANE_TEST_UNIT_CRYPTO_X11_GF256_REFERENCE_H
#define ZORVANE_TEST_UNIT_CRYPTO_X11_GF256_REFERENCE_H

#include <array>
#include <cstdint>

namespace gf256 {

// Carry-less product, then reduction by x^8 + x^4 + x^3 + x + 1 from the top bit down.
inline uint8_t Mul(uint8_t a, uint8_t b)
{
    unsigned p = 0;
    for (int i = 0; i < 8; ++i) {
        if ((b >> i) & 1) p ^= unsigned{a} << i;
    }
    for (int bit = 14; bit >= 8; --bit) {
        if ((p >> bit) & 1) p ^= 0x11bu << (bit - 8);
    }
    return static_cast<uint8_t>(p);
}

// Multiplicative inverse as a^254 (0 maps to 0).
inline uint8_t Inverse(uint8_t a)
{
    uint8_t r = 1;
    for (int i = 0; i < 254; ++i) r = Mul(r, a);
    return r;
}

// FIPS 197 section 5.1.1: the inverse, then the affine map b ^ rotl(b,1..4) ^ 0x63.
inline std::array<uint8_t, 256> Sbox()
{
    auto rotl = [](uint8_t v, int s) { return static_cast<uint8_t>((v << s) | (v >> (8 - s))); };
    std::array<uint8_t, 256> s{};
    for (int a = 0; a < 256; ++a) {
        const uint8_t b = Inverse(static_cast<uint8_t>(a));
        s[a] = static_cast<uint8_t>(b ^ rotl(b, 1) ^ rotl(b, 2) ^ rotl(b, 3) ^ rotl(b, 4) ^ 0x63);
    }
    return s;
}

} // namespace gf256

#endif // ZORVANE_TEST_UNIT_CRYPTO_X11_GF256_REFERENCE_H
