// Requests per second of the JSON-RPC server on loopback: an authenticated help "stop" over
// keep-alive connections (1 and 8 clients at once), beside a bare evhttp handler on its own loop
// that answers every request with the same fixed body, the ceiling of the library itself; and
// in between the server's own hand-over to a worker with that fixed body, without JSON-RPC.
#include "rpc/http_rpc.h"
#include "rpc/http_server.h"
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

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kRequest = "{\"method\":\"help\",\"params\":[\"stop\"],\"id\":1}";
const std::string kReply = "{\"result\":\"stop\\n\\nStop Zorvane Core server.\",\"error\":null,\"id\":1}\n";

// Clients on one loop: every round sends one request on each connection and waits for all replies.
class LoopbackClients
{
public:
    LoopbackClients(uint16_t port, int count) : base(event_base_new())
    {
        for (int i = 0; i < count; ++i) connections.push_back(evhttp_connection_base_new(base, nullptr, "127.0.0.1", port));
        auth = "Basic " + EncodeBase64("bench:pass");
    }
    ~LoopbackClients()
    {
        for (evhttp_connection* c : connections) evhttp_connection_free(c);
        event_base_free(base);
    }
    LoopbackClients(const LoopbackClients&) = delete;
    LoopbackClients& operator=(const LoopbackClients&) = delete;

    // False when a reply was missing or not 200.
    bool Round()
    {
        pending = static_cast<int>(connections.size());
        failed = false;
        for (evhttp_connection* c : connections) {
            evhttp_request* req = evhttp_request_new(&LoopbackClients::Done, this);
            evkeyvalq* headers = evhttp_request_get_output_headers(req);
            evhttp_add_header(headers, "Host", "127.0.0.1");
            evhttp_add_header(headers, "Authorization", auth.c_str());
            evbuffer_add(evhttp_request_get_output_buffer(req), kRequest.data(), kRequest.size());
            if (evhttp_make_request(c, req, EVHTTP_REQ_POST, "/") != 0) return false;
        }
        while (pending > 0 && !failed) event_base_loop(base, EVLOOP_ONCE);
        return !failed;
    }

private:
    static void Done(evhttp_request* req, void* arg)
    {
        LoopbackClients* self = static_cast<LoopbackClients*>(arg);
        if (!req || evhttp_request_get_response_code(req) != 200) self->failed = true;
        --self->pending;
    }

    event_base* base;
    std::vector<evhttp_connection*> connections;
    std::string auth;
    int pending = 0;
    bool failed = false;
};

void RunRounds(benchmark::State& state, uint16_t port)
{
    const int clients = static_cast<int>(state.range(0));
    {
        LoopbackClients loop(port, clients);
        for (auto _ : state) {
            if (!loop.Round()) {
                state.SkipWithError("a request failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * clients);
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
    }
    NodeServer(const NodeServer&) = delete;
    NodeServer& operator=(const NodeServer&) = delete;

    uint16_t port = 0; // 0 when the server did not start

private:
    bool rpc;
};

// Authenticated help "stop" through the whole JSON-RPC path.
void RpcHelpStop(benchmark::State& state)
{
    NodeServer server(true, {});
    if (server.port == 0) return state.SkipWithError("no HTTP server");
    RunRounds(state, server.port);
}
BENCHMARK(RpcHelpStop)->Arg(1)->Arg(8)->UseRealTime();

// The fixed body answered by a handler on the workers: the cost of the hand-over to a worker
// and back to the loop, without JSON-RPC.
void HttpWorkerHandoff(benchmark::State& state)
{
    NodeServer server(false, [](HTTPRequest* req, const std::string&) {
        req->WriteHeader("Content-Type", "application/json");
        req->WriteReply(HTTP_OK, kReply);
        return true;
    });
    if (server.port == 0) return state.SkipWithError("no HTTP server");
    RunRounds(state, server.port);
}
BENCHMARK(HttpWorkerHandoff)->Arg(1)->Arg(8)->UseRealTime();

void FixedReply(evhttp_request* req, void*)
{
    evbuffer* body = evbuffer_new();
    evbuffer_add(body, kReply.data(), kReply.size());
    evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Type", "application/json");
    evhttp_send_reply(req, 200, "OK", body);
    evbuffer_free(body);
}

void BareEvhttp(benchmark::State& state)
{
    evthread_use_pthreads();
    event_base* base = event_base_new();
    evhttp* http = evhttp_new(base);
    evhttp_set_gencb(http, FixedReply, nullptr);
    evhttp_bound_socket* bound = evhttp_bind_socket_with_handle(http, "127.0.0.1", 0);
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    if (!bound || getsockname(evhttp_bound_socket_get_fd(bound), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        state.SkipWithError("no bare server");
    } else {
        std::thread loop([base] { event_base_loop(base, EVLOOP_NO_EXIT_ON_EMPTY); });
        RunRounds(state, ntohs(addr.sin_port));
        event_base_loopbreak(base);
        loop.join();
    }
    evhttp_free(http);
    event_base_free(base);
}
BENCHMARK(BareEvhttp)->Arg(1)->Arg(8)->UseRealTime();

} // namespace
