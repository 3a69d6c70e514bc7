// The per-message costs of a peer connection: cutting a received stream of 200-byte messages,
// recording inventory a peer knows in its rolling filter and asking it, and matching a
// transaction against a loaded connection filter.
#include "chainparams/chainparams.h"
#include "net/bloom_filter.h"
#include "net/node.h"
#include "net/rolling_bloom_filter.h"
#include "primitives/transaction.h"
#include "util/base_chain_params.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

namespace {

// 1000 messages of 176 payload bytes; start bytes and checksums are not checked while cutting.
std::vector<char> MessageStream()
{
    // Each message is a 24-byte header and 176 payload bytes, so the result holds exactly 200000
    // bytes and ends on a message boundary.
    std::vector<char> stream;
    for (int i = 0; i < 1000; ++i) {
        // The payload length is little-endian at offset 16, after 4 start bytes and a 12-byte
        // command, so 176 there must match the fill count below or the cutting loses step. The
        // remaining 7 bytes are zeroed by the initializer.
        const char header[24] = {0, 0, 0, 0, 't', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(176)};
        stream.insert(stream.end(), header, header + 24);
        stream.insert(stream.end(), 176, static_cast<char>(i));
    }
    return stream;
}

// No socket is involved: the stream is fed straight to the node in pieces of at most 65536 bytes,
// three full ones and a last one of 3392. The first ends 136 bytes into message 328, so the node
// has to carry a partial message from one call to the next. Draining the node at the end of an
// iteration keeps messages from piling up over the run.
void ReceiveMessages(benchmark::State& state)
{
    SelectParams(CBaseChainParams::REGTEST);
    const std::vector<char> stream = MessageStream();
    CNode node(0, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(), "", true, false);
    std::list<CNetMessage> taken;
    for (auto _ : state) {
        for (size_t pos = 0; pos < stream.size(); pos += 65536) {
            bool complete = false;
            const size_t n = std::min<size_t>(65536, stream.size() - pos);
            if (!node.ReceiveBytes(stream.data() + pos, static_cast<unsigned int>(n), complete)) {
                state.SkipWithError("refused");
            }
            if (complete) node.HandOffCompleteMessages(1u << 30);
        }
        while (node.TakeMessageToProcess(1u << 30, taken)) taken.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(ReceiveMessages);

void KnownInventoryFilter(benchmark::State& state)
{
    CRollingBloomFilter filter(50000, 0.000001);
    uint256 hash;
    uint64_t n = 0;
    for (auto _ : state) {
        // The counter moves before the copy, so each pass inserts a new hash, and the question
        // after it is about an element just added: the hit path.
        std::memcpy(hash.begin(), &++n, sizeof(n));
        filter.Insert(hash);
        benchmark::DoNotOptimize(filter.Contains(hash));
    }
}
BENCHMARK(KnownInventoryFilter);

// The filter holds twenty bytes of 9 while the outputs pay to hashes of 3s and 4s, so apart from a
// false positive this is a miss and matching cannot stop early.
void MatchTransaction(benchmark::State& state)
{
    CMutableTransaction mtx;
    using Bytes = std::vector<unsigned char>;
    for (unsigned char i = 0; i < 2; ++i) {
        mtx.vin.emplace_back(COutPoint(uint256(Bytes(32, i)), 0), CScript() << Bytes(72, 1) << Bytes(33, 2));
        const CScript payToKeyHash = CScript() << OP_DUP << OP_HASH160 << Bytes(20, 3 + i) << OP_EQUALVERIFY
                                               << OP_CHECKSIG;
        mtx.vout.emplace_back(1000, payToKeyHash);
    }
    const CTransaction tx(mtx);
    // With BLOOM_UPDATE_NONE a match adds nothing to the filter, so iterations all see the same
    // one.
    CBloomFilter filter(1000, 0.0001, 0, BLOOM_UPDATE_NONE);
    filter.Insert(std::vector<unsigned char>(20, 9));
    for (auto _ : state) benchmark::DoNotOptimize(filter.IsRelevantAndUpdate(tx));
}
BENCHMARK(MatchTransaction);

} // namespace
