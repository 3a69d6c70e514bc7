/*
 * Checks SHAvite-3 against known answers at four digest widths, then holds the accelerated
 * compressions to the portable ones. One template serves both block sizes: it gives each form its
 * own copy of the chaining value with the same counter and block, and expects identical results.
 */
#include "crypto/x11/shavite.h"

#include "crypto/x11/x11_vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

TEST(ShaviteTest, KnownAnswersEveryWidth)
{
    using Small = x11test::Member<ShaviteSmallContext>;
    using Big = x11test::Member<ShaviteBigContext>;
    EXPECT_GT(x11test::CheckMember("shavite", 224,
                                   Small{Shavite224Init, Shavite224Update, Shavite224Close, Shavite224AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("shavite", 256,
                                   Small{Shavite256Init, Shavite256Update, Shavite256Close, Shavite256AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("shavite", 384,
                                   Big{Shavite384Init, Shavite384Update, Shavite384Close, Shavite384AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("shavite", 512,
                                   Big{Shavite512Init, Shavite512Update, Shavite512Close, Shavite512AddBitsAndClose}),
              0u);
}

// The accelerated compression against the portable one on random chaining values, blocks and
// counters, including all-zero and all-one counters (every counter word enters the key both
// plain and complemented).
template <size_t kH, size_t kBlock, size_t kCount>
void CompareCompressions(void (*portable)(uint32_t*, const uint32_t*, const unsigned char*),
                         bool (*accelerated)(uint32_t*, const uint32_t*, const unsigned char*))
{
    // The seed is the chaining length, so a failing iteration number names the same input on the
    // next run.
    std::mt19937 rng(kH);
    for (int iter = 0; iter < 200; ++iter) {
        uint32_t a[kH], b[kH], count[kCount];
        unsigned char block[kBlock];
        for (auto& w : a) w = rng();
        // Each form updates its chaining value in place, so b has to be filled before a is
        // changed.
        std::memcpy(b, a, sizeof(a));
        for (auto& byte : block) byte = static_cast<unsigned char>(rng());
        // Iterations 0, 3, 6 use zero counters, 1, 4, 7 all ones, and 2, 5, 8 random words; the
        // generator advances here only in the random case.
        for (auto& w : count) w = iter % 3 == 0 ? 0 : iter % 3 == 1 ? 0xffffffffu : rng();
        portable(a, count, block);
        // False means the form is unavailable, not that the results differ; the skip leaves this
        // helper but not the calling test.
        if (!accelerated(b, count, block)) GTEST_SKIP() << "no accelerated SHAvite-3 compression on this processor";
        ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "iteration " << iter;
    }
}

TEST(ShaviteTest, AcceleratedCompressionMatchesPortable)
{
    // The sizes appear nowhere in the function pointer types, so the compiler cannot catch a wrong
    // one. They are chaining words, block bytes and counter words: 8 words make 256 bits, 16 make
    // 512.
    CompareCompressions<8, 64, 2>(shavite_detail::CompressSmallPortable, shavite_detail::CompressSmallAccelerated);
    CompareCompressions<16, 128, 4>(shavite_detail::CompressBigPortable, shavite_detail::CompressBigAccelerated);
}

} // namespace
