// The JSON-RPC server on loopback against clients that each keep one connection alive and send
// their next request as soon as the reply is in: requests per second and the 99th percentile of
// a request's round trip, for an authenticated getblockcount and help "stop" (1 and 8 clients).
// The anchor is a bare evhttp server on a loop of its own that answers every request with the
// same reply bytes: the ceiling of the library itself; RpcGetBlockCountVsBare measures both in
// one run and prints the ratio. In between, the server's own hand-over
// to a worker with that fixed reply, without JSON-RPC. Last, a reply of 40 kB kept alive, which
// must not wait for the client's delayed acknowledgement.
#include "chain/chainstate_globals.h"
#include "rpc/blockchain.h"
#include "rpc/http_rpc.h"
#include "rpc/http_server.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/strencodings.h"

#include <benchmark/benchmark.h>

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/thread.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Call {
    std::string body;                 // the JSON-RPC request
    std::string (*reply)();          // the server's reply body as things stand
};

// What getblockcount answers: the height of whatever chain the benchmarks before left behind.
std::string BlockCountReply()
{
    int height;
    {
        LOCK(cs_main);
        height = chainActive.Height();
    }
    return JSONRPCReply(UniValue(height), NullUniValue, UniValue(1));
}
std::string HelpStopReply()
{
    return "{\"result\":\"stop\\n\\nStop Zorvane Core server.\",\"error\":null,\"id\":1}\n";
}

const Call kGetBlockCount{"{\"method\":\"getblockcount\",\"params\":[],\"id\":1}", &BlockCountReply};
const Call kHelpStop{"{\"method\":\"help\",\"params\":[\"stop\"],\"id\":1}", &HelpStopReply};
const std::string kLargeReply(40000, 'x');
// Requests each client sends in one iteration: enough that a thread's start is no part of the p99.
constexpr int kRequestsPerRound = 400;

std::string HttpRequest(const std::string& body)
{
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + EncodeBase64("bench:pass") +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One client's kept-alive connection on a plain blocking socket.
class Client
{
public:
    explicit Client(uint16_t port) : fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~Client() { close(fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends request and reads the whole reply; false unless it is a 200 with expectedBody.
    bool RoundTrip(const std::string& request, const std::string& expectedBody)
    {
        if (!connected || send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            return false;
        }
        buffer.clear();
        size_t headEnd = std::string::npos;
        size_t total = 0;
        while (headEnd == std::string::npos || buffer.size() < total) {
            char chunk[65536];
            const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = buffer.find("\r\n\r\n")) != std::string::npos) {
                const size_t length = buffer.find("Content-Length: ");
                if (length == std::string::npos || length > headEnd) return false;
                total = headEnd + 4 + std::strtoul(buffer.c_str() + length + 16, nullptr, 10);
            }
        }
        return buffer.compare(0, 12, "HTTP/1.1 200") == 0 && buffer.size() == total &&
               buffer.compare(headEnd + 4, std::string::npos, expectedBody) == 0;
    }

private:
    int fd;
    bool connected = false;
    std::string buffer;
};

double Percentile99(std::vector<double> all)
{
    if (all.empty()) return 0;
    const size_t at = std::min(all.size() - 1, static_cast<size_t>(static_cast<double>(all.size()) * 0.99));
    std::nth_element(all.begin(), all.begin() + at, all.end());
    return all[at];
}

// One timed round of count kept-alive clients, each sending requests requests back to back.
struct RoundFigures {
    bool ok = false;
    double perSecond = 0;
    double p99Micros = 0;
};
RoundFigures MeasureRound(uint16_t port, const std::string& body, const std::string& reply, int count, int requests)
{
    const std::string request = HttpRequest(body);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<Client>(port));
    // Each connection's first request has its login checked in full; it is no part of the round.
    for (auto& client : clients) {
        if (!client->RoundTrip(request, reply)) return {};
    }
    std::vector<std::vector<double>> latencies(count);
    std::atomic<bool> failed{false};
    const auto runClient = [&](int i) {
        for (int r = 0; r < requests && !failed; ++r) {
            const auto start = std::chrono::steady_clock::now();
            if (!clients[i]->RoundTrip(request, reply)) failed = true;
            latencies[i].push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    };
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 1; i < count; ++i) threads.emplace_back(runClient, i);
    runClient(0);
    for (std::thread& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (failed) return {};
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    return {true, static_cast<double>(count) * requests / seconds, Percentile99(std::move(all))};
}

// Runs the clients, one thread each, every one sending kRequestsPerRound requests per iteration;
// reports requests per second and the 99th percentile of the round trips.
void RunClients(benchmark::State& state, uint16_t port, const std::string& body, const std::string& reply)
{
    const int count = static_cast<int>(state.range(0));
    const std::string request = HttpRequest(body);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<Client>(port));
    std::vector<std::vector<double>> latencies(count);
    std::atomic<bool> failed{false};
    for (auto _ : state) {
        const auto runClient = [&](int i) {
            for (int r = 0; r < kRequestsPerRound && !failed; ++r) {
                const auto start = std::chrono::steady_clock::now();
                if (!clients[i]->RoundTrip(request, reply)) failed = true;
                latencies[i].push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            }
        };
        std::vector<std::thread> threads;
        for (int i = 1; i < count; ++i) threads.emplace_back(runClient, i);
        runClient(0);
        for (std::thread& t : threads) t.join();
        if (failed) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    if (!all.empty()) state.counters["p99_us"] = Percentile99(std::move(all));
    state.SetItemsProcessed(state.iterations() * count * kRequestsPerRound);
}

// The node's server on a free loopback port, with the JSON-RPC layer or with handler alone on "/".
class NodeServer
{
public:
    NodeServer(bool withRPC, const HTTPRequestHandler& handler) : rpc(withRPC)
    {
        std::vector<const char*> argv{"bench", "-regtest", "-rpcport=0", "-rpcuser=bench", "-rpcpassword=pass"};
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        SelectBaseParams(CBaseChainParams::REGTEST);
        if (RPCIsInWarmup(nullptr)) SetRPCWarmupFinished();
        if (!InitHTTPServer()) return;
        if (rpc) {
            // Another benchmark may have left the RPC server running; rows bind only while it stops.
            fRPCWasRunning = IsRPCRunning();
            if (fRPCWasRunning) InterruptRPC();
            RegisterBlockchainRPCCommands(); // once per process
            StartRPC();
            StartHTTPRPC();
        } else {
            RegisterHTTPHandler("/", true, handler);
        }
        StartHTTPServer();
        for (const CNetEndpoint& endpoint : GetHTTPBoundEndpoints()) {
            if (endpoint.ToStringIP() == "127.0.0.1") port = endpoint.GetPort();
        }
    }
    ~NodeServer()
    {
        InterruptHTTPServer();
        if (rpc) {
            InterruptHTTPRPC();
            InterruptRPC();
            StopHTTPRPC();
            StopRPC();
        } else {
            UnregisterHTTPHandler("/", true);
        }
        StopHTTPServer();
        if (fRPCWasRunning) StartRPC();
    }
    NodeServer(const NodeServer&) = delete;
    NodeServer& operator=(const NodeServer&) = delete;

    uint16_t port = 0; // 0 when the server did not start

private:
    bool rpc;
    bool fRPCWasRunning = false;
};

// An authenticated call through the whole JSON-RPC path.
void RpcCall(benchmark::State& state, const Call& call)
{
    NodeServer server(true, {});
    if (server.port == 0) return state.SkipWithError("no HTTP server");
    RunClients(state, server.port, call.body, call.reply());
}
void RpcGetBlockCount(benchmark::State& state) { RpcCall(state, kGetBlockCount); }
void RpcHelpStop(benchmark::State& state) { RpcCall(state, kHelpStop); }
BENCHMARK(RpcGetBlockCount)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK(RpcHelpStop)->Arg(1)->Arg(8)->UseRealTime();

// A fixed reply answered by a handler on the workers: the cost of the hand-over to a worker and
// back to the loop, without JSON-RPC.
void WorkerHandoff(benchmark::State& state, const std::string& reply)
{
    NodeServer server(false, [&reply](HTTPRequest* req, const std::string&) {
        req->WriteHeader("Content-Type", "application/json");
        req->WriteReply(HTTP_OK, reply);
        return true;
    });
    if (server.port == 0) return state.SkipWithError("no HTTP server");
    RunClients(state, server.port, kGetBlockCount.body, reply);
}
void HttpWorkerHandoff(benchmark::State& state) { WorkerHandoff(state, BlockCountReply()); }
BENCHMARK(HttpWorkerHandoff)->Arg(1)->Arg(8)->UseRealTime();
// 40 kB on a kept-alive connection: a few milliseconds at most once small pieces leave at once.
void HttpLargeReplyKeptAlive(benchmark::State& state) { WorkerHandoff(state, kLargeReply); }
BENCHMARK(HttpLargeReplyKeptAlive)->Arg(1)->UseRealTime();

void FixedReply(evhttp_request* req, void* reply)
{
    const std::string& body = *static_cast<const std::string*>(reply);
    evbuffer* out = evbuffer_new();
    evbuffer_add(out, body.data(), body.size());
    evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Type", "application/json");
    evhttp_send_reply(req, 200, "OK", out);
    evbuffer_free(out);
}

// The bare library on a loop of its own on a free loopback port, answering every request with reply.
class BareServer
{
public:
    explicit BareServer(std::string replyIn) : reply(std::move(replyIn))
    {
        evthread_use_pthreads();
        base = event_base_new();
        http = evhttp_new(base);
        evhttp_set_gencb(http, FixedReply, &reply);
        evhttp_bound_socket* bound = evhttp_bind_socket_with_handle(http, "127.0.0.1", 0);
        sockaddr_in addr{};
        socklen_t len = sizeof(addr);
        if (bound && getsockname(evhttp_bound_socket_get_fd(bound), reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port = ntohs(addr.sin_port);
            loop = std::thread([this] { event_base_loop(base, EVLOOP_NO_EXIT_ON_EMPTY); });
        }
    }
    ~BareServer()
    {
        if (loop.joinable()) {
            event_base_loopbreak(base);
            loop.join();
        }
        evhttp_free(http);
        event_base_free(base);
    }
    BareServer(const BareServer&) = delete;
    BareServer& operator=(const BareServer&) = delete;

    uint16_t port = 0; // 0 when it did not bind

private:
    std::string reply;
    event_base* base;
    evhttp* http;
    std::thread loop;
};

// The anchor: the bare library on its own loop answering the same bytes, to the same clients.
void BareEvhttp(benchmark::State& state, const Call& call)
{
    const std::string reply = call.reply();
    BareServer server(reply);
    if (server.port == 0) return state.SkipWithError("no bare server");
    RunClients(state, server.port, call.body, reply);
}
void BareEvhttpGetBlockCount(benchmark::State& state) { BareEvhttp(state, kGetBlockCount); }
void BareEvhttpHelpStop(benchmark::State& state) { BareEvhttp(state, kHelpStop); }
BENCHMARK(BareEvhttpGetBlockCount)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK(BareEvhttpHelpStop)->Arg(1)->Arg(8)->UseRealTime();

// The node's getblockcount against the bare library, both servers up at once and measured in
// turns (three rounds each, interleaved) with the same clients' load: the ratio of requests per
// second (min and median over the rounds) and both 99th percentiles (medians), so that the load
// of the machine weighs on both sides alike.
void RpcGetBlockCountVsBare(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    constexpr int kRounds = 3;
    const std::string reply = kGetBlockCount.reply();
    NodeServer node(true, {});
    BareServer bare(reply);
    if (node.port == 0 || bare.port == 0) return state.SkipWithError("no server");
    std::vector<double> ratios, nodeP99, bareP99;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const RoundFigures b = MeasureRound(bare.port, kGetBlockCount.body, reply, count, kRequestsPerRound);
            const RoundFigures n = MeasureRound(node.port, kGetBlockCount.body, reply, count, kRequestsPerRound);
            if (!b.ok || !n.ok) return state.SkipWithError("a request failed");
            ratios.push_back(n.perSecond / b.perSecond);
            nodeP99.push_back(n.p99Micros);
            bareP99.push_back(b.p99Micros);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ratio_min"] = ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = median(ratios);
    state.counters["p99_us"] = median(nodeP99);
    state.counters["bare_p99_us"] = median(bareP99);
    state.counters["p99_vs_bare"] = median(bareP99) > 0 ? median(nodeP99) / median(bareP99) : 0.0;
}
BENCHMARK(RpcGetBlockCountVsBare)->Arg(8)->Iterations(1)->UseRealTime();

} // namespace
