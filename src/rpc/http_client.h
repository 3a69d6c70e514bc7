// One blocking HTTP POST over libevent's HTTP client, and the judgement of a JSON reply: shared by
// the command-line RPC client and the wallet's password-manager client.
#ifndef ZORVANE_RPC_HTTP_CLIENT_H
#define ZORVANE_RPC_HTTP_CLIENT_H

#include <univalue.h>

#include <sys/time.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What one exchange brought back; status 0 means no reply arrived (no connection, a time-out).
struct HttpClientReply {
    int status = 0;
    std::string body;
};

enum class HttpPostResult {
    SENT,        // the exchange ran; the reply says what came back
    SEND_FAILED, // the request could not be handed to the connection
};

// POSTs body to path on host:port with the headers in order, on an event base of its own, and
// waits until the exchange ends or the connection's time-out passes. Throws std::runtime_error
// "cannot create event_base", "create connection failed" or "create http request failed".
// The connection and the base are freed before it returns, whatever happens.
HttpPostResult HttpPost(const std::string& host, uint16_t port, const timeval& timeout,
                        const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
                        const std::string& body, HttpClientReply& reply);

// The reply object of a JSON reply, or throws std::runtime_error: "couldn't connect to server" for
// status 0; "server returned HTTP error %d" for statuses above 400 except 404 and 500 (these carry
// a JSON error body); "no response from server" for an empty body; "couldn't parse reply from
// server"; UniValue's "JSON value is not an object as expected" for JSON that is not an object;
// "expected reply to have result, error and id properties" for an empty object.
UniValue JudgeJsonReply(const HttpClientReply& reply);

#endif // ZORVANE_RPC_HTTP_CLIENT_H
