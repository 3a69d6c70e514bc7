/*
 * Runs the SHA-256 checks under each compression in Sha256Api::kAll, including SHA256D64, which
 * double-hashes many 64-byte inputs in one call. Sha256Api is the adapter through which the shared
 * fixture and checks reach the SHA-256 selection functions. Expected values come from fixed
 * digests, from single Writes, from the portable compression, or from DoubleShaEach, which hashes
 * each input on its own.
 */
#include "crypto/sha256.h"

#include "hash_implementation_test.h"
#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

using hash_test::Bytes;
using hash_test::DigestHex;
using hash_test::Hex;

// Test names and messages show the compression by name.
void PrintTo(SHA256Implementation impl, std::ostream* os) { *os << SHA256ImplementationName(impl); }

namespace {

struct Sha256Api {
    using Hasher = CSHA256;
    using Id = SHA256Implementation;
    static constexpr Id kPortable = Id::kPortable;
    // Each entry becomes one instance of every TEST_P in this suite; the selection test at the end
    // takes the same adapter.
    static constexpr Id kAll[] = {Id::kPortable, Id::kSse41, Id::kAvx2, Id::kShaNi};
    static const char* Name(Id impl) { return SHA256ImplementationName(impl); }
    static bool Available(Id impl) { return SHA256ImplementationAvailable(impl); }
    static Id Current() { return SHA256CurrentImplementation(); }
    static bool Select(Id impl) { return SHA256SelectImplementation(impl); }
};

// Runs the test body under one compression and puts the automatic choice back afterwards.
using Sha256Impl = hash_test::ImplementationTest<Sha256Api>;

struct Vector {
    std::string message;
    const char* digest;
};

// The empty message has to stay first, because EmptyWritesGiveTheEmptyDigest reads its digest by
// index 0.
const Vector kNistVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
};

TEST_P(Sha256Impl, NistExampleMessages)
{
    for (const Vector& v : kNistVectors) {
        EXPECT_EQ(DigestHex<CSHA256>(Bytes(v.message)), v.digest) << '"' << v.message << '"';
    }
    EXPECT_EQ(hash_test::MillionAHex<CSHA256>(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_P(Sha256Impl, EmptyWritesGiveTheEmptyDigest)
{
    CSHA256 h;
    unsigned char out[32];
    // A null pointer is acceptable input when the length is 0, and such Writes must leave the
    // digest unchanged.
    h.Write(nullptr, 0).Write(nullptr, 0).Finalize(out);
    EXPECT_EQ(Hex(out, 32), kNistVectors[0].digest);
}

TEST_P(Sha256Impl, AnySplitGivesTheDigestOfOneWrite) { hash_test::ExpectSplitsAgree<CSHA256, 64>(); }

TEST_P(Sha256Impl, FinalizeDoesNotReset)
{
    hash_test::ExpectFinalizeDoesNotReset<CSHA256>(hash_test::ThreeBytePadding(64, 8, true));
}

TEST_P(Sha256Impl, AgreesWithPortableOnRandomInputs)
{
    hash_test::ExpectAgreesWithPortableOnRandomInputs<Sha256Api, 64>();
}

TEST_P(Sha256Impl, AgreesWithPortableOnLongRunsOfBlocks)
{
    hash_test::ExpectAgreesWithPortableOnLongRunsOfBlocks<Sha256Api, 64>();
}

// Reference double SHA-256 of each 64-byte input with two plain hashers.
std::vector<unsigned char> DoubleShaEach(const std::vector<unsigned char>& in)
{
    // Each 64-byte input yields a 32-byte digest, so the output is half as long. Input i starts at
    // 64 * i and its digest at 32 * i.
    std::vector<unsigned char> out(in.size() / 2);
    for (size_t i = 0; i < in.size() / 64; ++i) {
        unsigned char first[32];
        CSHA256().Write(in.data() + 64 * i, 64).Finalize(first);
        CSHA256().Write(first, 32).Finalize(out.data() + 32 * i);
    }
    return out;
}

// Counts that exercise every batch width (8, 4) and the single-input tail, also in place.
TEST_P(Sha256Impl, BatchDoubleShaOf64ByteInputs)
{
    std::mt19937_64 rng(64);
    // The range reaches mixed cases such as 13 = 8 + 4 + 1 and 21 = 8 + 8 + 4 + 1. With 0 inputs
    // nothing may be written.
    for (size_t count = 0; count <= 21; ++count) {
        const std::vector<unsigned char> in = hash_test::RandomBytes(rng, 64 * count);
        const std::vector<unsigned char> expected = DoubleShaEach(in);
        // The one extra byte is a guard. For 3 inputs the digests take bytes 0 to 95 and byte 96
        // must still be 0xee afterwards.
        std::vector<unsigned char> out(32 * count + 1, 0xee);
        SHA256D64(out.data(), in.data(), count);
        EXPECT_EQ(Hex(out.data(), 32 * count), Hex(expected.data(), expected.size())) << count << " inputs";
        EXPECT_EQ(out.back(), 0xee) << "wrote past the end, " << count << " inputs";
        std::vector<unsigned char> inplace = in;
        // Output and input overlap here: digest 1 lands on bytes 32 to 63, which belong to input
        // 0, and digest 2 on the start of input 1. This works only if an input is read before a
        // digest is written over it.
        SHA256D64(inplace.data(), inplace.data(), count);
        // Only the first half of the buffer holds digests, so the comparison stops at 32 * count
        // and ignores what remains of the inputs.
        EXPECT_EQ(Hex(inplace.data(), 32 * count), Hex(expected.data(), expected.size())) << count << " in place";
    }
}

INSTANTIATE_TEST_SUITE_P(AllCompressions, Sha256Impl, ::testing::ValuesIn(Sha256Api::kAll),
                         hash_test::InstanceName<Sha256Api>);

// Runs once, outside the parameterised suite, since it is the selection itself that is tested.
TEST(Sha256Select, RefusesWhatTheProcessorLacksAndKeepsTheChoice)
{
    hash_test::ExpectSelectionRefusesWhatTheProcessorLacks<Sha256Api>();
}

} // namespace
