/*
 * Checks ECHO against known answers at four digest widths, then runs the portable and accelerated
 * compressions on equal inputs and compares the chaining values they leave. The second check needs
 * no stored answers, and its fixed seeds repeat the same cases on each run.
 */
#include "crypto/x11/echo.h"

#include "crypto/x11/x11_vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

TEST(EchoTest, KnownAnswersEveryWidth)
{
    using Small = x11test::Member<EchoSmallContext>;
    using Big = x11test::Member<EchoBigContext>;
    EXPECT_GT(x11test::CheckMember("echo", 224,
                                   Small{Echo224Init, Echo224Update, Echo224Close, Echo224AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("echo", 256,
                                   Small{Echo256Init, Echo256Update, Echo256Close, Echo256AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("echo", 384,
                                   Big{Echo384Init, Echo384Update, Echo384Close, Echo384AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("echo", 512,
                                   Big{Echo512Init, Echo512Update, Echo512Close, Echo512AddBitsAndClose}),
              0u);
}

// The accelerated compression against the portable one on random chaining values, blocks and
// counters, including counters whose low words are about to carry while the rounds count on.
template <size_t kV>
void CompareCompressions(void (*portable)(uint64_t[kV][2], const uint32_t*, const unsigned char*),
                         bool (*accelerated)(uint64_t[kV][2], const uint32_t*, const unsigned char*))
{
    std::mt19937_64 rng(kV);
    // Sized for the small form, whose block is 192 bytes; the big form has twice the chaining
    // value and needs only 128.
    unsigned char block[192];
    for (int iter = 0; iter < 200; ++iter) {
        uint64_t a[kV][2], b[kV][2];
        for (auto& v : a) v[0] = rng(), v[1] = rng();
        // Both forms write their result over the chaining value, so the copy must come before
        // either call.
        std::memcpy(b, a, sizeof(a));
        for (auto& byte : block) byte = static_cast<unsigned char>(rng());
        uint32_t c[4];
        for (auto& w : c) w = static_cast<uint32_t>(rng());
        // 0xfffffff8 is 8 below 2^32, so the low word wraps to 0 on the eighth count.
        if (iter % 4 == 1) c[0] = 0xfffffff8u;                             // carry into C1 mid-round
        if (iter % 4 == 2) c[0] = c[1] = c[2] = 0xffffff00u | (iter & 0xff);  // carry through to C3
        if (iter % 4 == 3) c[0] = c[1] = c[2] = c[3] = 0;
        portable(a, c, block);
        // The skip returns from this helper alone, so the test body still goes on to its next
        // comparison.
        if (!accelerated(b, c, block)) GTEST_SKIP() << "no accelerated ECHO compression on this processor";
        ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "iteration " << iter;
    }
}

TEST(EchoTest, AcceleratedCompressionMatchesPortable)
{
    // An array bound in a parameter type decays to a pointer, so kV cannot be deduced and must be
    // given.
    CompareCompressions<4>(echo_detail::CompressSmallPortable, echo_detail::CompressSmallAccelerated);
    CompareCompressions<8>(echo_detail::CompressBigPortable, echo_detail::CompressBigAccelerated);
}

} // namespace
