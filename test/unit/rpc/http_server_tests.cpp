/*
 * Runs the HTTP server on a real port and drives it with a client on the test thread, to check
 * admission by peer address, routing, the queue limit, unanswered requests and the order of
 * interrupt and stop. Options and handlers are set before the server starts. Handlers run on the
 * server's worker threads, so what they share with a test goes through promises and atomics. A
 * handler that parks its worker lets a test hold the queue in a known state.
 */
#include "rpc_test_fixture.h"

#include "../net/log_watch.h"
#include "../util/log_capture.h"

#include "net/lookup.h"
#include "rpc/http_server.h"
#include "util/log.h"
#include "util/ui_interface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using rpctest::HttpClient;
using rpctest::HttpReply;
using rpctest::ServerFixture;

// Answers 200 with a tag and the rest of the URI.
HTTPRequestHandler Echo(const std::string& tag)
{
    // The tag is captured by value, since the handler runs long after the caller's string is gone.
    // Under the prefix "/rest/", the URI "/rest/tx" gives "rest:tx".
    return [tag](HTTPRequest* req, const std::string& rest) {
        req->WriteReply(HTTP_OK, tag + ":" + rest);
        return true;
    };
}

// A handler that holds its worker until released, telling when it has started.
struct Blocker {
    // A promise can be set only once, so one Blocker serves a single request: a second one would
    // throw at set_value.
    std::promise<void> enter;
    // Members are initialised in declaration order, so each promise must stand before the future
    // taken from it.
    std::shared_future<void> entered{enter.get_future().share()};
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<bool> finished{false};

    // A zero wait only polls, which lets the client keep running its own event loop between
    // checks.
    bool Entered() const { return entered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    HTTPRequestHandler Handler()
    {
        // The handler keeps a pointer to this object, which must therefore outlive the request.
        return [this](HTTPRequest* req, const std::string&) {
            enter.set_value();
            released.wait();
            req->WriteReply(HTTP_OK, "blocked");
            // Set after the reply is written, so a client may see the reply first. Check it only
            // once the worker has been joined.
            finished = true;
            return true;
        };
    }
};

class HttpServerTest : public ServerFixture
{
};

TEST_F(HttpServerTest, AdmitsOnlyClientsOfTheAllowList)
{
    // The peer address is what the override makes of it; the test changes it between requests.
    std::mutex cs;
    std::string peer = "127.0.0.1";
    // The lambda refers to the local mutex and peer string, and the server calls it while the test
    // thread changes the peer, hence the lock.
    SetHTTPPeerOverride([&](const CNetEndpoint& real) {
        std::lock_guard<std::mutex> lock(cs);
        // The real port is kept and only the address is replaced. An empty string yields a default
        // endpoint, which stands for an invalid peer.
        return peer.empty() ? CNetEndpoint() : ParseNumericEndpoint(peer, real.GetPort());
    });
    UseOptions({"-rpcallowip=10.0.0.0/8", "-rpcbind=127.0.0.1"});
    Register("/", true, Echo("root"));
    StartServer();

    struct Case {
        std::string peer;
        evhttp_cmd_type method;
        std::string uri;
        int status;
    };
    const std::vector<Case> cases{
        {"127.0.0.1", EVHTTP_REQ_GET, "/", 200},
        {"127.0.0.2", EVHTTP_REQ_GET, "/", 200},      // all of 127.0.0.0/8
        {"10.1.2.3", EVHTTP_REQ_POST, "/", 200},      // the -rpcallowip subnet
        {"192.168.1.1", EVHTTP_REQ_GET, "/", 403},    // refused before the method and the path
        {"192.168.1.1", EVHTTP_REQ_DELETE, "/", 403},
        {"192.168.1.1", EVHTTP_REQ_POST, "/nowhere", 403},
        {"", EVHTTP_REQ_GET, "/", 403},               // no valid peer address at all
    };
    HttpClient client;
    for (const Case& c : cases) {
        {
            // The lock must end before the request is sent: the override takes the same mutex
            // while the server handles it, and holding it here would block both sides.
            std::lock_guard<std::mutex> lock(cs);
            peer = c.peer;
        }
        const HttpReply reply = client.Request(port, c.method, c.uri);
        EXPECT_EQ(reply.status, c.status) << c.peer << " " << c.uri;
        EXPECT_EQ(reply.body, c.status == 200 ? "root:" : "") << c.peer;
    }
}

TEST_F(HttpServerTest, RoutesByExactPathOrPrefixInRegistrationOrder)
{
    // The order of these calls matters. "/rest/" is a prefix entry registered before both
    // "/rest/tx" entries, so it takes their requests and their tags must not appear in a reply.
    Register("/", true, Echo("root"));
    Register("/rest/", false, Echo("rest"));
    Register("/rest/tx", false, Echo("shadowed"));
    Register("/rest/tx", true, Echo("exact"));
    StartServer();

    struct Case {
        std::string uri;
        int status;
        std::string body;
    };
    // An exact entry is compared with the whole URI, query included, so "/?x" does not match "/".
    // "/rest" lacks the final slash of the prefix and matches nothing.
    const std::vector<Case> cases{
        {"/", 200, "root:"},
        {"/?x", 404, ""},
        {"/a", 404, ""},
        {"/rest", 404, ""},
        {"/rest/", 200, "rest:"},
        {"/rest/tx/abc?format=json", 200, "rest:tx/abc?format=json"},
        {"/rest/tx", 200, "rest:tx"}, // the first match wins, exact or not
    };
    HttpClient client;
    for (const Case& c : cases) {
        const HttpReply reply = client.Request(port, EVHTTP_REQ_GET, c.uri);
        EXPECT_EQ(reply.status, c.status) << c.uri;
        EXPECT_EQ(reply.body, c.body) << c.uri;
    }
    // Every method the library admits reaches the handler, but DELETE.
    for (evhttp_cmd_type method : {EVHTTP_REQ_POST, EVHTTP_REQ_PUT}) {
        EXPECT_EQ(client.Request(port, method, "/").status, 200);
    }
    EXPECT_EQ(client.Request(port, EVHTTP_REQ_HEAD, "/").status, 200);
    // The path is registered, so the 405 is due to the method alone.
    const HttpReply deleted = client.Request(port, EVHTTP_REQ_DELETE, "/");
    EXPECT_EQ(deleted.status, 405);
    EXPECT_EQ(deleted.body, "");
}

TEST_F(HttpServerTest, RefusesARequestThatDoesNotFitTheQueue)
{
    // A depth of 0 counts as 1.
    UseOptions({"-rpcthreads=1", "-rpcworkqueue=0"});
    Blocker blocker;
    Register("/block", true, blocker.Handler());
    Register("/", true, Echo("root"));
    StartServer();

    HttpClient client;
    const auto first = client.Send(client.Connect(port), EVHTTP_REQ_GET, "/block");
    // Waits until the worker has taken the job. Before that, "/block" could still fill the single
    // queue slot and both later requests would be refused.
    ASSERT_TRUE(client.RunUntil([&] { return blocker.Entered(); }));
    // The worker is busy: one of these waits in the queue, the other is refused at once.
    const auto second = client.Send(client.Connect(port), EVHTTP_REQ_GET, "/");
    const auto third = client.Send(client.Connect(port), EVHTTP_REQ_GET, "/");
    // The two requests use separate connections and may arrive in either order, so the test
    // accepts either as the refused one.
    ASSERT_TRUE(client.RunUntil([&] { return second->done || third->done; }));
    const auto& refused = second->done ? second : third;
    const auto& queued = second->done ? third : second;
    EXPECT_EQ(refused->status, 500);
    EXPECT_EQ(refused->body, "Work queue depth exceeded");
    // The worker is still held here, so the refusal was sent without waiting for it.
    EXPECT_FALSE(queued->done);

    blocker.release.set_value();
    ASSERT_TRUE(client.RunUntil([&] { return first->done && queued->done; }));
    EXPECT_EQ(first->body, "blocked");
    EXPECT_EQ(queued->status, 200);
    EXPECT_EQ(queued->body, "root:");
}

TEST_F(HttpServerTest, AnswersWhatAHandlerLeavesUnanswered)
{
    nettest::LogWatch log;
    // None of these three handlers writes a reply. The last one throws an int, which a catch for
    // std::exception alone would let through.
    Register("/silent", true, [](HTTPRequest*, const std::string&) { return true; });
    Register("/throws", true, [](HTTPRequest*, const std::string&) -> bool { throw std::runtime_error("boom"); });
    Register("/throwsint", true, [](HTTPRequest*, const std::string&) -> bool { throw 42; });
    Register("/", true, Echo("root"));
    StartServer();

    HttpClient client;
    for (const char* uri : {"/silent", "/throws", "/throwsint"}) {
        const HttpReply reply = client.Request(port, EVHTTP_REQ_GET, uri);
        EXPECT_EQ(reply.status, 500) << uri;
        EXPECT_EQ(reply.body, "Unhandled request") << uri;
    }
    // The process and the worker live on.
    EXPECT_EQ(client.Request(port, EVHTTP_REQ_GET, "/").status, 200);
    const std::string text = log.Text();
    // One line for each of the three URIs: returning true without a reply ends the same way as
    // throwing.
    EXPECT_EQ(CountOf(text, "~HTTPRequest: Unhandled request\n"), 3u);
    EXPECT_TRUE(log.Contains("a request handler failed: boom\n"));
}

TEST_F(HttpServerTest, InterruptAnswers503OnOpenConnectionsAndAcceptsNoMore)
{
    Register("/", true, Echo("root"));
    StartServer();

    HttpClient client;
    const size_t open = client.Connect(port);
    // A full exchange before the interrupt proves that the server has accepted this connection. A
    // connect alone may succeed while it still waits in the listen backlog.
    const auto before = client.Send(open, EVHTTP_REQ_GET, "/");
    ASSERT_TRUE(client.Wait(before));
    EXPECT_EQ(before->status, 200);

    InterruptHTTPServer();
    const auto after = client.Send(open, EVHTTP_REQ_GET, "/");
    ASSERT_TRUE(client.Wait(after));
    EXPECT_EQ(after->status, 503);
    // No listener is left.
    EXPECT_EQ(client.Request(port, EVHTTP_REQ_GET, "/").status, 0);
}

TEST_F(HttpServerTest, StopAnswersQueuedRequestsAndJoinsTheWorkers)
{
    nettest::LogWatch log;
    // One worker keeps the second request queued behind the blocked one. The debug category makes
    // the server log its arrival, which is what the test waits for below.
    UseOptions({"-rpcthreads=1", "-rpcworkqueue=2", "-debug=http"});
    fDebug = true;
    // Resets the global flag on every way out, including the early return of a failed ASSERT.
    struct DebugOff {
        ~DebugOff() { fDebug = false; }
    } debugOff;
    Blocker blocker;
    Register("/block", true, blocker.Handler());
    Register("/queued", true, Echo("queued"));
    StartServer();

    HttpClient client;
    const auto first = client.Send(client.Connect(port), EVHTTP_REQ_GET, "/block");
    ASSERT_TRUE(client.RunUntil([&] { return blocker.Entered(); }));
    const auto second = client.Send(client.Connect(port), EVHTTP_REQ_GET, "/queued");
    ASSERT_TRUE(client.RunUntil([&] { return log.Contains("request for /queued from"); }));

    InterruptHTTPServer();
    TakeOverStop();
    // Stopping waits for the running job, so it gets its own thread. This one must stay free to
    // release the worker and to run the client's loop that receives the replies.
    std::thread stopper([&] { StopHTTPServer(); });
    blocker.release.set_value();
    // EXPECT rather than ASSERT: returning before the join would destroy a joinable thread, which
    // ends the process.
    EXPECT_TRUE(client.RunUntil([&] { return first->done && second->done; }));
    stopper.join();

    EXPECT_TRUE(blocker.finished); // the running job ended before StopHTTPServer returned
    EXPECT_EQ(first->body, "blocked");
    // The job was still queued at the interrupt, so its handler never ran. The client gets the
    // unhandled answer instead of "queued:".
    EXPECT_EQ(second->status, 500);
    EXPECT_EQ(second->body, "Unhandled request");
    EXPECT_EQ(EventBase(), nullptr);
}

TEST_F(HttpServerTest, StopWithoutInterruptBreaksTheEventLoop)
{
    nettest::LogWatch log;
    Register("/", true, Echo("root"));
    StartServer();
    HttpClient client;
    EXPECT_EQ(client.Request(port, EVHTTP_REQ_GET, "/").status, 200);

    // The listeners keep the loop alive: it is broken after its grace time.
    TakeOverStop();
    StopHTTPServer();
    EXPECT_TRUE(log.Contains("HTTP event loop did not exit within allotted time, sending loopbreak\n"));
    EXPECT_EQ(EventBase(), nullptr);
    EXPECT_TRUE(GetHTTPBoundEndpoints().empty());
}

TEST_F(HttpServerTest, InitRefusesBadOptionsAndLeavesNothingBehind)
{
    std::vector<std::string> shown;
    // Disconnects at the end of the test, so the slot cannot be called once the vector it refers
    // to is gone.
    boost::signals2::scoped_connection slot = uiInterface.ShowMessageBox.connect(
        [&](const std::string& message, const std::string& caption, uint32_t style) {
            EXPECT_EQ(caption, "");
            EXPECT_EQ(style, static_cast<uint32_t>(CClientUIInterface::MSG_ERROR));
            shown.push_back(message);
            return false;
        });

    // The first subnet is good and the second has a prefix above 32, so the message must name the
    // second.
    UseOptions({"-rpcallowip=10.0.0.0/8", "-rpcallowip=1.2.3.4/99"});
    EXPECT_FALSE(InitHTTPServer());
    UseOptions({"-rpcssl"});
    EXPECT_FALSE(InitHTTPServer());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Invalid -rpcallowip subnet specification: 1.2.3.4/99. Valid are a single IP (e.g. 1.2.3.4), a "
                        "network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24).");
    EXPECT_EQ(shown[1], "SSL mode for RPC (-rpcssl) is no longer supported.");

    // Nothing to bind to: a documentation address is nobody's.
    nettest::LogWatch log;
    UseOptions({"-rpcallowip=127.0.0.1", "-rpcbind=192.0.2.1"});
    EXPECT_FALSE(InitHTTPServer());
    EXPECT_TRUE(log.Contains("Binding RPC on address 192.0.2.1 port 0 failed.\n"));
    EXPECT_TRUE(log.Contains("Unable to bind any endpoint for RPC server\n"));
    EXPECT_EQ(EventBase(), nullptr);

    // -rpcbind without -rpcallowip binds loopback alone, with a warning.
    UseOptions({"-rpcbind=127.0.0.1:1"});
    // This start comes after three refused ones in the same test, so it also shows that they left
    // nothing in its way.
    StartServer();
    EXPECT_TRUE(log.Contains("WARNING: option -rpcbind was ignored because -rpcallowip was not specified"));
    for (const CNetEndpoint& endpoint : GetHTTPBoundEndpoints()) {
        EXPECT_TRUE(endpoint.IsLocal()) << endpoint.ToString();
        // Port 1 comes from the ignored option. Its absence shows that the bind was dropped whole,
        // not just its address.
        EXPECT_NE(endpoint.GetPort(), 1);
    }
}

} // namespace
