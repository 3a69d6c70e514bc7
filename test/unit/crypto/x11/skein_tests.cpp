#include "crypto/x11/skein.h"

#include "compat/endian.h"
#include "crypto/x11/x11_vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Width {
    unsigned bits;
    x11test::Member<SkeinContext> ops;
};

const Width kWidths[] = {
    {224, {Skein224Init, Skein224Update, Skein224Close, Skein224AddBitsAndClose}},
    {256, {Skein256Init, Skein256Update, Skein256Close, Skein256AddBitsAndClose}},
    {384, {Skein384Init, Skein384Update, Skein384Close, Skein384AddBitsAndClose}},
    {512, {Skein512Init, Skein512Update, Skein512Close, Skein512AddBitsAndClose}},
};

std::vector<unsigned char> Pattern(size_t len)
{
    std::vector<unsigned char> m(len);
    for (size_t i = 0; i < len; ++i) m[i] = static_cast<unsigned char>(i * 13 + 5);
    return m;
}

TEST(Skein, KnownAnswersEveryWidth)
{
    for (const Width& w : kWidths) {
        EXPECT_GT(x11test::CheckMember<SkeinContext>("skein", w.bits, w.ops), 0u) << w.bits;
    }
}

// Each member's stored chaining value is the configuration step of Skein: UBI, under the
// zero key, of the 32-byte configuration block ("SHA3", version 1, the output length in
// bits, no tree parameters) as the only block of type 4 (Cfg), position 32.
TEST(Skein, InitialChainingValuesAreTheConfigurationStep)
{
    for (const Width& w : kWidths) {
        unsigned char config[64] = {};
        WriteLE32(config, 0x33414853);  // "SHA3"
        WriteLE16(config + 4, 1);
        WriteLE64(config + 8, w.bits);
        uint64_t h[8] = {};
        const uint64_t flags = (4 << 1) | (1 << 7) | (1 << 8);  // type Cfg, First, Final
        SkeinUbiBlock(h, config, 32, flags << 55);

        SkeinContext ctx;
        w.ops.init(&ctx);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(ctx.h[i], h[i]) << "Skein-512-" << w.bits << " word " << i;
        EXPECT_EQ(ctx.ptr, 0u);
        EXPECT_EQ(ctx.bcount, 0u);
    }
}

// The block boundary: a full buffer is compressed only when more bytes arrive, because it
// may be the final block.
TEST(Skein, FullBlockStaysBufferedUntilMoreBytesArrive)
{
    const std::vector<unsigned char> m = Pattern(129);
    SkeinContext ctx;
    Skein512Init(&ctx);
    Skein512Update(&ctx, m.data(), 64);
    EXPECT_EQ(ctx.ptr, 64u);
    EXPECT_EQ(ctx.bcount, 0u);
    Skein512Update(&ctx, m.data() + 64, 0);
    EXPECT_EQ(ctx.ptr, 64u);
    Skein512Update(&ctx, m.data() + 64, 1);
    EXPECT_EQ(ctx.ptr, 1u);
    EXPECT_EQ(ctx.bcount, 1u);
    Skein512Update(&ctx, m.data() + 65, 64);
    EXPECT_EQ(ctx.ptr, 1u);
    EXPECT_EQ(ctx.bcount, 2u);

    // The same 129 bytes in one Update leave the same state.
    SkeinContext whole;
    Skein512Init(&whole);
    Skein512Update(&whole, m.data(), m.size());
    EXPECT_EQ(whole.ptr, 1u);
    EXPECT_EQ(whole.bcount, 2u);
    EXPECT_EQ(0, memcmp(whole.h, ctx.h, sizeof(ctx.h)));
}

// Extra bits after exactly one full buffered block: that block is compressed as not final
// and the bit-padded byte alone forms the final block, which differs from hashing the same
// 64 bytes plus that byte as plain data (BitPad is set in the tweak).
TEST(Skein, ExtraBitsAfterAFullBlockCloseWithABitPaddedBlock)
{
    const std::vector<unsigned char> m = Pattern(64);
    unsigned char with_bits[64], as_bytes[64];
    SkeinContext ctx;
    Skein512Init(&ctx);
    Skein512Update(&ctx, m.data(), m.size());
    Skein512AddBitsAndClose(&ctx, 0xFF, 3, with_bits);

    // Manual: the padded byte 111 1 0000 = 0xF0 appended, then the generic closing step.
    const unsigned char padded = 0xF0;
    Skein512Update(&ctx, m.data(), m.size());
    Skein512Update(&ctx, &padded, 1);
    Skein512Close(&ctx, as_bytes);
    EXPECT_NE(x11test::EncodeHex(with_bits, 64), x11test::EncodeHex(as_bytes, 64));

    // ub's bits below the n taken ones do not matter.
    unsigned char low_bits_differ[64];
    Skein512Update(&ctx, m.data(), m.size());
    Skein512AddBitsAndClose(&ctx, 0xE3, 3, low_bits_differ);
    EXPECT_EQ(x11test::EncodeHex(with_bits, 64), x11test::EncodeHex(low_bits_differ, 64));
}

// Shorter members start from their own chaining values: not a truncation of Skein-512-512.
TEST(Skein, ShorterMembersAreNotTruncations)
{
    const std::vector<unsigned char> m = Pattern(80);
    unsigned char full[64];
    SkeinContext ctx;
    Skein512Init(&ctx);
    Skein512Update(&ctx, m.data(), m.size());
    Skein512Close(&ctx, full);
    for (const Width& w : kWidths) {
        if (w.bits == 512) continue;
        unsigned char out[64];
        w.ops.init(&ctx);
        w.ops.update(&ctx, m.data(), m.size());
        w.ops.close(&ctx, out);
        EXPECT_NE(0, memcmp(out, full, w.bits / 8)) << w.bits;
    }
}

} // namespace
