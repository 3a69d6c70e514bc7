/*
 * Queues requests on a libevent client and runs its loop in the calling thread, so nothing is sent
 * or received except while RunUntil is turning that loop. Send ties each request to a heap-held
 * Pending, through which ReplyDone fills the shared HttpReply and wakes RunUntil. On the server
 * side, SetUp writes the options before StartServer reads back the bound port, which a test then
 * hands to the client. The running flag decides whether StopServer has work to do, so TearDown can
 * call it after a test has already stopped the server.
 */
#include "rpc_test_fixture.h"

#include "rpc/http_rpc.h"
#include "rpc/server.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/strencodings.h"

#include <boost/filesystem/operations.hpp>

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/keyvalq_struct.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace fs = boost::filesystem;

namespace rpctest {

std::string BasicAuth(const std::string& userColonPass)
{
    return "Basic " + EncodeBase64(userColonPass);
}

namespace {

// libevent passes a null request when the connection fails or times out. Marking the reply done
// before that check ends the wait in either case, with status left at 0. Breaking the loop lets
// RunUntil test its condition at once instead of at the end of its slice.
void ReplyDone(evhttp_request* req, void* arg)
{
    HttpClient::Pending* pending = static_cast<HttpClient::Pending*>(arg);
    HttpReply* reply = pending->reply.get();
    reply->done = true;
    event_base_loopbreak(pending->base);
    if (!req) return;
    reply->status = evhttp_request_get_response_code(req);
    evbuffer* buf = evhttp_request_get_input_buffer(req);
    if (buf && evbuffer_get_length(buf) > 0) {
        const size_t size = evbuffer_get_length(buf);
        reply->body.assign(reinterpret_cast<const char*>(evbuffer_pullup(buf, static_cast<ev_ssize_t>(size))), size);
    }
    const evkeyvalq* headers = evhttp_request_get_input_headers(req);
    for (const evkeyval* kv = headers ? headers->tqh_first : nullptr; kv; kv = kv->next.tqe_next) {
        std::string name = kv->key;
        // Taking unsigned char matters: tolower is undefined for negative char values.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        // A header name that occurs twice keeps its last value.
        reply->headers[name] = kv->value;
    }
}

} // namespace

HttpClient::HttpClient() : base(event_base_new()) {}

HttpClient::~HttpClient()
{
    // Connections go before the base they are bound to; pending, a member, is destroyed after this
    // body.
    for (evhttp_connection* connection : connections) evhttp_connection_free(connection);
    event_base_free(base);
}

size_t HttpClient::Connect(uint16_t port)
{
    evhttp_connection* connection = evhttp_connection_base_new(base, nullptr, "127.0.0.1", port);
    evhttp_connection_set_timeout(connection, 30);
    connections.push_back(connection);
    // The index stays good for the client's lifetime, as connections are not removed before the
    // destructor.
    return connections.size() - 1;
}

std::shared_ptr<HttpReply> HttpClient::Send(size_t connection, evhttp_cmd_type method, const std::string& uri,
                                            const Headers& headers, const std::string& body)
{
    auto reply = std::make_shared<HttpReply>();
    // Held by pointer so that the address given to libevent survives growth of the vector.
    pending.push_back(std::make_unique<Pending>(Pending{reply, base}));
    evhttp_request* req = evhttp_request_new(ReplyDone, pending.back().get());
    evkeyvalq* output = evhttp_request_get_output_headers(req);
    evhttp_add_header(output, "Host", "127.0.0.1");
    for (const auto& header : headers) evhttp_add_header(output, header.first.c_str(), header.second.c_str());
    evbuffer_add(evhttp_request_get_output_buffer(req), body.data(), body.size());
    // A request that cannot be started counts as finished with status 0, so a wait on it ends at
    // once.
    if (evhttp_make_request(connections.at(connection), req, method, uri.c_str()) != 0) reply->done = true;
    return reply;
}

bool HttpClient::RunUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // 50000 microseconds: the loop yields at least every 50 ms, so a condition changed by
        // another thread is noticed and the deadline is checked even when no reply arrives.
        const timeval slice{0, 50000};
        event_base_loopexit(base, &slice);
        // Returns at once when nothing is pending; do not spin then.
        if (event_base_dispatch(base) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

HttpReply HttpClient::Request(uint16_t port, evhttp_cmd_type method, const std::string& uri, const Headers& headers,
                              const std::string& body)
{
    const std::shared_ptr<HttpReply> reply = Send(Connect(port), method, uri, headers, body);
    EXPECT_TRUE(Wait(reply)) << "no reply to " << uri;
    return *reply;
}

void ServerFixture::SetUp()
{
    dir = fs::temp_directory_path() / fs::unique_path("zorvane-rpc-%%%%%%%%");
    fs::create_directories(dir);
    UseOptions({});
}

void ServerFixture::TearDown()
{
    StopServer();
    SetHTTPPeerOverride(nullptr);
    ParseCommandLine(0, nullptr);
    ClearDataDirCache();
    fs::remove_all(dir);
}

void ServerFixture::UseOptions(const std::vector<std::string>& extra)
{
    std::vector<std::string> args{"test", "-regtest", "-datadir=" + dir.string(), "-rpcport=0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char*> argv;
    // These pointers refer into args, so args must be complete before this loop and unchanged
    // until parsing is over.
    for (const std::string& a : args) argv.push_back(a.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ClearDataDirCache();
    SelectBaseParams(CBaseChainParams::REGTEST);
}

void ServerFixture::Register(const std::string& prefix, bool exactMatch, const HTTPRequestHandler& handler)
{
    RegisterHTTPHandler(prefix, exactMatch, handler);
    registered.emplace_back(prefix, exactMatch);
}

void ServerFixture::StartServer(bool withRPC, int nReservedDescriptors)
{
    ASSERT_TRUE(InitHTTPServer(nReservedDescriptors));
    rpcLayer = withRPC;
    if (withRPC) {
        StartRPC();
        ASSERT_TRUE(StartHTTPRPC());
    }
    ASSERT_TRUE(StartHTTPServer());
    running = true;
    for (const CNetEndpoint& endpoint : GetHTTPBoundEndpoints()) {
        if (endpoint.ToStringIP() == "127.0.0.1") port = endpoint.GetPort();
    }
    ASSERT_NE(port, 0);
}

void ServerFixture::StopServer()
{
    if (!running) return;
    // Cleared first, so a second call, such as the one from TearDown, returns early.
    running = false;
    InterruptHTTPServer();
    if (rpcLayer) {
        InterruptHTTPRPC();
        InterruptRPC();
        StopHTTPRPC();
        StopRPC();
    }
    TakeOverStop();
    StopHTTPServer();
}

void ServerFixture::TakeOverStop()
{
    // Makes the later StopServer in TearDown do nothing, which leaves the RPC layer, if started,
    // to the test as well.
    running = false;
    for (const auto& handler : registered) UnregisterHTTPHandler(handler.first, handler.second);
    registered.clear();
}

} // namespace rpctest
