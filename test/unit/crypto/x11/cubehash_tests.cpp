/*
 * Checks the four CubeHash widths against known answers, the accelerated form against the portable
 * one, and the stored initial states against a model of the round. The loops walk kMembers and
 * kWidths by one shared index. The choice of form is made through SetPortableOnly, which takes no
 * part in any one context, so the portable run keeps a scope object alive while it hashes.
 * ModelRound uses nothing from the implementation, which lets it judge the stored states
 * independently.
 */
#include "crypto/x11/cubehash.h"

#include "x11_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using Member = x11test::Member<CubeHashContext>;
const Member kMembers[] = {
    {CubeHash224Init, CubeHash224Update, CubeHash224Close, CubeHash224AddBitsAndClose},
    {CubeHash256Init, CubeHash256Update, CubeHash256Close, CubeHash256AddBitsAndClose},
    {CubeHash384Init, CubeHash384Update, CubeHash384Close, CubeHash384AddBitsAndClose},
    {CubeHash512Init, CubeHash512Update, CubeHash512Close, CubeHash512AddBitsAndClose},
};
// Digest bits of the kMembers entry at the same index; the two arrays must keep the same order.
const int kWidths[] = {224, 256, 384, 512};

TEST(CubeHashTest, KnownAnswersEveryWidth)
{
    // A result of zero fails, so a run that checked no vectors cannot pass.
    EXPECT_GT(x11test::CheckMember<CubeHashContext>("cubehash", 224,
                  {CubeHash224Init, CubeHash224Update, CubeHash224Close, CubeHash224AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<CubeHashContext>("cubehash", 256,
                  {CubeHash256Init, CubeHash256Update, CubeHash256Close, CubeHash256AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<CubeHashContext>("cubehash", 384,
                  {CubeHash384Init, CubeHash384Update, CubeHash384Close, CubeHash384AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<CubeHashContext>("cubehash", 512,
                  {CubeHash512Init, CubeHash512Update, CubeHash512Close, CubeHash512AddBitsAndClose}), 0u);
}

TEST(CubeHashTest, KnownAnswersOnThePortableForm)
{
    // Needs a name: an unnamed temporary would be destroyed at the semicolon, before the loop
    // runs.
    x11test::PortableOnly scope(cubehash_detail::SetPortableOnly);
    for (int i = 0; i < 4; ++i) EXPECT_GT(x11test::CheckMember("cubehash", kWidths[i], kMembers[i]), 0u);
}

TEST(CubeHashTest, AcceleratedFormMatchesPortable)
{
    // The skip returns from the test, so the loop below runs only where there are two forms to
    // compare.
    if (!cubehash_detail::HasAccelerated()) GTEST_SKIP() << "no accelerated CubeHash on this processor";
    for (int i = 0; i < 4; ++i) {
        x11test::ExpectFastMatchesPortable("cubehash", kMembers[i], kWidths[i] / 8, cubehash_detail::SetPortableOnly);
    }
}

// The round written out step by step with real swaps, as a model of the unrolled one.
void ModelRound(uint32_t* x)
{
    auto rotl = [](uint32_t v, int s) { return (v << s) | (v >> (32 - s)); };
    for (int i = 0; i < 16; ++i) x[16 + i] += x[i];
    for (int i = 0; i < 16; ++i) x[i] = rotl(x[i], 7);
    for (int i = 0; i < 8; ++i) std::swap(x[i], x[i + 8]);
    for (int i = 0; i < 16; ++i) x[i] ^= x[16 + i];
    // Lists just the lower index of each pair, as 16 with 18 and 17 with 19; visiting both ends
    // would swap the words back.
    for (int i : {0, 1, 4, 5, 8, 9, 12, 13}) std::swap(x[16 + i], x[18 + i]);
    for (int i = 0; i < 16; ++i) x[16 + i] += x[i];
    for (int i = 0; i < 16; ++i) x[i] = rotl(x[i], 11);
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11}) std::swap(x[i], x[i + 4]);
    for (int i = 0; i < 16; ++i) x[i] ^= x[16 + i];
    for (int i = 0; i < 16; i += 2) std::swap(x[16 + i], x[17 + i]);
}

// Each stored initial state is x0 = h/8, x1 = 32, x2 = 16 after 160 rounds.
TEST(CubeHashTest, InitialStatesFollowFromTheirParameters)
{
    const std::pair<unsigned, void (*)(CubeHashContext*)> members[] = {
        {224, CubeHash224Init}, {256, CubeHash256Init}, {384, CubeHash384Init}, {512, CubeHash512Init}};
    for (const auto& [bits, init] : members) {
        // The other 29 words start at zero. For CubeHash-224 the first word is 224 / 8 = 28, the
        // digest length in bytes.
        uint32_t x[32] = {bits / 8, 32, 16};
        for (int r = 0; r < 160; ++r) ModelRound(x);
        CubeHashContext ctx;
        init(&ctx);
        EXPECT_EQ(ctx.ptr, 0u);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(ctx.x[i], x[i]) << "CubeHash-" << bits << " word " << i;
    }
}

} // namespace
