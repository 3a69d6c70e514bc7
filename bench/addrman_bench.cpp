// The address manager with 10000 gossiped addresses: filling it, choosing outbound candidates, and
// writing and reading its "peers.dat" payload.
#include "net/addrman.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kAddresses = 10000;
// There are 10000 / 100 = 100 batches, so each batch gets a source of its own.
constexpr uint32_t kSources = 100;

// Spreads n over the four bytes, with the first kept between 24 and 123. For n = 65536 the bytes
// are 60, 0, 1, 0.
CNetAddress Ipv4(uint32_t n)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(24 + n % 100), static_cast<uint8_t>(n >> 8),
                              static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n)};
    CNetAddress addr;
    addr.SetRaw(NET_IPV4, bytes);
    return addr;
}

// Batches of 100 addresses as "addr" messages from kSources peers would bring them.
const std::vector<std::vector<CPeerAddress>>& Batches()
{
    // Built on the first call and then shared, so each benchmark fills its manager from the same
    // list.
    static const std::vector<std::vector<CPeerAddress>> batches = [] {
        std::vector<std::vector<CPeerAddress>> v(kAddresses / 100);
        for (uint32_t i = 0; i < kAddresses; ++i) {
            // The product wraps modulo 2^32. The multiplier is odd, so different i give different
            // products, scattered over the whole range instead of running in sequence.
            CPeerAddress peer(CNetEndpoint(Ipv4(i * 2654435761u), 7899), NODE_NETWORK);
            peer.nTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
            v[i / 100].push_back(peer);
        }
        return v;
    }();
    return batches;
}

void Fill(CAddrMan& addrman)
{
    const auto& batches = Batches();
    for (size_t i = 0; i < batches.size(); ++i) {
        // The shift puts the batch number into the third byte of the source address and also
        // varies the first.
        addrman.Add(batches[i], Ipv4(static_cast<uint32_t>(i % kSources) << 16), 2 * 60 * 60);
    }
}

void AddrManAdd(benchmark::State& state)
{
    auto addrman = std::make_unique<CAddrMan>();
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied with the clock stopped: each pass must add to an empty manager, since adding
        // known addresses again would be different work.
        addrman->Clear();
        state.ResumeTiming();
        Fill(*addrman);
    }
    state.SetItemsProcessed(state.iterations() * kAddresses);
}
BENCHMARK(AddrManAdd)->Unit(benchmark::kMillisecond);

void AddrManSelect(benchmark::State& state)
{
    auto addrman = std::make_unique<CAddrMan>();
    Fill(*addrman);
    // Marks some entries good before timing, so that selection does not run on a manager with only
    // untried addresses. A pick may repeat, so 500 is an upper limit.
    for (uint32_t i = 0; i < 500; ++i) {
        const CAddrManEntry chosen = addrman->Select();
        addrman->MarkGood(chosen);
    }
    for (auto _ : state) benchmark::DoNotOptimize(addrman->Select());
}
BENCHMARK(AddrManSelect);

void AddrManGetAddresses(benchmark::State& state)
{
    auto addrman = std::make_unique<CAddrMan>();
    Fill(*addrman);
    for (auto _ : state) benchmark::DoNotOptimize(addrman->GetAddresses());
}
BENCHMARK(AddrManGetAddresses)->Unit(benchmark::kMicrosecond);

void AddrManWriteAndRead(benchmark::State& state)
{
    auto addrman = std::make_unique<CAddrMan>();
    Fill(*addrman);
    auto loaded = std::make_unique<CAddrMan>();
    for (auto _ : state) {
        CDataStream stream(SER_DISK, CLIENT_VERSION);
        stream << *addrman;
        stream >> *loaded;
    }
    // Counts the entries the manager really holds, which may be fewer than the kAddresses offered
    // to it.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(addrman->size()));
}
BENCHMARK(AddrManWriteAndRead)->Unit(benchmark::kMillisecond);

} // namespace
