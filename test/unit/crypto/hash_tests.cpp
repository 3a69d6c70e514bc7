/*
 * Checks Hash, the SHA-256 of a SHA-256, and Hash160, the RIPEMD-160 of a SHA-256, against fixed
 * digests and against the same chains built from the separate hashers. TwoPasses supplies the
 * expected text for Hash on random inputs. Comparisons with text read the result from begin(), so
 * a result stored in reversed byte order would fail.
 */
#include "crypto/hash.h"
#include "crypto/ripemd160.h"
#include "crypto/sha256.h"

#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using hash_test::Hex;

namespace {

std::string TwoPasses(const unsigned char* data, size_t len)
{
    unsigned char first[32], second[32];
    CSHA256().Write(data, len).Finalize(first);
    CSHA256().Write(first, 32).Finalize(second);
    return Hex(second, 32);
}

TEST(Hash, EmptyRange)
{
    const unsigned char* none = nullptr;
    // SHA-256 of the SHA-256 of nothing, bytes in digest order (nothing reversed).
    EXPECT_EQ(Hex(Hash(none, none).begin(), 32), "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456");
    // RIPEMD-160 of that first SHA-256.
    EXPECT_EQ(Hex(Hash160(none, none).begin(), 20), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");
    // The same empty range through vector iterators instead of null pointers.
    const std::vector<unsigned char> empty;
    EXPECT_EQ(Hash(empty.begin(), empty.end()), Hash(none, none));
}

TEST(Hash, MatchesSeparateHashersAndKeepsDigestOrder)
{
    std::mt19937_64 rng(160);
    // 55 bytes is the longest message that pads within one 64-byte block (55 + 1 + 8 = 64); 56
    // needs a second one.
    for (size_t len : {1, 33, 55, 56, 64, 65, 200}) {
        const std::vector<unsigned char> data = hash_test::RandomBytes(rng, len);
        EXPECT_EQ(Hex(Hash(data.data(), data.data() + len).begin(), 32), TwoPasses(data.data(), len));
        unsigned char sha[32], ripemd[20];
        CSHA256().Write(data.data(), len).Finalize(sha);
        CRIPEMD160().Write(sha, 32).Finalize(ripemd);
        EXPECT_EQ(Hex(Hash160(data.begin(), data.end()).begin(), 20), Hex(ripemd, 20));
    }
    // "abc" spelt as chars goes through the same bytes.
    const char abc[] = "abc";
    const unsigned char uabc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Hash(abc, abc + 3), Hash(uabc, uabc + 3));
    EXPECT_EQ(Hex(Hash(uabc, uabc + 3).begin(), 32), "4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358");
}

} // namespace
