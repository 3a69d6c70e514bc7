// The HTTP server of the JSON-RPC and REST interfaces, on libevent's evhttp. One event-loop
// thread ("zorvane-http") accepts, checks the client and the method, routes each request by path
// to a registered handler and sends every reply; the handlers run on a pool of workers
// ("zorvane-httpworker") fed through a bounded work queue, refused at once when it is full.
//
// Lifecycle, all on the start-up thread: InitHTTPServer, handler registration, StartHTTPServer;
// at shutdown InterruptHTTPServer (new requests get 503), then StopHTTPServer.
#ifndef ZORVANE_RPC_HTTP_SERVER_H
#define ZORVANE_RPC_HTTP_SERVER_H

#include "net/endpoint.h"
#include "rpc/http_request.h"

#include <functional>
#include <string>
#include <vector>

struct event_base;
struct evhttp_request;

// A path handler: runs on a worker with the request and the URI after the handler's prefix. It
// answers with HTTPRequest::WriteReply exactly once (or the 500 of an unanswered request follows)
// and keeps no pointer to the request. The result is ignored.
typedef std::function<bool(HTTPRequest* req, const std::string& strPath)> HTTPRequestHandler;

// A path handler's quick answer, tried on the event loop before the request goes to a worker:
// it either answers the request (WriteReply sends at once) and returns true, or leaves it
// untouched (its body unread) and returns false. It must take no lock that can be held long and
// never sleep: every connection waits while it runs. Answers given here use no place in the work
// queue.
typedef std::function<bool(HTTPRequest* req, const std::string& strPath)> HTTPInLoopHandler;

// The connection time-out ("-rpcservertimeout"), the work queue depth ("-rpcworkqueue") and the
// worker count ("-rpcthreads") when not configured.
inline constexpr int DEFAULT_HTTP_SERVER_TIMEOUT = 30;
inline constexpr int DEFAULT_HTTP_WORKQUEUE = 16;
inline constexpr int DEFAULT_HTTP_THREADS = 4;

// Builds the allow list (refusing a bad "-rpcallowip" or "-rpcssl" through uiInterface), the
// event base, the HTTP server with its limits, the listeners (naming the endpoints through
// uiInterface when none can be bound) and the work queue. The server keeps
// its open connections within the process's descriptor limit less nReservedDescriptors, which the
// rest of the node keeps for its peers and files (0: the whole limit). False, with a message or
// log line and nothing left behind, on any failure. Requires a selected network.
bool InitHTTPServer(int nReservedDescriptors = 0);
// Starts the event-loop thread and the workers. Requires a successful InitHTTPServer and every
// handler registered. Returns true; a thread that cannot be made raises the thread library's
// exception.
bool StartHTTPServer();
// Closes the listeners, answers every further request 503 and stops the work queue; replies
// already handed over are still sent. Safe without a server.
void InterruptHTTPServer();
// Stops and joins the workers (jobs still queued get 500 "Unhandled request"), waits up to 2
// seconds for the event loop to run dry before breaking it, and frees everything. Safe without a
// server, and without InterruptHTTPServer before it.
void StopHTTPServer();

// Adds a handler for URIs equal to prefix (exactMatch) or beginning with it; the first match in
// registration order wins. inLoop, when given, is tried first on the event loop. Only before
// StartHTTPServer.
void RegisterHTTPHandler(const std::string& prefix, bool exactMatch, const HTTPRequestHandler& handler,
                         const HTTPInLoopHandler& inLoop = {});
// Removes the first handler registered with the same prefix and exactMatch, if any. Only while
// the server does not route (before StartHTTPServer or after InterruptHTTPServer).
void UnregisterHTTPHandler(const std::string& prefix, bool exactMatch);

// Shows an error of the servers' start through uiInterface with the error style (only in the log
// when no front end is connected).
void ShowHTTPStartError(const std::string& message);

// Hands a request whose output is complete to the event loop, which sends it with nStatus. Any
// thread, between InitHTTPServer and StopHTTPServer.
void QueueHTTPReply(evhttp_request* req, int nStatus);

// The server's event base, or null outside InitHTTPServer..StopHTTPServer.
event_base* EventBase();

// The endpoints the listeners are bound to, with the ports the system gave ("-rpcport=0" binds
// free ports); empty outside InitHTTPServer..InterruptHTTPServer.
std::vector<CNetEndpoint> GetHTTPBoundEndpoints();

#endif // ZORVANE_RPC_HTTP_SERVER_H
