// The HTTP server's open connections, kept on the event loop's thread so that idle or slow
// clients can neither take the process's last file descriptors nor hold a connection forever:
// - at most a cap of connections is open. At the cap the listeners pause (further clients wait in
//   the kernel's backlog) and the connection idle longest is closed to make room; a connection
//   whose request is with a handler is never closed for room.
// - a request must arrive whole (headers and body) within the request timeout, counted from the
//   accept or from the end of the previous reply on the connection; else the connection is closed.
// - every accepted socket sends without delay (TCP_NODELAY): a reply's last piece is not held
//   back until the client acknowledges the previous ones.
// - a failing accept pauses the listeners briefly instead of failing again at once, and is
//   logged at most once a second.
#ifndef ZORVANE_RPC_HTTP_CONNECTIONS_H
#define ZORVANE_RPC_HTTP_CONNECTIONS_H

#include "util/log_throttle.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <sys/time.h>
#include <unordered_map>
#include <vector>

class RPCAuthMemo;
struct bufferevent;
struct event;
struct event_base;
struct evconnlistener;
struct evhttp;
struct evhttp_bound_socket;
struct evhttp_connection;
struct evhttp_request;

// The fewest connections the server keeps open, whatever the descriptor limit leaves.
inline constexpr size_t MIN_HTTP_CONNECTIONS = 8;

// The cap for a process allowed descriptorLimit descriptors of which the rest of the node keeps
// reservedDescriptors: what is left, but at least MIN_HTTP_CONNECTIONS.
size_t HTTPConnectionCap(int descriptorLimit, int reservedDescriptors);

class HTTPConnections
{
public:
    // Takes over the creation of http's connections (evhttp_set_bevcb). maxOpen of at least 1;
    // requestTimeout of zero times no request. Made before the event loop runs.
    HTTPConnections(event_base* base, evhttp* http, size_t maxOpen, const timeval& requestTimeout);
    // After evhttp_free (which closes the connections still open and so reports them here) and
    // before the event base is freed, with the loop ended.
    ~HTTPConnections();
    HTTPConnections(const HTTPConnections&) = delete;
    HTTPConnections& operator=(const HTTPConnections&) = delete;

    // Watches a bound socket's accept failures and pauses it with the others. Before the loop runs.
    void AddListener(evhttp_bound_socket* socket);
    // Forgets the listeners before the server deletes them. Any thread; afterwards nothing here
    // touches them.
    void ClearListeners();

    // On the loop: the request has arrived whole and goes to its handler. Until its reply is sent
    // the connection is neither timed nor closed for room. Returns the connection's remembered
    // Authorization (null for a connection not followed here); it outlives the connection.
    std::shared_ptr<RPCAuthMemo> RequestArrived(evhttp_request* req);

    // The connections open now. Any thread.
    size_t OpenCount() const;

private:
    struct Connection;

    static bufferevent* NewConnection(event_base* base, void* self);
    static void AttachArrivals(int, short, void* self);
    static void ConnectionClosed(evhttp_connection* evcon, void* connection);
    static void RequestTimedOut(int, short, void* connection);
    static void ReplySent(evhttp_request* req, void* self);
    static void AcceptFailed(evconnlistener* listener, void* http);
    static void RetryAccepting(int, short, void* self);

    void Attach(bufferevent* bev);
    void Forget(Connection* connection);
    void MakeRoom();
    void SetListening(bool fListen);
    void UpdateListening();

    event_base* const base;
    const size_t nMaxOpen;
    const timeval requestTimeout;
    event* attachEvent = nullptr;
    event* retryEvent = nullptr;

    // Loop thread only, except nOpen (read anywhere) and the listeners (under csListeners).
    std::vector<bufferevent*> arrivals;
    std::unordered_map<evhttp_connection*, std::unique_ptr<Connection>> connections;
    std::list<Connection*> byLastUse; // the connection used longest ago first
    std::atomic<size_t> nOpen{0};
    bool fBackingOff = false;
    LogThrottle acceptErrorLog{std::chrono::seconds(1)};
    LogThrottle capLog{std::chrono::seconds(60)};
    mutable std::mutex csListeners;
    std::vector<evconnlistener*> listeners; // guarded by csListeners
    bool fListening = true;                 // guarded by csListeners
};

#endif // ZORVANE_RPC_HTTP_CONNECTIONS_H
