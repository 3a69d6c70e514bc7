#include "crypto/x11/aes_round.h"

namespace aes {
namespace {

constexpr uint32_t Rotl32(uint32_t v, int s) { return s == 0 ? v : (v << s) | (v >> (32 - s)); }

constexpr RoundTables MakeRoundTables()
{
    RoundTables r{};
    for (int a = 0; a < 256; ++a) {
        const uint8_t s = kSbox[a];
        const uint32_t t0 = uint32_t{GfMul(s, 2)} | uint32_t{s} << 8 | uint32_t{s} << 16 |
                            uint32_t{GfMul(s, 3)} << 24;
        for (int k = 0; k < 4; ++k) r.t[k][a] = Rotl32(t0, 8 * k);
    }
    return r;
}

} // namespace

// Built by the compiler: constant data in the image, nothing is computed at run time.
alignas(64) extern constexpr RoundTables kRoundTables = MakeRoundTables();

} // namespace aes
