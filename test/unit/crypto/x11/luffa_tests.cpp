/*
 * Checks Luffa at four digest widths against known answers, first in whatever form is in force and
 * then under the portable-only switch. Where the processor has an accelerated form, the two forms
 * are also compared with each other. A last test ties the 224-bit and 256-bit members together by
 * hashing the same message through one shared context.
 */
#include "crypto/x11/luffa.h"

#include "x11_paths.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Every width's known answers, through the ctx types of the members.
void CheckAllWidths()
{
    // The braced member list gives the compiler nothing to deduce from, so the context type is
    // named. A failed EXPECT does not return, so the remaining widths are still checked.
    EXPECT_GT(x11test::CheckMember<Luffa224Context>("luffa", 224,
                  {Luffa224Init, Luffa224Update, Luffa224Close, Luffa224AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<Luffa224Context>("luffa", 256,
                  {Luffa256Init, Luffa256Update, Luffa256Close, Luffa256AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<Luffa384Context>("luffa", 384,
                  {Luffa384Init, Luffa384Update, Luffa384Close, Luffa384AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<Luffa512Context>("luffa", 512,
                  {Luffa512Init, Luffa512Update, Luffa512Close, Luffa512AddBitsAndClose}), 0u);
}

TEST(LuffaTest, KnownAnswersEveryWidth) { CheckAllWidths(); }

TEST(LuffaTest, KnownAnswersOnThePortableForm)
{
    // The guard needs a name: an unnamed temporary would be destroyed before CheckAllWidths runs.
    x11test::PortableOnly scope(luffa_detail::SetPortableOnly);
    CheckAllWidths();
}

TEST(LuffaTest, AcceleratedFormMatchesPortable)
{
    if (!luffa_detail::HasAccelerated()) GTEST_SKIP() << "no accelerated Luffa on this processor";
    const auto set = luffa_detail::SetPortableOnly;
    // The third argument is the digest length in bytes, for example 224 / 8 = 28.
    x11test::ExpectFastMatchesPortable<Luffa224Context>(
        "luffa", {Luffa224Init, Luffa224Update, Luffa224Close, Luffa224AddBitsAndClose}, 28, set);
    x11test::ExpectFastMatchesPortable<Luffa224Context>(
        "luffa", {Luffa256Init, Luffa256Update, Luffa256Close, Luffa256AddBitsAndClose}, 32, set);
    x11test::ExpectFastMatchesPortable<Luffa384Context>(
        "luffa", {Luffa384Init, Luffa384Update, Luffa384Close, Luffa384AddBitsAndClose}, 48, set);
    x11test::ExpectFastMatchesPortable<Luffa512Context>(
        "luffa", {Luffa512Init, Luffa512Update, Luffa512Close, Luffa512AddBitsAndClose}, 64, set);
}


// Luffa-224 and Luffa-256 run the same three chaining values and differ only in how many
// output words they write, also when extra bits end the message.
TEST(LuffaTest, Luffa224IsThePrefixOfLuffa256)
{
    std::mt19937 rng(5);
    // The lengths sit around the 32-byte block: empty, one byte short of it, exact, one over, two
    // whole blocks, and three blocks plus 4 bytes.
    for (size_t len : {0u, 1u, 31u, 32u, 33u, 64u, 100u}) {
        std::vector<unsigned char> msg(len);
        for (auto& b : msg) b = static_cast<unsigned char>(rng());
        // n stays within 0 to 7, since eight extra bits would be a whole byte; 0 ends the message
        // on a byte boundary.
        const unsigned ub = rng() & 0xff, n = rng() % 8;
        unsigned char d224[28], d256[32];
        Luffa224Context ctx;
        Luffa224Init(&ctx);
        Luffa224Update(&ctx, msg.data(), len);
        Luffa224AddBitsAndClose(&ctx, ub, n, d224);
        Luffa256Update(&ctx, msg.data(), len); // the close left ctx ready for either member
        Luffa256AddBitsAndClose(&ctx, ub, n, d256);
        // Only the first 28 bytes are compared; the last 4 bytes of d256 have no counterpart in
        // d224.
        EXPECT_EQ(x11test::EncodeHex(d224, 28), x11test::EncodeHex(d256, 28)) << "len " << len << " n " << n;
    }
}

} // namespace
