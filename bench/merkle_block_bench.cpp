// Building the merkle block a light client asks for: a 5000-transaction block matched against a
// loaded connection filter, beside the plain merkle root of the same block. The counter
// "x_root" is the merkle block's time as a multiple of the root's.
#include "net/bloom_filter.h"
#include "p2p/merkle_block.h"
#include "primitives/block.h"
#include "primitives/merkle.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int BLOCK_TRANSACTIONS = 5000;
constexpr int MATCHED_TRANSACTIONS = 10;

uint256 Numbered(uint32_t n)
{
    uint256 hash;
    for (int i = 0; i < 4; i++) hash.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    hash.begin()[31] = 0x42;
    return hash;
}

// Transactions of one input and two pay-to-key-hash outputs each.
CBlock LargeBlock()
{
    CBlock block;
    for (uint32_t i = 0; i < BLOCK_TRANSACTIONS; i++) {
        CMutableTransaction tx;
        tx.vin.emplace_back(COutPoint(Numbered(i), 0), CScript() << std::vector<unsigned char>(72, 0x30));
        for (uint32_t k = 0; k < 2; k++) {
            const std::vector<unsigned char> keyHash(20, static_cast<unsigned char>(i * 2 + k));
            tx.vout.emplace_back(1000, CScript() << OP_DUP << OP_HASH160 << keyHash << OP_EQUALVERIFY << OP_CHECKSIG);
        }
        block.vtx.emplace_back(tx);
    }
    block.hashMerkleRoot = BlockMerkleRoot(block);
    return block;
}

// A wallet's filter that knows a few of the block's transactions.
CBloomFilter WalletFilter(const CBlock& block)
{
    CBloomFilter filter(1000, 0.0001, 5, BLOOM_UPDATE_NONE);
    for (int i = 0; i < MATCHED_TRANSACTIONS; i++) filter.Insert(block.vtx[i * 499].GetHash());
    return filter;
}

double SecondsPerRoot(const CBlock& block)
{
    constexpr int rounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++) benchmark::DoNotOptimize(BlockMerkleRoot(block));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void MerkleBlockFromFilter(benchmark::State& state)
{
    const CBlock block = LargeBlock();
    CBloomFilter filter = WalletFilter(block);
    size_t nMatched = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CMerkleBlock merkleBlock(block, filter);
        nMatched = merkleBlock.vMatchedTxn.size();
        benchmark::DoNotOptimize(merkleBlock);
    }
    const double perBlock =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    state.counters["matched"] = static_cast<double>(nMatched);
    state.counters["x_root"] = perBlock / SecondsPerRoot(block);
}
BENCHMARK(MerkleBlockFromFilter)->Unit(benchmark::kMicrosecond);

void MerkleRootOfLargeBlock(benchmark::State& state)
{
    const CBlock block = LargeBlock();
    for (auto _ : state) benchmark::DoNotOptimize(BlockMerkleRoot(block));
}
BENCHMARK(MerkleRootOfLargeBlock)->Unit(benchmark::kMicrosecond);

} // namespace
