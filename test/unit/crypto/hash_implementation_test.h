// The checks every hasher with several compressions shares: a fixture that runs a test under one
// compression (skipping those the processor lacks), agreement with the portable compression on
// random inputs and long runs of blocks, and the selection hook's contract.
//
// Api describes one hasher: `using Hasher`, `using Id`, `kPortable`, `kAll` (every Id), and static
// `Name`, `Available`, `Current` and `Select` forwarding to the hasher's functions.
#ifndef ZORVANE_TEST_UNIT_CRYPTO_HASH_IMPLEMENTATION_TEST_H
#define ZORVANE_TEST_UNIT_CRYPTO_HASH_IMPLEMENTATION_TEST_H

#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace hash_test {

template <typename Api>
class ImplementationTest : public ::testing::TestWithParam<typename Api::Id>
{
protected:
    using Id = typename Api::Id;

    void SetUp() override
    {
        saved_ = Api::Current();
        if (!Api::Select(this->GetParam())) {
            GTEST_SKIP() << Api::Name(this->GetParam()) << " is not available on this processor";
        }
    }
    void TearDown() override { Api::Select(saved_); }

private:
    Id saved_ = Api::kPortable;
};

// The instance name of a compression: its short name without punctuation ("sha-ni" -> "shani").
template <typename Api>
std::string InstanceName(const ::testing::TestParamInfo<typename Api::Id>& info)
{
    std::string name = Api::Name(info.param);
    const auto punctuation = [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); };
    name.erase(std::remove_if(name.begin(), name.end(), punctuation), name.end());
    return name;
}

// Digest of data under the portable compression, the current one put back afterwards.
template <typename Api>
std::string PortableHex(const unsigned char* data, size_t len)
{
    const typename Api::Id now = Api::Current();
    Api::Select(Api::kPortable);
    std::string hex = DigestHex<typename Api::Hasher>(data, len);
    Api::Select(now);
    return hex;
}

// Random lengths up to a little over four blocks at random (often unaligned) addresses, written in
// two pieces split at a random point, against one Write under the portable compression.
template <typename Api, size_t BlockSize>
void ExpectAgreesWithPortableOnRandomInputs()
{
    using Hasher = typename Api::Hasher;
    std::mt19937_64 rng(0x5eed);
    const size_t max_len = 4 * BlockSize + 44;
    for (int iter = 0; iter < 2000; ++iter) {
        const size_t len = rng() % (max_len + 1), offset = rng() % 16, split = len == 0 ? 0 : rng() % (len + 1);
        const std::vector<unsigned char> buf = RandomBytes(rng, len + offset);
        const unsigned char* msg = buf.data() + offset;
        Hasher h;
        unsigned char out[Hasher::OUTPUT_SIZE];
        h.Write(msg, split).Write(msg + split, len - split).Finalize(out);
        ASSERT_EQ(Hex(out, sizeof(out)), PortableHex<Api>(msg, len)) << "length " << len << ", split " << split;
    }
}

// Whole blocks in one Write reach the compressions as runs of that many blocks: the accelerated ones
// treat short runs, pairs, a pair's successor and an odd last block differently. Each count also
// gets a ragged tail so the buffered path follows a long run.
template <typename Api, size_t BlockSize>
void ExpectAgreesWithPortableOnLongRunsOfBlocks()
{
    using Hasher = typename Api::Hasher;
    std::mt19937_64 rng(0xb10c);
    const size_t kBlockCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 64, 257};
    for (size_t blocks : kBlockCounts) {
        for (size_t tail : {size_t{0}, size_t{37}}) {
            const size_t len = BlockSize * blocks + tail;
            const std::vector<unsigned char> buf = RandomBytes(rng, len + 1);
            const unsigned char* msg = buf.data() + 1;  // unaligned on purpose
            unsigned char out[Hasher::OUTPUT_SIZE];
            Hasher().Write(msg, len).Finalize(out);
            ASSERT_EQ(Hex(out, sizeof(out)), PortableHex<Api>(msg, len)) << blocks << " blocks, tail " << tail;
        }
    }
}

// Selecting a compression the processor lacks fails and keeps the current one; the automatic
// choice is one the processor runs.
template <typename Api>
void ExpectSelectionRefusesWhatTheProcessorLacks()
{
    const typename Api::Id before = Api::Current();
    EXPECT_TRUE(Api::Available(Api::kPortable));
    EXPECT_TRUE(Api::Available(before));
    for (typename Api::Id impl : Api::kAll) {
        const bool ok = Api::Select(impl);
        EXPECT_EQ(ok, Api::Available(impl)) << Api::Name(impl);
        EXPECT_EQ(Api::Current(), ok ? impl : before) << Api::Name(impl);
        Api::Select(before);
    }
    EXPECT_EQ(Api::Current(), before);
}

} // namespace hash_test

#endif // ZORVANE_TEST_UNIT_CRYPTO_HASH_IMPLEMENTATION_TEST_H
