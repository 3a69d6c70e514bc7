/*
 * Checks the SHA-512 hasher against fixed digests and against its own portable compression, with
 * the same test bodies run for each listed compression. Sha512Api adapts the hasher and its
 * selection functions to the static interface that the shared hash_test templates take, and those
 * templates hold most of the test logic. The TEST_P bodies name no compression: the parameter
 * reaches the fixture from kAll through the instantiation. The selection belongs to no hasher
 * object, so a change to it outlasts the hasher that used it and has to be undone.
 */
#include "crypto/sha512.h"

#include "hash_implementation_test.h"
#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <ostream>

using hash_test::Bytes;
using hash_test::DigestHex;

// Test names and messages show the compression by name.
void PrintTo(SHA512Implementation impl, std::ostream* os) { *os << SHA512ImplementationName(impl); }

namespace {

struct Sha512Api {
    using Hasher = CSHA512;
    using Id = SHA512Implementation;
    static constexpr Id kPortable = Id::kPortable;
    // Each entry becomes one run of every TEST_P below, whether or not this processor has it, so a
    // new compression is covered only once it is listed here.
    static constexpr Id kAll[] = {Id::kPortable, Id::kAvx2, Id::kAvx512};
    static const char* Name(Id impl) { return SHA512ImplementationName(impl); }
    static bool Available(Id impl) { return SHA512ImplementationAvailable(impl); }
    static Id Current() { return SHA512CurrentImplementation(); }
    static bool Select(Id impl) { return SHA512SelectImplementation(impl); }
};

// Runs the test body under one compression and puts the automatic choice back afterwards.
using Sha512Impl = hash_test::ImplementationTest<Sha512Api>;

TEST_P(Sha512Impl, NistExampleMessages)
{
    EXPECT_EQ(DigestHex<CSHA512>(Bytes("")),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
              "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
    EXPECT_EQ(DigestHex<CSHA512>(Bytes("abc")),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(DigestHex<CSHA512>(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
              "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445");
    // 112 bytes is the shortest message whose padding spills: 112 + 1 marker byte + 16 length
    // bytes = 129, one more than a block.
    EXPECT_EQ(DigestHex<CSHA512>(Bytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                                       "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu")),
              "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
              "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909");
    // A million bytes make 7812 whole blocks and 64 bytes over, so the chaining value must survive
    // a long run.
    EXPECT_EQ(hash_test::MillionAHex<CSHA512>(),
              "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
              "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
}

// Covers 111 bytes (one block with padding), 112..127 (padding spills) and whole blocks.
TEST_P(Sha512Impl, AnySplitGivesTheDigestOfOneWrite) { hash_test::ExpectSplitsAgree<CSHA512, 128>(); }

TEST_P(Sha512Impl, FinalizeDoesNotReset)
{
    hash_test::ExpectFinalizeDoesNotReset<CSHA512>(hash_test::ThreeBytePadding(128, 16, true));
}

TEST_P(Sha512Impl, AgreesWithPortableOnRandomInputs)
{
    hash_test::ExpectAgreesWithPortableOnRandomInputs<Sha512Api, 128>();
}

TEST_P(Sha512Impl, AgreesWithPortableOnLongRunsOfBlocks)
{
    hash_test::ExpectAgreesWithPortableOnLongRunsOfBlocks<Sha512Api, 128>();
}

INSTANTIATE_TEST_SUITE_P(AllCompressions, Sha512Impl, ::testing::ValuesIn(Sha512Api::kAll),
                         hash_test::InstanceName<Sha512Api>);

// A plain TEST outside the parameterised suite, so it runs once and not per compression.
TEST(Sha512Select, RefusesWhatTheProcessorLacksAndKeepsTheChoice)
{
    hash_test::ExpectSelectionRefusesWhatTheProcessorLacks<Sha512Api>();
}

} // namespace
