#include "crypto/sha256.h"

#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

const SHA256Implementation kAllImplementations[] = {SHA256Implementation::kPortable, SHA256Implementation::kSse41,
                                                    SHA256Implementation::kAvx2, SHA256Implementation::kShaNi};

// Runs the test body under one compression and puts the automatic choice back afterwards.
class Sha256Impl : public ::testing::TestWithParam<SHA256Implementation>
{
protected:
    void SetUp() override
    {
        saved_ = SHA256CurrentImplementation();
        if (!SHA256SelectImplementation(GetParam())) {
            GTEST_SKIP() << SHA256ImplementationName(GetParam()) << " is not available on this processor";
        }
    }
    void TearDown() override { SHA256SelectImplementation(saved_); }

    // Digests of the same input under the portable compression.
    static std::string PortableHex(const unsigned char* data, size_t len)
    {
        const SHA256Implementation now = SHA256CurrentImplementation();
        SHA256SelectImplementation(SHA256Implementation::kPortable);
        std::string hex = DigestHex<CSHA256>(data, len);
        SHA256SelectImplementation(now);
        return hex;
    }

private:
    SHA256Implementation saved_ = SHA256Implementation::kPortable;
};

struct Vector {
    std::string message;
    const char* digest;
};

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
    h.Write(nullptr, 0).Write(nullptr, 0).Finalize(out);
    EXPECT_EQ(Hex(out, 32), kNistVectors[0].digest);
}

TEST_P(Sha256Impl, AnySplitGivesTheDigestOfOneWrite) { hash_test::ExpectSplitsAgree<CSHA256, 64>(); }

TEST_P(Sha256Impl, FinalizeDoesNotReset)
{
    hash_test::ExpectFinalizeDoesNotReset<CSHA256>(hash_test::ThreeBytePadding(64, 8, true));
}

// Random lengths 0..300 at random (often unaligned) addresses, written in two pieces split at a
// random point, against one Write under the portable compression.
TEST_P(Sha256Impl, AgreesWithPortableOnRandomInputs)
{
    std::mt19937_64 rng(0x5eed);
    for (int iter = 0; iter < 2000; ++iter) {
        const size_t len = rng() % 301, offset = rng() % 16, split = len == 0 ? 0 : rng() % (len + 1);
        const std::vector<unsigned char> buf = hash_test::RandomBytes(rng, len + offset);
        const unsigned char* msg = buf.data() + offset;
        CSHA256 h;
        unsigned char out[32];
        h.Write(msg, split).Write(msg + split, len - split).Finalize(out);
        ASSERT_EQ(Hex(out, 32), PortableHex(msg, len)) << "length " << len << ", split " << split;
    }
}

// Whole blocks in one Write reach the compressions as runs of that many blocks: the accelerated ones
// treat short runs, pairs, a pair's successor and an odd last block differently. Each count also
// gets a ragged tail so the buffered path follows a long run.
TEST_P(Sha256Impl, AgreesWithPortableOnLongRunsOfBlocks)
{
    std::mt19937_64 rng(0xb10c);
    const size_t kBlockCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 64, 257};
    for (size_t blocks : kBlockCounts) {
        for (size_t tail : {size_t{0}, size_t{37}}) {
            const size_t len = 64 * blocks + tail;
            const std::vector<unsigned char> buf = hash_test::RandomBytes(rng, len + 1);
            const unsigned char* msg = buf.data() + 1;  // unaligned on purpose
            unsigned char out[32];
            CSHA256().Write(msg, len).Finalize(out);
            ASSERT_EQ(Hex(out, 32), PortableHex(msg, len)) << blocks << " blocks, tail " << tail;
        }
    }
}

// Reference double SHA-256 of each 64-byte input with two plain hashers.
std::vector<unsigned char> DoubleShaEach(const std::vector<unsigned char>& in)
{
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
    for (size_t count = 0; count <= 21; ++count) {
        const std::vector<unsigned char> in = hash_test::RandomBytes(rng, 64 * count);
        const std::vector<unsigned char> expected = DoubleShaEach(in);
        std::vector<unsigned char> out(32 * count + 1, 0xee);
        SHA256D64(out.data(), in.data(), count);
        EXPECT_EQ(Hex(out.data(), 32 * count), Hex(expected.data(), expected.size())) << count << " inputs";
        EXPECT_EQ(out.back(), 0xee) << "wrote past the end, " << count << " inputs";
        std::vector<unsigned char> inplace = in;
        SHA256D64(inplace.data(), inplace.data(), count);
        EXPECT_EQ(Hex(inplace.data(), 32 * count), Hex(expected.data(), expected.size())) << count << " in place";
    }
}

INSTANTIATE_TEST_SUITE_P(AllCompressions, Sha256Impl, ::testing::ValuesIn(kAllImplementations),
                         [](const ::testing::TestParamInfo<SHA256Implementation>& info) {
                             std::string name = SHA256ImplementationName(info.param);
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
                                        name.end());
                             return name;
                         });

TEST(Sha256Select, RefusesWhatTheProcessorLacksAndKeepsTheChoice)
{
    const SHA256Implementation before = SHA256CurrentImplementation();
    EXPECT_TRUE(SHA256ImplementationAvailable(SHA256Implementation::kPortable));
    EXPECT_TRUE(SHA256ImplementationAvailable(before));
    for (SHA256Implementation impl : kAllImplementations) {
        const bool ok = SHA256SelectImplementation(impl);
        EXPECT_EQ(ok, SHA256ImplementationAvailable(impl));
        EXPECT_EQ(SHA256CurrentImplementation(), ok ? impl : before);
        SHA256SelectImplementation(before);
    }
    EXPECT_EQ(SHA256CurrentImplementation(), before);
}

} // namespace
