/*
 * Runs one set of SHA-1 checks under each compression listed in Sha1Api::kAll. Sha1Api gives the
 * SHA-1 selection functions the common names that the shared fixture and checks use as a template
 * argument. Expected values are fixed digests, the digest of a single Write, or the portable
 * result. The selection is made through free functions rather than on a hasher, so the fixture has
 * to restore it between tests.
 */
#include "crypto/sha1.h"

#include "hash_implementation_test.h"
#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <ostream>

using hash_test::Bytes;
using hash_test::DigestHex;

// Test names and messages show the compression by name.
void PrintTo(SHA1Implementation impl, std::ostream* os) { *os << SHA1ImplementationName(impl); }

namespace {

struct Sha1Api {
    using Hasher = CSHA1;
    using Id = SHA1Implementation;
    static constexpr Id kPortable = Id::kPortable;
    // ValuesIn reads this list below, so a compression missing from it gets no test instances.
    static constexpr Id kAll[] = {Id::kPortable, Id::kSsse3, Id::kAvx2, Id::kShaNi};
    static const char* Name(Id impl) { return SHA1ImplementationName(impl); }
    static bool Available(Id impl) { return SHA1ImplementationAvailable(impl); }
    static Id Current() { return SHA1CurrentImplementation(); }
    static bool Select(Id impl) { return SHA1SelectImplementation(impl); }
};

// Runs the test body under one compression and puts the automatic choice back afterwards.
using Sha1Impl = hash_test::ImplementationTest<Sha1Api>;

TEST_P(Sha1Impl, NistExampleMessages)
{
    EXPECT_EQ(DigestHex<CSHA1>(Bytes("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(DigestHex<CSHA1>(Bytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(DigestHex<CSHA1>(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // 112 bytes, so the message ends inside its second block and the padding still fits there: 112
    // + 1 + 8 = 121, under 128.
    EXPECT_EQ(DigestHex<CSHA1>(Bytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                                     "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu")),
              "a49b2446a02c645bf419f995b67091253a04a259");
    EXPECT_EQ(hash_test::MillionAHex<CSHA1>(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST_P(Sha1Impl, AnySplitGivesTheDigestOfOneWrite) { hash_test::ExpectSplitsAgree<CSHA1, 64>(); }

TEST_P(Sha1Impl, FinalizeDoesNotReset)
{
    // Big-endian length: the 24 is the last of the 61 padding bytes, byte 63 of the block.
    hash_test::ExpectFinalizeDoesNotReset<CSHA1>(hash_test::ThreeBytePadding(64, 8, true));
}

TEST_P(Sha1Impl, AgreesWithPortableOnRandomInputs)
{
    hash_test::ExpectAgreesWithPortableOnRandomInputs<Sha1Api, 64>();
}

TEST_P(Sha1Impl, AgreesWithPortableOnLongRunsOfBlocks)
{
    hash_test::ExpectAgreesWithPortableOnLongRunsOfBlocks<Sha1Api, 64>();
}

INSTANTIATE_TEST_SUITE_P(AllCompressions, Sha1Impl, ::testing::ValuesIn(Sha1Api::kAll),
                         hash_test::InstanceName<Sha1Api>);

// A plain TEST, so it runs once and not per compression.
TEST(Sha1Select, RefusesWhatTheProcessorLacksAndKeepsTheChoice)
{
    hash_test::ExpectSelectionRefusesWhatTheProcessorLacks<Sha1Api>();
}

} // namespace
