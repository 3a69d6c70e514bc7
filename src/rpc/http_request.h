// One request in service on the HTTP server. The event loop makes it; a handler on a worker
// thread reads it and answers it once; the reply goes back to the loop, the only thread that
// sends. A request destroyed without an answer is answered 500 "Unhandled request".
#ifndef ZORVANE_RPC_HTTP_REQUEST_H
#define ZORVANE_RPC_HTTP_REQUEST_H

#include "net/endpoint.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

class RPCAuthMemo;
struct evhttp_request;

// HTTP status codes the server sends.
enum HTTPStatusCode {
    HTTP_OK = 200,
    HTTP_BAD_REQUEST = 400,
    HTTP_UNAUTHORIZED = 401,
    HTTP_FORBIDDEN = 403,
    HTTP_NOT_FOUND = 404,
    HTTP_BAD_METHOD = 405,
    HTTP_INTERNAL_SERVER_ERROR = 500,
    HTTP_SERVICE_UNAVAILABLE = 503,
};

class HTTPRequest
{
public:
    enum RequestMethod {
        UNKNOWN = 0, // every command but the four below (the library admits only DELETE besides)
        GET = 1,
        POST = 2,
        HEAD = 3,
        PUT = 4,
    };

    // Wraps a request the library has read; the library keeps owning it.
    explicit HTTPRequest(evhttp_request* reqIn);
    // Answers 500 "Unhandled request" (with a log line) when nothing answered.
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    // All of these require that the request was not answered yet.
    // The target as the client sent it: path and query.
    std::string GetURI() const;
    // The peer's numeric address and port; an invalid endpoint when the connection is gone.
    CNetEndpoint GetPeer() const;
    RequestMethod GetRequestMethod() const;
    // Whether the header is present (names compare without regard to case), and its value.
    std::pair<bool, std::string> GetHeader(const std::string& hdr) const;
    // The whole body, drained: a second call returns "".
    std::string ReadBody();
    // The whole body, left in place for a later ReadBody.
    std::string PeekBody() const;
    // The number of body bytes not read yet.
    size_t BodySize() const;
    void WriteHeader(const std::string& hdr, const std::string& value);
    // Answers with the status (the library adds the standard reason phrase) and the body, and
    // hands the request back to the event loop. Callable on any thread, once.
    void WriteReply(int nStatus, const std::string& strReply = "");

    // The Authorization last accepted on the request's connection; null when the server does
    // not follow the connection. Set by the event loop before a handler sees the request.
    void SetAuthMemo(std::shared_ptr<RPCAuthMemo> memo) { authMemo = std::move(memo); }
    RPCAuthMemo* AuthMemo() const { return authMemo.get(); }

    // Set by the event loop while it answers the request itself: WriteReply then sends at once
    // instead of handing the reply over.
    void SetAnswerOnLoop(bool fOnLoop) { fAnswerOnLoop = fOnLoop; }

private:
    evhttp_request* req;
    std::shared_ptr<RPCAuthMemo> authMemo;
    bool fAnswerOnLoop = false;
    bool replySent = false;
};

// The text of a method in log lines: "GET", "POST", "HEAD", "PUT" or "unknown".
const char* RequestMethodString(HTTPRequest::RequestMethod m);

// A test seam: while set, GetPeer reports what the function makes of the connection's peer.
// Set or clear it only while no server thread runs (before StartHTTPServer, after StopHTTPServer).
void SetHTTPPeerOverride(std::function<CNetEndpoint(const CNetEndpoint&)> override);

#endif // ZORVANE_RPC_HTTP_REQUEST_H
