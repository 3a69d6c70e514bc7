// JSON-RPC on the HTTP server: the handler of the exact path "/" (POST only, HTTP Basic
// authentication, one call or a batch, the reply with the status that fits), and the RPC timers
// as one-shot events on the server's event loop.
#ifndef ZORVANE_RPC_HTTP_RPC_H
#define ZORVANE_RPC_HTTP_RPC_H

#include "rpc/http_request.h"
#include "rpc/timers.h"

#include <univalue.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct event_base;

// Takes the credentials ("-rpcuser"/"-rpcpassword", else a new cookie; and the "-rpcauth"
// entries), registers the handler of "/" and the timer factory. False, after a message through
// uiInterface, when the cookie cannot be written. Requires InitHTTPServer and precedes
// StartHTTPServer.
bool StartHTTPRPC();
// Nothing to do: the HTTP server's interrupt already turns new requests away.
void InterruptHTTPRPC();
// Unregisters the handler and the timer factory. The credentials stay as they are.
void StopHTTPRPC();

// The handler of "/": 405 for a method other than POST; 401 with WWW-Authenticate at once when
// there is no Authorization header, after 250 ms (and a log line naming the peer, never the
// credentials) when it does not admit the caller; otherwise the JSON-RPC reply. True only when
// it answered 200.
bool HTTPReq_JSONRPC(HTTPRequest* req, const std::string& strURIPart);
// The quick answer of "/" on the event loop: a POST whose Authorization is the one a worker last
// accepted on the connection, after warm-up, calling getblockcount or getbestblockhash (alone or
// in a batch of nothing else) in a body of at most 4 kB. It answers with the bytes
// HTTPReq_JSONRPC would and returns true; anything else it leaves to the workers (false).
bool HTTPReq_JSONRPCInLoop(HTTPRequest* req, const std::string& strURIPart);

// Whether an Authorization header value admits the caller under the credentials StartHTTPRPC
// took; always false before it ran.
bool RPCAuthorized(const std::string& strAuth);

// The RPC timers of the HTTP server: each runs its function once on the event loop's thread.
class HTTPRPCTimerInterface : public RPCTimerInterface
{
public:
    explicit HTTPRPCTimerInterface(event_base* baseIn) : base(baseIn) {}
    // "HTTP".
    const char* Name() override;
    // A timer on the base, armed for millis / 1000 seconds and (millis % 1000) * 1000 microseconds.
    std::unique_ptr<RPCTimerBase> NewTimer(std::function<void()>& func, int64_t millis) override;

private:
    event_base* base;
};

// Answers with the reply of a failed call: 400 for -32600, 404 for -32601, 500 for any other code.
void JSONErrorReply(HTTPRequest* req, const UniValue& objError, const UniValue& id);

#endif // ZORVANE_RPC_HTTP_RPC_H
