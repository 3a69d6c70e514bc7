// One HTTP exchange of the command-line RPC client: a JSON-RPC request POSTed to a running node
// over libevent's HTTP client, and the judgement of what came back.
#ifndef ZORVANE_TOOLS_RPC_HTTP_EXCHANGE_H
#define ZORVANE_TOOLS_RPC_HTTP_EXCHANGE_H

#include "rpc/http_client.h"

#include <univalue.h>

#include <sys/time.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// The server could not be reached, is still warming up, or has not yet written the cookie file the
// client needs: the only failures "-rpcwait" retries.
class CConnectionFailed : public std::runtime_error
{
public:
    explicit CConnectionFailed(const std::string& msg) : std::runtime_error(msg) {}
};

// What one exchange brought back; status 0 means no reply arrived.
using RpcHttpResponse = HttpClientReply;

// The default of "-rpcclienttimeout", in seconds.
static const int64_t DEFAULT_HTTP_CLIENT_TIMEOUT = 900;

// The connection time-out for a "-rpcclienttimeout" value: that many seconds (at most INT_MAX);
// 0 or less means no time-out, given to the HTTP library as INT_MAX seconds (it reads 0 as its own
// short default).
timeval RpcClientTimeout(int64_t nTimeoutSeconds);

// "host:port", with an IPv6 address in brackets: how the client names the server it tried.
std::string RpcServerName(const std::string& host, uint16_t port);

// The reply object of a response from the server named `server` (RpcServerName), or the client's
// failure: CConnectionFailed "couldn't connect to server at <server>" for status 0;
// std::runtime_error for 401, other statuses above 400 except 404 and 500, an empty body, a body
// that is not JSON or an empty object; UniValue's "JSON value is not an object as expected" for
// JSON that is not an object.
UniValue JudgeRpcResponse(const RpcHttpResponse& response, const std::string& server);

// Sends {"method", "params", "id": 1} to "-rpcconnect":"-rpcport" (defaults 127.0.0.1 and the
// selected network's RPC port) with the credentials of "-rpcuser"/"-rpcpassword", or of the
// cookie file when the password is empty, and returns JudgeRpcResponse of the answer. Throws
// CConnectionFailed when the request cannot be sent, no reply arrives or neither a password nor
// the cookie file is there (a server that has not started yet), std::runtime_error for the
// failures of JudgeRpcResponse. Requires a selected network.
UniValue SendRpcRequest(const std::string& strMethod, const UniValue& params);

#endif // ZORVANE_TOOLS_RPC_HTTP_EXCHANGE_H
