#include "rpc/http_connections.h"

#include "compat/socket.h"
#include "rpc/http_auth.h"
#include "util/format.h"
#include "util/log.h"

#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/listener.h>
#include <event2/util.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace {

// After a failed accept the listeners rest this long: a descriptor may come free meanwhile, and
// the loop does not spin on a listening socket that stays readable.
constexpr timeval ACCEPT_RETRY_DELAY{0, 100000};
// The server whose listeners report to AcceptFailed, which the library hands only the evhttp.
HTTPConnections* acceptErrorTarget = nullptr;

std::string HeldBackNote(uint64_t nHeldBack)
{
    return nHeldBack == 0 ? std::string() : FormatToString(" (%u more since the last report)", nHeldBack);
}

} // namespace

size_t HTTPConnectionCap(int descriptorLimit, int reservedDescriptors)
{
    const int64_t left = static_cast<int64_t>(descriptorLimit) - std::max(reservedDescriptors, 0);
    return static_cast<size_t>(std::max<int64_t>(left, static_cast<int64_t>(MIN_HTTP_CONNECTIONS)));
}

struct HTTPConnections::Connection {
    HTTPConnections* owner;
    evhttp_connection* evcon;
    event* deadline;
    bool fBusy = false; // its request is with a handler or its reply on the way
    std::shared_ptr<RPCAuthMemo> auth = std::make_shared<RPCAuthMemo>();
    std::list<Connection*>::iterator position;
};

HTTPConnections::HTTPConnections(event_base* baseIn, evhttp* http, size_t maxOpen, const timeval& requestTimeoutIn)
    : base(baseIn), nMaxOpen(maxOpen), requestTimeout(requestTimeoutIn)
{
    assert(nMaxOpen >= 1 && !acceptErrorTarget);
    attachEvent = event_new(base, -1, 0, &HTTPConnections::AttachArrivals, this);
    retryEvent = evtimer_new(base, &HTTPConnections::RetryAccepting, this);
    assert(attachEvent && retryEvent);
    acceptErrorTarget = this;
    evhttp_set_bevcb(http, &HTTPConnections::NewConnection, this);
}

HTTPConnections::~HTTPConnections()
{
    for (bufferevent* bev : arrivals) bufferevent_decref(bev);
    for (auto& entry : connections) event_free(entry.second->deadline);
    event_free(attachEvent);
    event_free(retryEvent);
    acceptErrorTarget = nullptr;
}

void HTTPConnections::AddListener(evhttp_bound_socket* socket)
{
    evconnlistener* listener = evhttp_bound_socket_get_listener(socket);
    evconnlistener_set_error_cb(listener, &HTTPConnections::AcceptFailed);
    std::lock_guard<std::mutex> lock(csListeners);
    listeners.push_back(listener);
    if (!fListening) evconnlistener_disable(listener);
}

void HTTPConnections::ClearListeners()
{
    std::lock_guard<std::mutex> lock(csListeners);
    listeners.clear();
}

size_t HTTPConnections::OpenCount() const
{
    return nOpen;
}

bufferevent* HTTPConnections::NewConnection(event_base* base, void* self)
{
    HTTPConnections* server = static_cast<HTTPConnections*>(self);
    // Without a buffer event of ours the library makes its own, and that connection goes uncounted.
    bufferevent* bev = bufferevent_socket_new(base, -1, BEV_OPT_CLOSE_ON_FREE);
    if (!bev) return nullptr;
    // The library sets the connection up once this returns. It is looked up through the buffer
    // event after the listener's callback; the reference keeps the buffer event until then.
    bufferevent_incref(bev);
    server->arrivals.push_back(bev);
    // At the cap the listener stops here, before it accepts the next connection.
    if (++server->nOpen >= server->nMaxOpen) server->UpdateListening();
    event_active(server->attachEvent, EV_TIMEOUT, 0);
    return bev;
}

void HTTPConnections::AttachArrivals(int, short, void* self)
{
    HTTPConnections* server = static_cast<HTTPConnections*>(self);
    std::vector<bufferevent*> batch;
    batch.swap(server->arrivals);
    for (bufferevent* bev : batch) server->Attach(bev);
    server->MakeRoom();
    server->UpdateListening();
}

void HTTPConnections::Attach(bufferevent* bev)
{
    bufferevent_data_cb readcb = nullptr;
    bufferevent_data_cb writecb = nullptr;
    bufferevent_event_cb eventcb = nullptr;
    void* arg = nullptr;
    // The library passes each connection to its buffer event's callbacks, and clears them when it
    // frees the connection: a connection that already failed leaves nothing to follow.
    bufferevent_getcb(bev, &readcb, &writecb, &eventcb, &arg);
    evhttp_connection* evcon = static_cast<evhttp_connection*>(arg);
    if (eventcb == nullptr || evcon == nullptr || evhttp_connection_get_bufferevent(evcon) != bev) {
        --nOpen;
        bufferevent_decref(bev);
        return;
    }
    const int one = 1;
    setsockopt(bufferevent_getfd(bev), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));

    auto connection = std::make_unique<Connection>();
    connection->owner = this;
    connection->evcon = evcon;
    connection->deadline = evtimer_new(base, &HTTPConnections::RequestTimedOut, connection.get());
    assert(connection->deadline);
    connection->position = byLastUse.insert(byLastUse.end(), connection.get());
    if (evutil_timerisset(&requestTimeout)) evtimer_add(connection->deadline, &requestTimeout);
    evhttp_connection_set_closecb(evcon, &HTTPConnections::ConnectionClosed, connection.get());
    connections.emplace(evcon, std::move(connection));
    bufferevent_decref(bev);
}

void HTTPConnections::ConnectionClosed(evhttp_connection*, void* connection)
{
    Connection* closed = static_cast<Connection*>(connection);
    closed->owner->Forget(closed);
}

void HTTPConnections::Forget(Connection* connection)
{
    event_free(connection->deadline);
    byLastUse.erase(connection->position);
    connections.erase(connection->evcon); // destroys connection
    --nOpen;
    UpdateListening();
}

void HTTPConnections::RequestTimedOut(int, short, void* connection)
{
    Connection* late = static_cast<Connection*>(connection);
    LogPrint("http", "Closing an HTTP connection: no whole request within %d seconds\n",
             late->owner->requestTimeout.tv_sec);
    evhttp_connection_free(late->evcon); // reports the close: late is gone
}

std::shared_ptr<RPCAuthMemo> HTTPConnections::RequestArrived(evhttp_request* req)
{
    const auto it = connections.find(evhttp_request_get_connection(req));
    if (it == connections.end()) return nullptr;
    Connection& connection = *it->second;
    connection.fBusy = true;
    evtimer_del(connection.deadline);
    evhttp_request_set_on_complete_cb(req, &HTTPConnections::ReplySent, this);
    return connection.auth;
}

void HTTPConnections::ReplySent(evhttp_request* req, void* self)
{
    HTTPConnections* server = static_cast<HTTPConnections*>(self);
    const auto it = server->connections.find(evhttp_request_get_connection(req));
    if (it == server->connections.end()) return;
    Connection& connection = *it->second;
    connection.fBusy = false;
    // The next request on a kept-alive connection has its own time from now on.
    server->byLastUse.splice(server->byLastUse.end(), server->byLastUse, connection.position);
    if (evutil_timerisset(&server->requestTimeout)) evtimer_add(connection.deadline, &server->requestTimeout);
}

void HTTPConnections::MakeRoom()
{
    while (nOpen >= nMaxOpen) {
        const auto idle = std::find_if(byLastUse.begin(), byLastUse.end(), [](const Connection* c) { return !c->fBusy; });
        if (idle == byLastUse.end()) return; // the listeners wait for a connection to close
        uint64_t nHeldBack = 0;
        if (capLog.Allow(LogThrottle::Clock::now(), nHeldBack)) {
            LogPrintf("HTTP: %u connections open, the most this server keeps; closing the one idle longest%s\n",
                      nOpen.load(), HeldBackNote(nHeldBack));
        }
        evhttp_connection_free((*idle)->evcon); // reports the close: nOpen drops
    }
}

void HTTPConnections::AcceptFailed(evconnlistener*, void*)
{
    const int nErr = EVUTIL_SOCKET_ERROR();
    HTTPConnections* server = acceptErrorTarget;
    if (!server) return;
    uint64_t nHeldBack = 0;
    if (server->acceptErrorLog.Allow(LogThrottle::Clock::now(), nHeldBack)) {
        LogPrintf("HTTP: accepting a connection failed: %s%s\n", FormatSocketError(nErr), HeldBackNote(nHeldBack));
    }
    server->fBackingOff = true;
    server->UpdateListening();
    evtimer_add(server->retryEvent, &ACCEPT_RETRY_DELAY);
}

void HTTPConnections::RetryAccepting(int, short, void* self)
{
    HTTPConnections* server = static_cast<HTTPConnections*>(self);
    server->fBackingOff = false;
    server->UpdateListening();
}

void HTTPConnections::UpdateListening()
{
    SetListening(nOpen < nMaxOpen && !fBackingOff);
}

void HTTPConnections::SetListening(bool fListen)
{
    std::lock_guard<std::mutex> lock(csListeners);
    if (fListening == fListen) return;
    fListening = fListen;
    for (evconnlistener* listener : listeners) {
        if (fListen) {
            evconnlistener_enable(listener);
        } else {
            evconnlistener_disable(listener);
        }
    }
}
