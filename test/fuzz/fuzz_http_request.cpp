// Untrusted bytes on the HTTP server's port, as a client sends them: the real server (with the
// JSON-RPC layer and the REST interface) runs on 127.0.0.1 in front of a node holding twenty
// blocks of the committed regtest chain. With the first input byte even the rest is sent as it
// stands; with it odd the rest is the path of a REST request ("/rest/" and the rest), sent in a
// well-formed GET. The server never crashes. A connection neither answered nor closed within
// five seconds is given up (the server's own time limit is two seconds here).
#include "rpc/http_rpc.h"
#include "rpc/http_server.h"
#include "rpc/rest.h"
#include "rpc/server.h"

#include "fuzz_chain_node.h"
#include "fuzz_socket.h"
#include "fuzz_util.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct ServerNode {
    // A connection the client stopped sending on may wait for the server's time limit: a short one.
    fuzz::ChainNode chain{{"-rpcport=0", "-rpcuser=fuzz", "-rpcpassword=fuzz", "-rest=1", "-rpcservertimeout=2"}, 20};
    uint16_t port = 0;
    ServerNode()
    {
        fuzz::Check(InitHTTPServer());
        StartRPC();
        fuzz::Check(StartHTTPRPC());
        fuzz::Check(StartREST());
        fuzz::Check(StartHTTPServer());
        SetRPCWarmupFinished();
        for (const CNetEndpoint& endpoint : GetHTTPBoundEndpoints()) {
            if (endpoint.ToStringIP() == "127.0.0.1") port = endpoint.GetPort();
        }
        fuzz::Check(port != 0);
        // The server's threads end before the process's static objects go.
        std::atexit([] {
            InterruptHTTPServer();
            InterruptREST();
            InterruptHTTPRPC();
            InterruptRPC();
            StopREST();
            StopHTTPRPC();
            StopRPC();
            StopHTTPServer();
        });
    }
};

// Sends the bytes on a fresh connection, ends its sending half and reads until the server closes
// it or stays silent for five seconds.
void Exchange(uint16_t port, const std::string& request)
{
    const int fd = fuzz::ConnectLoopback(port);
    (void)fuzz::SendAll(fd, request.data(), request.size()); // the server may close before it read everything
    shutdown(fd, SHUT_WR);
    char buf[4096];
    while (fuzz::WaitReadable(fd, 5000) && fuzz::Receive(fd, buf, sizeof(buf)) > 0) {
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ServerNode& server = *new ServerNode(); // serves until the process ends
    if (size == 0) return 0;
    const std::string rest = fuzz::Text(data + 1, size - 1);
    const std::string request =
        (data[0] & 1) ? "GET /rest/" + rest + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" : rest;
    Exchange(server.port, request);
    return 0;
}
