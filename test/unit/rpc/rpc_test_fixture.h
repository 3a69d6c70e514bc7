// What the server tests share: an HTTP client on libevent that drives the real server on
// 127.0.0.1 over keep-alive connections, and a fixture that runs the server (and, when asked, the
// JSON-RPC layer) on a free port with a data directory of its own, taking it all down afterwards.
#ifndef ZORVANE_TEST_UNIT_RPC_RPC_TEST_FIXTURE_H
#define ZORVANE_TEST_UNIT_RPC_RPC_TEST_FIXTURE_H

#include "rpc/http_server.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include <event2/http.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rpctest {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One reply; status 0 when the connection failed or closed before a reply came.
struct HttpReply {
    bool done = false;
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
};

// "Basic " and the base64 of user:password.
std::string BasicAuth(const std::string& userColonPass);

class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A keep-alive connection to 127.0.0.1:port, made when its first request is sent.
    size_t Connect(uint16_t port);
    // Sends one request on a connection; the reply fills in while Run* runs the client's loop.
    std::shared_ptr<HttpReply> Send(size_t connection, evhttp_cmd_type method, const std::string& uri,
                                    const Headers& headers = {}, const std::string& body = "");
    // Runs the loop until done() holds; false when it does not within 30 seconds.
    bool RunUntil(const std::function<bool()>& done);
    bool Wait(const std::shared_ptr<HttpReply>& reply)
    {
        return RunUntil([&] { return reply->done; });
    }
    // One request on a fresh connection, waited for.
    HttpReply Request(uint16_t port, evhttp_cmd_type method, const std::string& uri, const Headers& headers = {},
                      const std::string& body = "");

    // A reply in the making and the loop to stop when it is complete.
    struct Pending {
        std::shared_ptr<HttpReply> reply;
        event_base* base;
    };

private:
    std::vector<std::unique_ptr<Pending>> pending; // outlive the connections that fill them
    event_base* base;
    std::vector<evhttp_connection*> connections;
};

// Runs the HTTP server on a free port of 127.0.0.1 with options of the test's own.
class ServerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // -regtest, a data directory of the test's own, -rpcport=0, then extra.
    void UseOptions(const std::vector<std::string>& extra);
    // Registers a handler that StopServer removes again.
    void Register(const std::string& prefix, bool exactMatch, const HTTPRequestHandler& handler);
    // InitHTTPServer (with the JSON-RPC layer when withRPC), then StartHTTPServer; sets port.
    void StartServer(bool withRPC = false, int nReservedDescriptors = 0);
    // The shutdown sequence, interrupts first; nothing when no server runs.
    void StopServer();
    // Removes the handlers Register added; the test then takes the server down itself.
    void TakeOverStop();

    boost::filesystem::path dir;
    uint16_t port = 0;
    bool running = false;
    bool rpcLayer = false;
    std::vector<std::pair<std::string, bool>> registered;
};

} // namespace rpctest

#endif // ZORVANE_TEST_UNIT_RPC_RPC_TEST_FIXTURE_H
