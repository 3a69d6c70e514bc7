#include "rpc_test_fixture.h"

#include "../net/log_watch.h"
#include "../util/log_capture.h"

#include "rpc/blockchain.h"
#include "rpc/http_rpc.h"
#include "rpc/http_server.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/timers.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using rpctest::BasicAuth;
using rpctest::HttpClient;
using rpctest::HttpReply;

// "p:w:d" under the salt below, and "secret" under "salt" (HMAC-SHA-256, computed independently).
const char* const BOB_AUTH = "bob:9d5dbd36a0f25e9b8de8e1b4f7e3c0d1$1fefd08a6572a45a3a59e2c4425d990953f1951b9f8671fa1684261293165c71";
const char* const CAROL_AUTH_COLON = "carol:salt:98e5340f0f4f96d2b80c2a90da0d03cf46c35e9492918cc7af73d9a39efa5981";

class JsonRpcTest : public rpctest::ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        if (RPCIsInWarmup(nullptr)) SetRPCWarmupFinished();
    }

    HttpReply Post(const std::string& body, const std::string& auth)
    {
        HttpClient client;
        rpctest::Headers headers;
        if (!auth.empty()) headers.emplace_back("Authorization", auth);
        return client.Request(port, EVHTTP_REQ_POST, "/", headers, body);
    }
};

TEST_F(JsonRpcTest, RefusesOtherMethodsAndMissingOrWrongLogins)
{
    nettest::LogWatch log;
    // The configured text is compared whole: a password may hold ":".
    UseOptions({"-rpcuser=alice", "-rpcpassword=p:w:d"});
    StartServer(true);
    const std::string good = BasicAuth("alice:p:w:d");
    const std::string help = "{\"method\":\"help\",\"params\":[\"stop\"],\"id\":1}";

    HttpClient client;
    const HttpReply get = client.Request(port, EVHTTP_REQ_GET, "/", {{"Authorization", good}});
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.body, "JSONRPC server handles only POST requests");

    const HttpReply anonymous = Post(help, "");
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(anonymous.body, "");
    EXPECT_EQ(anonymous.headers.at("www-authenticate"), "Basic realm=\"jsonrpc\"");
    EXPECT_FALSE(log.Contains("incorrect password attempt")); // no delay, no log line

    struct Case {
        std::string auth;
        int status;
    };
    const std::vector<Case> cases{
        {BasicAuth("alice:wrong"), 401},
        {"basic " + EncodeBase64("alice:p:w:d"), 401}, // the scheme is matched exactly
        {BasicAuth("alice"), 401},
        {good, 200},
        {"Basic   " + EncodeBase64("alice:p:w:d") + " ", 200},
    };
    size_t refused = 0;
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const HttpReply reply = Post(help, c.auth);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(reply.status, c.status) << c.auth;
        if (c.status == 401) {
            ++refused;
            EXPECT_GE(elapsed, std::chrono::milliseconds(250)) << c.auth;
            EXPECT_EQ(reply.headers.at("www-authenticate"), "Basic realm=\"jsonrpc\"");
        }
    }
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "ThreadRPCServer incorrect password attempt from 127.0.0.1:"), refused);
    // The peer is named, the credentials never.
    EXPECT_EQ(text.find("wrong"), std::string::npos);
    EXPECT_EQ(text.find(EncodeBase64("alice:wrong")), std::string::npos);
}

TEST_F(JsonRpcTest, AcceptsTheCookieAndRpcauthUsers)
{
    const std::string help = "{\"method\":\"help\",\"params\":[\"stop\"],\"id\":1}";
    // Upper-case digits never match; an entry with a fourth field is skipped.
    const std::vector<std::string> auth{"-rpcauth=" + std::string(BOB_AUTH), "-rpcauth=" + std::string(CAROL_AUTH_COLON),
                                        "-rpcauth=dave:salt$98E5340F0F4F96D2B80C2A90DA0D03CF46C35E9492918CC7AF73D9A39EFA5981",
                                        "-rpcauth=eve:salt$x$98e5340f0f4f96d2b80c2a90da0d03cf46c35e9492918cc7af73d9a39efa5981"};
    for (const bool withPassword : {true, false}) {
        std::vector<std::string> options = auth;
        if (withPassword) options.push_back("-rpcpassword=pw");
        UseOptions(options);
        StartServer(true);

        std::string cookie;
        if (!withPassword) {
            std::ifstream file((dir / "regtest" / ".cookie").string());
            std::getline(file, cookie);
            EXPECT_EQ(cookie.substr(0, 11), "__cookie__:");
            EXPECT_EQ(Post(help, BasicAuth(cookie)).status, 200);
        } else {
            EXPECT_EQ(Post(help, BasicAuth(":pw")).status, 200); // no -rpcuser: the user is empty
        }
        EXPECT_EQ(Post(help, BasicAuth("bob:p:w:d")).status, 200) << withPassword;
        EXPECT_EQ(Post(help, BasicAuth("carol:secret")).status, 200) << withPassword;
        EXPECT_EQ(Post(help, BasicAuth("dave:secret")).status, 401);
        EXPECT_EQ(Post(help, BasicAuth("eve:secret")).status, 401);
        EXPECT_EQ(Post(help, BasicAuth("bob:secret")).status, 401);
        StopServer();
    }
}

TEST_F(JsonRpcTest, AnswersEachCallWithTheStatusOfItsOutcome)
{
    UseOptions({"-rpcpassword=pw"});
    StartServer(true);
    const std::string auth = BasicAuth(":pw");
    const std::string helpText = "help ( \\\"command\\\" )\\n\\nList all commands, or get help for a specified command."
                                 "\\n\\nArguments:\\n1. \\\"command\\\"     (string, optional) The command to get help "
                                 "on\\n\\nResult:\\n\\\"text\\\"     (string) The help text\\n";
    struct Case {
        std::string body;
        int status;
        std::string reply;
    };
    const std::vector<Case> cases{
        // A 1.0 request gets no version member back.
        {"{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", \"method\": \"help\", \"params\": [\"stop\"] }", 200,
         "{\"result\":\"stop\\n\\nStop Zorvane Core server.\",\"error\":null,\"id\":\"curltest\"}\n"},
        {"{\"method\":\"help\",\"id\":2}", 200,
         "{\"result\":\"== Control ==\\nhelp ( \\\"command\\\" )\\nstop\",\"error\":null,\"id\":2}\n"},
        {"{\"method\":\"help\",\"params\":[\"nosuch\"],\"id\":3}", 200,
         "{\"result\":\"help: unknown command: nosuch\",\"error\":null,\"id\":3}\n"},
        {"not json", 500, "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null}\n"},
        {"", 500, "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null}\n"},
        {"{\"method\":\"nosuch\",\"id\":4}", 404,
         "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":4}\n"},
        {"{\"method\":\"getbalance\",\"id\":5}", 404,
         "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found (disabled)\"},\"id\":5}\n"},
        {"{\"id\":6}", 400, "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Missing method\"},\"id\":6}\n"},
        {"{\"method\":\"help\",\"params\":{\"a\":1},\"id\":7}", 400,
         "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Params must be an array\"},\"id\":7}\n"},
        // Wrong parameter count: the help text as a -1 error.
        {"{\"method\":\"help\",\"params\":[\"a\",\"b\"],\"id\":8}", 500,
         "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"" + helpText + "\"},\"id\":8}\n"},
        {"{\"method\":\"help\",\"params\":[1],\"id\":9}", 500,
         "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"JSON value is not a string as expected\"},\"id\":9}\n"},
        {"5", 500,
         "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Top-level object parse error\"},\"id\":null}\n"},
        // A batch always succeeds; its failing members carry their errors.
        {"[{\"method\":\"help\",\"params\":[\"stop\"],\"id\":1},{\"method\":\"nosuch\",\"id\":2},5]", 200,
         "[{\"result\":\"stop\\n\\nStop Zorvane Core server.\",\"error\":null,\"id\":1},"
         "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":2},"
         "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid Request object\"},\"id\":null}]\n"},
        {"[]", 200, "[]\n"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = Post(c.body, auth);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, c.reply) << c.body;
        ASSERT_EQ(reply.headers.count("content-type"), 1u) << c.body;
        EXPECT_EQ(reply.headers.at("content-type"), "application/json") << c.body;
    }
}

TEST_F(JsonRpcTest, StopRequestsTheShutdown)
{
    UseOptions({"-rpcpassword=pw"});
    StartServer(true);
    ASSERT_FALSE(ShutdownRequested());
    const HttpReply reply = Post("{\"method\":\"stop\",\"params\":[],\"id\":1}", BasicAuth(":pw"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"result\":\"Zorvane Core server stopping\",\"error\":null,\"id\":1}\n");
    EXPECT_TRUE(ShutdownRequested());
    fRequestShutdown = false;
}

TEST_F(JsonRpcTest, CookieThatCannotBeWrittenFailsTheStart)
{
    nettest::LogWatch log;
    UseOptions({"-rpccookiefile=" + (dir / "missing" / ".cookie").string()});
    ASSERT_TRUE(InitHTTPServer());
    EXPECT_FALSE(StartHTTPRPC());
    EXPECT_TRUE(log.Contains("Error: A fatal internal error occurred, see debug.log for details\n"));
    StopHTTPServer();
}

TEST_F(JsonRpcTest, TimersRunOnTheEventLoop)
{
    UseOptions({"-rpcpassword=pw"});
    StartServer(true);

    // 1500 ms is one second and 500000 microseconds, never less.
    std::atomic<bool> fired{false};
    std::string threadName;
    std::function<void()> func = [&] {
        threadName = GetCurrentThreadName();
        fired = true;
    };
    HTTPRPCTimerInterface timers(EventBase());
    EXPECT_STREQ(timers.Name(), "HTTP");
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<RPCTimerBase> timer = timers.NewTimer(func, 1500);
    while (!fired && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fired);
    // The event loop counts the delay from the time it cached at its last wake-up, which can be a
    // few milliseconds before the call: allow for that, never for a timer that fires much early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1450));
    EXPECT_EQ(threadName, "zorvane-http");

    // A second timer of the same name replaces the first, which never runs.
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    RPCRunLater("relock", [&] { ++first; }, 1);
    RPCRunLater("relock", [&] { ++second; }, 1);
    while (second == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 0);
}

// The name of the thread that ran each call, as the pre-command hook sees it.
class CallThreads
{
public:
    CallThreads()
        : connection(RPCServer::OnPreCommand([this](const CRPCCommand&) {
              char name[32] = {};
              pthread_getname_np(pthread_self(), name, sizeof(name));
              std::lock_guard<std::mutex> lock(cs);
              names.emplace_back(name);
          }))
    {
    }
    ~CallThreads() { connection.disconnect(); }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(cs);
        std::vector<std::string> taken;
        taken.swap(names);
        return taken;
    }

private:
    std::mutex cs;
    std::vector<std::string> names;
    boost::signals2::connection connection;
};

// Sends each body twice on one kept-alive connection and returns both replies.
std::pair<HttpReply, HttpReply> SendTwice(HttpClient& client, uint16_t port, const std::string& body,
                                          const std::string& auth)
{
    const size_t connection = client.Connect(port);
    std::pair<HttpReply, HttpReply> replies;
    for (HttpReply* out : {&replies.first, &replies.second}) {
        const auto reply = client.Send(connection, EVHTTP_REQ_POST, "/", {{"Authorization", auth}}, body);
        EXPECT_TRUE(client.Wait(reply)) << body;
        *out = *reply;
    }
    return replies;
}

// On a new connection the login is checked by a worker; once accepted, the same login's tip
// queries are answered by the event loop, with the same bytes. Anything else stays on the workers.
TEST_F(JsonRpcTest, TipQueriesOfAnAcceptedLoginRunOnTheLoopWithTheSameBytes)
{
    RegisterBlockchainRPCCommands();
    UseOptions({"-rpcpassword=pw"});
    StartServer(true);
    const std::string auth = BasicAuth(":pw");
    CallThreads threads;
    const std::string loop = "zorvane-http";
    const std::string worker = std::string("zorvane-httpworker").substr(0, 15); // the kernel keeps 15
    struct Case {
        std::string body;
        std::vector<std::string> secondRunsOn; // one per call of the second request
    };
    // A body over 4 kB keeps even tip queries on the workers.
    std::string longBatch = "[";
    for (int i = 0; i < 200; ++i) longBatch += std::string(i ? "," : "") + "{\"method\":\"getblockcount\",\"id\":1}";
    longBatch += "]";
    const std::vector<Case> cases{
        {longBatch, std::vector<std::string>(200, worker)},
        {"{\"method\":\"getblockcount\",\"params\":[],\"id\":\"x\"}", {loop}},
        {"{\"method\":\"getblockcount\"}", {loop}},
        {"{\"method\":\"getbestblockhash\",\"params\":null,\"id\":3}", {loop}}, // no tip: error -32603
        {"{\"method\":\"getblockcount\",\"params\":[1],\"id\":4}", {loop}},     // the help text as error -1
        {"[{\"method\":\"getblockcount\",\"id\":1},{\"method\":\"getbestblockhash\",\"id\":2}]", {loop, loop}},
        {"[{\"method\":\"getblockcount\",\"id\":1},{\"method\":\"help\",\"params\":[\"stop\"]}]", {worker, worker}},
        {"{\"method\":\"help\",\"params\":[\"stop\"],\"id\":5}", {worker}},
        {"{\"method\":\"getblockcount\",\"params\":{\"a\":1},\"id\":6}", {}}, // refused before any call
    };
    for (const Case& c : cases) {
        HttpClient client;
        const auto replies = SendTwice(client, port, c.body, auth);
        EXPECT_EQ(replies.first.status, replies.second.status) << c.body;
        EXPECT_EQ(replies.first.body, replies.second.body) << c.body;
        EXPECT_EQ(replies.first.headers.at("content-type"), replies.second.headers.at("content-type")) << c.body;
        EXPECT_EQ(replies.first.headers.at("content-length"), replies.second.headers.at("content-length")) << c.body;
        std::vector<std::string> ran = threads.Take();
        ASSERT_EQ(ran.size(), 2 * c.secondRunsOn.size()) << c.body;
        // The first request's calls ran on a worker (its login was new on the connection).
        for (size_t i = 0; i < c.secondRunsOn.size(); ++i) EXPECT_EQ(ran[i], worker) << c.body;
        EXPECT_EQ(std::vector<std::string>(ran.begin() + c.secondRunsOn.size(), ran.end()), c.secondRunsOn) << c.body;
    }
    // A failed login is not remembered: it waits on a worker every time and never reaches a call.
    HttpClient client;
    const auto refused = SendTwice(client, port, "{\"method\":\"getblockcount\"}", BasicAuth(":wrong"));
    EXPECT_EQ(refused.first.status, 401);
    EXPECT_EQ(refused.second.status, 401);
    EXPECT_TRUE(threads.Take().empty());
}

// The warm-up refusal comes from the workers whatever the method or the connection's history.
class JsonRpcWarmupTest : public rpctest::ServerFixture
{
};

TEST_F(JsonRpcWarmupTest, TipQueriesAreRefusedDuringWarmup)
{
    // Warm-up ends once per process: this runs in a process of its own (as ctest runs each test).
    if (!RPCIsInWarmup(nullptr)) GTEST_SKIP() << "warm-up already ended in this process";
    RegisterBlockchainRPCCommands();
    SetRPCWarmupStatus("Loading block index...");
    UseOptions({"-rpcpassword=pw"});
    StartServer(true);
    const std::string auth = BasicAuth(":pw");
    const std::string body = "{\"method\":\"getblockcount\",\"id\":1}";
    HttpClient client;
    const size_t connection = client.Connect(port);
    for (int i = 0; i < 2; ++i) {
        const auto reply = client.Send(connection, EVHTTP_REQ_POST, "/", {{"Authorization", auth}}, body);
        ASSERT_TRUE(client.Wait(reply));
        EXPECT_EQ(reply->status, 500);
        EXPECT_EQ(reply->body,
                  "{\"result\":null,\"error\":{\"code\":-28,\"message\":\"Loading block index...\"},\"id\":1}\n");
    }
    SetRPCWarmupFinished();
    const auto reply = client.Send(connection, EVHTTP_REQ_POST, "/", {{"Authorization", auth}}, body);
    ASSERT_TRUE(client.Wait(reply));
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "{\"result\":-1,\"error\":null,\"id\":1}\n");
}

} // namespace
