// The intake of received messages: the rate at which ProcessMessages takes small messages off a
// peer's queue and through the framing checks to their handler; the payload checksum of a 3 MB
// message beside the plain double SHA-256 of the same bytes; and the whole intake of that message.
// The counter "x_raw" is a time as a multiple of the raw hash's (for the checksum the goal is at
// most 1.05; the whole intake adds taking the message and wiping its freed buffer).
#include "chainparams/chainparams.h"
#include "crypto/sha256.h"
#include "net/connman.h"
#include "net/message_header.h"
#include "net/node.h"
#include "p2p/process_messages.h"
#include "serialize/version.h"
#include "util/base_chain_params.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <list>
#include <vector>

namespace {

constexpr int SMALL_MESSAGES = 1000;
constexpr size_t LARGE_PAYLOAD = 3 * 1000 * 1000;

// A whole message: regtest start bytes, the command, the size and the true checksum. The command
// is one no handler knows, so the intake's own work is all that is measured.
std::vector<char> Frame(const std::vector<unsigned char>& payload)
{
    unsigned char once[CSHA256::OUTPUT_SIZE], twice[CSHA256::OUTPUT_SIZE];
    CSHA256().Write(payload.data(), payload.size()).Finalize(once);
    CSHA256().Write(once, sizeof(once)).Finalize(twice);
    CMessageHeader hdr(Params().MessageStart(), "benchcmd", static_cast<unsigned int>(payload.size()));
    std::memcpy(hdr.pchChecksum, twice, CMessageHeader::CHECKSUM_SIZE);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << hdr;
    std::vector<char> frame(ss.begin(), ss.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// A peer past its version whose answers go nowhere (no socket).
struct IntakePeer {
    IntakePeer() : node(0, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(), "", true, false)
    {
        node.nPeerVersion = PROTOCOL_VERSION;
    }
    void Deliver(const std::vector<char>& bytes)
    {
        bool complete = false;
        node.ReceiveBytes(bytes.data(), static_cast<unsigned int>(bytes.size()), complete);
        node.HandOffCompleteMessages(1u << 30);
    }
    CConnman connman;
    CNode node;
    std::atomic<bool> interrupt{false};
};

void ProcessSmallMessages(benchmark::State& state)
{
    SelectParams(CBaseChainParams::REGTEST);
    std::vector<char> stream;
    for (int i = 0; i < SMALL_MESSAGES; ++i) {
        const std::vector<char> frame = Frame(std::vector<unsigned char>(32, static_cast<unsigned char>(i)));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    IntakePeer peer;
    for (auto _ : state) {
        state.PauseTiming();
        peer.Deliver(stream);
        state.ResumeTiming();
        for (int i = 0; i < SMALL_MESSAGES; ++i) ProcessMessages(&peer.node, peer.connman, peer.interrupt);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SMALL_MESSAGES);
}
BENCHMARK(ProcessSmallMessages);

double SecondsPerRawHash(const std::vector<unsigned char>& payload)
{
    constexpr int rounds = 10;
    unsigned char once[CSHA256::OUTPUT_SIZE], twice[CSHA256::OUTPUT_SIZE];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        CSHA256().Write(payload.data(), payload.size()).Finalize(once);
        CSHA256().Write(once, sizeof(once)).Finalize(twice);
        benchmark::DoNotOptimize(twice);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void IntakeChecksum(benchmark::State& state)
{
    SelectParams(CBaseChainParams::REGTEST);
    const std::vector<unsigned char> payload(LARGE_PAYLOAD, 0x5a);
    IntakePeer peer;
    peer.Deliver(Frame(payload));
    std::list<CNetMessage> msgs;
    peer.node.TakeMessageToProcess(1u << 30, msgs);
    uint256 hash;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!PayloadChecksumMatches(msgs.front(), hash)) state.SkipWithError("checksum");
        benchmark::DoNotOptimize(hash);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LARGE_PAYLOAD));
    state.counters["x_raw"] = seconds / static_cast<double>(state.iterations()) / SecondsPerRawHash(payload);
}
BENCHMARK(IntakeChecksum)->Unit(benchmark::kMillisecond);

void ProcessLargeMessage(benchmark::State& state)
{
    SelectParams(CBaseChainParams::REGTEST);
    const std::vector<unsigned char> payload(LARGE_PAYLOAD, 0x5a);
    const std::vector<char> frame = Frame(payload);
    IntakePeer peer;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        peer.Deliver(frame);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ProcessMessages(&peer.node, peer.connman, peer.interrupt);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LARGE_PAYLOAD));
    state.counters["x_raw"] = seconds / static_cast<double>(state.iterations()) / SecondsPerRawHash(payload);
}
BENCHMARK(ProcessLargeMessage)->Unit(benchmark::kMillisecond);

void RawDoubleSha256(benchmark::State& state)
{
    const std::vector<unsigned char> payload(LARGE_PAYLOAD, 0x5a);
    unsigned char once[CSHA256::OUTPUT_SIZE], twice[CSHA256::OUTPUT_SIZE];
    for (auto _ : state) {
        CSHA256().Write(payload.data(), payload.size()).Finalize(once);
        CSHA256().Write(once, sizeof(once)).Finalize(twice);
        benchmark::DoNotOptimize(twice);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LARGE_PAYLOAD));
}
BENCHMARK(RawDoubleSha256)->Unit(benchmark::kMillisecond);

} // namespace
