/*
 * Checks CRIPEMD160 against fixed digests, then passes it to the shared checks for split messages
 * and for writing on after Finalize.
 */
#include "crypto/ripemd160.h"

#include "hash_test_util.h"

#include <gtest/gtest.h>

using hash_test::Bytes;
using hash_test::DigestHex;

TEST(Ripemd160, ReferenceVectors)
{
    // The 56-character message is the shortest length whose padding spills into a second block,
    // since 56 + 1 + 8 = 65; the 80-character one fills a block before its padding starts.
    const struct {
        std::string message;
        const char* digest;
    } vectors[] = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(DigestHex<CRIPEMD160>(Bytes(v.message)), v.digest) << '"' << v.message << '"';
    }
    EXPECT_EQ(hash_test::MillionAHex<CRIPEMD160>(), "52783243c1697bdbe16d37f97f68f08325dc1528");
}

// With a block of 64 the shared check covers each length from 0 to 5 * 64 + 7 = 327.
TEST(Ripemd160, AnySplitGivesTheDigestOfOneWrite) { hash_test::ExpectSplitsAgree<CRIPEMD160, 64>(); }

// The length field is little-endian here: its first byte is the lowest byte of the bit count.
TEST(Ripemd160, FinalizeDoesNotResetAndPadsLittleEndian)
{
    // The padding has 61 bytes, with 24 at index 61 - 8 = 53, which is byte 56 of the padded
    // block.
    hash_test::ExpectFinalizeDoesNotReset<CRIPEMD160>(hash_test::ThreeBytePadding(64, 8, false));
}
