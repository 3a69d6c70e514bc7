#include "crypto/sha1.h"

#include "hash_test_util.h"

#include <gtest/gtest.h>

using hash_test::Bytes;
using hash_test::DigestHex;

TEST(Sha1, NistExampleMessages)
{
    EXPECT_EQ(DigestHex<CSHA1>(Bytes("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(DigestHex<CSHA1>(Bytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(DigestHex<CSHA1>(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(DigestHex<CSHA1>(Bytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                                     "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu")),
              "a49b2446a02c645bf419f995b67091253a04a259");
    EXPECT_EQ(hash_test::MillionAHex<CSHA1>(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, AnySplitGivesTheDigestOfOneWrite) { hash_test::ExpectSplitsAgree<CSHA1, 64>(); }

TEST(Sha1, FinalizeDoesNotReset)
{
    hash_test::ExpectFinalizeDoesNotReset<CSHA1>(hash_test::ThreeBytePadding(64, 8, true));
}
