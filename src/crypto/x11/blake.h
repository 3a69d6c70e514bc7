// BLAKE, final-round version: BLAKE-224 and BLAKE-256 on 32-bit words (14 rounds, 64-byte
// blocks), BLAKE-384 and BLAKE-512 on 64-bit words (16 rounds, 128-byte blocks), salt zero.
// BLAKE-512 is the first stage of the X11 proof-of-work chain.
//
// Every member follows the X11 calling convention: Init, any number of Updates, then one
// Close or AddBitsAndClose, which writes exactly the digest (28, 32, 48 or 64 bytes) and
// leaves the context as Init does, so the next message may follow at once. Nothing can
// fail and nothing is checked: the caller passes readable data, a dst of the digest size
// and, for AddBitsAndClose, n in 0..7 (the n top bits of the low byte of ub are appended;
// the other bits of ub are ignored). Contexts are plain values; no heap, no shared state.
#ifndef ZORVANE_CRYPTO_X11_BLAKE_H
#define ZORVANE_CRYPTO_X11_BLAKE_H

#include <cstddef>
#include <cstdint>

// State of BLAKE-224 and BLAKE-256.
struct BlakeSmallContext {
    unsigned char buf[64];  // partial block not yet compressed
    size_t ptr;             // bytes held in buf; below 64 between calls
    uint32_t H[8];          // chaining value
    uint32_t S[4];          // salt, always zero
    uint32_t T0, T1;        // counter of message bits compressed so far (low, high)
};

// State of BLAKE-384 and BLAKE-512.
struct BlakeBigContext {
    unsigned char buf[128];
    size_t ptr;             // below 128 between calls
    uint64_t H[8];
    uint64_t S[4];
    uint64_t T0, T1;
};

void Blake224Init(BlakeSmallContext* ctx);
void Blake224Update(BlakeSmallContext* ctx, const void* data, size_t len);
void Blake224Close(BlakeSmallContext* ctx, void* dst);
void Blake224AddBitsAndClose(BlakeSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Blake256Init(BlakeSmallContext* ctx);
void Blake256Update(BlakeSmallContext* ctx, const void* data, size_t len);
void Blake256Close(BlakeSmallContext* ctx, void* dst);
void Blake256AddBitsAndClose(BlakeSmallContext* ctx, unsigned ub, unsigned n, void* dst);

void Blake384Init(BlakeBigContext* ctx);
void Blake384Update(BlakeBigContext* ctx, const void* data, size_t len);
void Blake384Close(BlakeBigContext* ctx, void* dst);
void Blake384AddBitsAndClose(BlakeBigContext* ctx, unsigned ub, unsigned n, void* dst);

void Blake512Init(BlakeBigContext* ctx);
void Blake512Update(BlakeBigContext* ctx, const void* data, size_t len);
void Blake512Close(BlakeBigContext* ctx, void* dst);
void Blake512AddBitsAndClose(BlakeBigContext* ctx, unsigned ub, unsigned n, void* dst);

namespace blake_detail {
// The round constants c0..c15: the leading fractional bits of pi, 512 of them in 32-bit
// words for the small members and 1024 in 64-bit words for the big ones. Exposed so the
// tests can re-derive them; the compression uses them as immediates.
inline constexpr uint32_t kSmallConstants[16] = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89,
    0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917,
};
inline constexpr uint64_t kBigConstants[16] = {
    0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0, 0x082EFA98EC4E6C89,
    0x452821E638D01377, 0xBE5466CF34E90C6C, 0xC0AC29B7C97C50DD, 0x3F84D5B5B5470917,
    0x9216D5D98979FB1B, 0xD1310BA698DFB5AC, 0x2FFD72DBD01ADFB7, 0xB8E1AFED6A267E96,
    0xBA7C9045F12C7F99, 0x24A19947B3916CF7, 0x0801F2E2858EFC16, 0x636920D871574E69,
};
} // namespace blake_detail

#endif // ZORVANE_CRYPTO_X11_BLAKE_H
