#include "rpc/http_server.h"

#include "rpc/http_connections.h"
#include "rpc/http_endpoints.h"
#include "rpc/http_reply_queue.h"
#include "rpc/http_work_queue.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/log.h"
#include "util/port_option.h"
#include "util/threads.h"
#include "util/ui_interface.h"

#include <event2/event.h>
#include <event2/http.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <boost/algorithm/string/join.hpp>
#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>

#include <sys/resource.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Limits handed to the library: request headers and bodies beyond them are refused by it.
constexpr size_t MAX_HEADERS_SIZE = 8192;
constexpr size_t MAX_BODY_SIZE = 0x02000000;
// How long StopHTTPServer lets the event loop run dry before breaking it.
constexpr int64_t EVENT_LOOP_EXIT_WAIT_MS = 2000;
// Period of the timer that keeps the loop alive; it only needs to exist.
constexpr long LOOP_KEEPER_PERIOD_SECONDS = 3600;

struct HTTPPathHandler {
    std::string prefix;
    bool exactMatch;
    HTTPRequestHandler handler;
    HTTPInLoopHandler inLoop; // may be empty
};

// A routed request waiting for a worker; destroying it destroys (and if need be answers) the request.
class HTTPWorkItem final : public HTTPClosure
{
public:
    HTTPWorkItem(std::unique_ptr<HTTPRequest> reqIn, std::string strPathIn, HTTPRequestHandler handlerIn)
        : req(std::move(reqIn)), strPath(std::move(strPathIn)), handler(std::move(handlerIn))
    {
    }
    void operator()() override { handler(req.get(), strPath); }

    std::unique_ptr<HTTPRequest> req;

private:
    std::string strPath;
    HTTPRequestHandler handler;
};

// Server state. Set by InitHTTPServer before any thread of the server starts and cleared by
// StopHTTPServer after they ended; pathHandlers and rpcAllowSubnets change only while the loop
// does not route, so the loop reads them without a lock.
event_base* eventBase = nullptr;
evhttp* eventHTTP = nullptr;
std::unique_ptr<HTTPConnections> httpConnections;
std::unique_ptr<HTTPReplyQueue> replyQueue;
// The loop may still route requests while StopHTTPServer takes the queue away (when no interrupt
// came first): the pointer is swapped under its own lock.
std::mutex csWorkQueue;
std::unique_ptr<WorkQueue> workQueue; // guarded by csWorkQueue where the loop may run
boost::thread threadHTTP;
std::vector<boost::thread> workerThreads;
std::vector<evhttp_bound_socket*> boundSockets;
// The library stops watching a connection while its request is with a handler: after the
// interrupt closed the listeners, the loop could run dry and end with replies still to send.
// This timer keeps it running until the workers have handed over their last replies.
event* loopKeeper = nullptr;
std::atomic<bool> loopKeeperReleased{false};
std::vector<HTTPPathHandler> pathHandlers;
std::vector<CNetSubnet> rpcAllowSubnets;

bool ClientAllowed(const CNetAddress& netaddr)
{
    if (!netaddr.IsValid()) return false;
    for (const CNetSubnet& subnet : rpcAllowSubnets) {
        if (subnet.Match(netaddr)) return true;
    }
    return false;
}

bool InitHTTPAllowList()
{
    std::string badValue;
    if (!BuildHTTPAllowList(GetArgValues("-rpcallowip"), rpcAllowSubnets, badValue)) {
        rpcAllowSubnets.clear();
        ShowHTTPStartError(FormatToString(
            "Invalid -rpcallowip subnet specification: %s. Valid are a single IP (e.g. 1.2.3.4), a network/netmask "
            "(e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24).",
            badValue));
        return false;
    }
    std::string strAllowed;
    for (const CNetSubnet& subnet : rpcAllowSubnets) strAllowed += subnet.ToString() + " ";
    LogPrint("http", "Allowing HTTP connections from: %s\n", strAllowed);
    return true;
}

void HTTPRequestCallback(evhttp_request* req, void*)
{
    auto hreq = std::make_unique<HTTPRequest>(req);
    hreq->SetAuthMemo(httpConnections->RequestArrived(req));
    const CNetEndpoint peer = hreq->GetPeer();
    if (LogCategoryEnabled("http")) {
        LogPrint("http", "Received a %s request for %s from %s\n", RequestMethodString(hreq->GetRequestMethod()),
                 hreq->GetURI(), peer.ToString());
    }

    if (!ClientAllowed(peer)) {
        hreq->WriteReply(HTTP_FORBIDDEN);
        return;
    }
    if (hreq->GetRequestMethod() == HTTPRequest::UNKNOWN) {
        hreq->WriteReply(HTTP_BAD_METHOD);
        return;
    }

    const std::string strURI = hreq->GetURI();
    const auto match = std::find_if(pathHandlers.begin(), pathHandlers.end(), [&](const HTTPPathHandler& h) {
        return h.exactMatch ? strURI == h.prefix : strURI.compare(0, h.prefix.size(), h.prefix) == 0;
    });
    if (match == pathHandlers.end()) {
        hreq->WriteReply(HTTP_NOT_FOUND);
        return;
    }

    std::string strPath = strURI.substr(match->prefix.size());
    if (match->inLoop) {
        hreq->SetAnswerOnLoop(true);
        if (match->inLoop(hreq.get(), strPath)) return;
        hreq->SetAnswerOnLoop(false);
    }

    auto item = std::make_unique<HTTPWorkItem>(std::move(hreq), std::move(strPath), match->handler);
    HTTPRequest* routed = item->req.get();
    std::unique_ptr<HTTPClosure> job = std::move(item);
    std::lock_guard<std::mutex> lock(csWorkQueue);
    // Without a queue (the server is stopping) the job dies here, unanswered: 500 "Unhandled request".
    if (workQueue && !workQueue->Enqueue(job)) {
        routed->WriteReply(HTTP_INTERNAL_SERVER_ERROR, "Work queue depth exceeded");
    }
}

void RejectRequestWhileShuttingDown(evhttp_request* req, void*)
{
    LogPrint("http", "Rejecting request while shutting down\n");
    evhttp_send_error(req, HTTP_SERVICE_UNAVAILABLE, nullptr);
}

void LibeventLogCallback(int severity, const char* msg)
{
    // Debug and message levels only under the category; warnings and errors always.
    if (severity >= EVENT_LOG_WARN) {
        LogPrintf("libevent: %s\n", msg);
    } else {
        LogPrint("libevent", "libevent: %s\n", msg);
    }
}

// Fires every period while the loop must stay; once released it removes itself.
void KeepLoopAlive(evutil_socket_t, short, void* self)
{
    if (loopKeeperReleased) event_del(static_cast<event*>(self));
}

void ThreadHTTP(event_base* base)
{
    RenameCurrentThread("zorvane-http");
    LogPrint("http", "Entering http event loop\n");
    // Runs until no events remain: the listeners are gone, every connection closed and
    // StopHTTPServer has let go of the loop (or until StopHTTPServer breaks it).
    event_base_dispatch(base);
    LogPrint("http", "Exited http event loop\n");
}

void HTTPWorkQueueRun(WorkQueue* queue)
{
    RenameCurrentThread("zorvane-httpworker");
    queue->Run();
}

// True when the socket of a listener on "::" takes IPv4 connections too.
bool IsDualStack(evhttp_bound_socket* socket)
{
    int v6only = 1;
    socklen_t size = sizeof(v6only);
    const evutil_socket_t fd = evhttp_bound_socket_get_fd(socket);
    return getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &size) == 0 && v6only == 0;
}

std::string BindFailureText(const std::vector<std::string>& endpoints, const std::string& reason)
{
    return "Unable to bind to " + boost::algorithm::join(endpoints, ", ") + " for JSON-RPC on this computer" +
           (reason.empty() ? "." : ": " + reason + ".");
}

// Binds every endpoint the options name. False, with the endpoints and the system's reason in
// *failure, when none could be bound or when another program holds one of them (a client that
// dials it would hand that program its call and its credentials); an address this machine does
// not have is skipped.
bool HTTPBindAddresses(evhttp* http, std::string* failure)
{
    // Start-up refused every other value that is no port; 0 (free ports) serves in-process tests.
    std::string portError;
    const std::optional<uint16_t> defaultPort =
        ReadPortOption("-rpcport", BaseParams().RPCPort(), &portError, PortZero::ANY_FREE_PORT);
    if (!defaultPort) {
        *failure = portError;
        return false;
    }
    bool rpcbindIgnored = false;
    const std::vector<HTTPBindEndpoint> endpoints =
        HTTPBindEndpoints(!GetArgValues("-rpcallowip").empty(), GetArgValues("-rpcbind"), *defaultPort, &rpcbindIgnored);
    if (rpcbindIgnored) {
        LogPrintf("WARNING: option -rpcbind was ignored because -rpcallowip was not specified, refusing to allow "
                  "everyone to connect\n");
    }
    std::vector<HTTPBoundListener> bound;
    std::vector<std::string> failedEndpoints;
    std::vector<std::string> heldEndpoints;
    std::string reason;
    for (const HTTPBindEndpoint& endpoint : endpoints) {
        LogPrint("http", "Binding RPC on address %s port %i\n", endpoint.host, endpoint.port);
        errno = 0;
        evhttp_bound_socket* bind_handle = evhttp_bind_socket_with_handle(
            http, endpoint.host.empty() ? nullptr : endpoint.host.c_str(), endpoint.port);
        if (bind_handle) {
            boundSockets.push_back(bind_handle);
            bound.push_back({endpoint, IsDualStack(bind_handle)});
            continue;
        }
        const int error = errno;
        if (error != 0) reason = std::strerror(error);
        failedEndpoints.push_back(HostPortText(endpoint.host, endpoint.port));
        switch (ClassifyHTTPBindFailure(endpoint, error, bound)) {
        case HTTPBindFailure::HELD:
            heldEndpoints.push_back(failedEndpoints.back());
            LogPrintf("Binding RPC on address %s port %i failed: another program listens there.\n", endpoint.host,
                      endpoint.port);
            break;
        case HTTPBindFailure::COVERED:
            LogPrint("http", "Binding RPC on address %s port %i: taken by the listener on every address\n",
                     endpoint.host, endpoint.port);
            break;
        case HTTPBindFailure::SKIPPED:
            LogPrintf("Binding RPC on address %s port %i failed.\n", endpoint.host, endpoint.port);
            break;
        }
    }
    if (!heldEndpoints.empty()) {
        *failure = BindFailureText(heldEndpoints, std::strerror(EADDRINUSE));
        return false;
    }
    if (!boundSockets.empty()) return true;
    *failure = BindFailureText(failedEndpoints, reason);
    return false;
}

// The soft limit of descriptors this process may hold.
int DescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

// Frees what InitHTTPServer made, in the order the connections' bookkeeping needs.
void FreeHTTPServer(evhttp* http, event_base* base)
{
    boundSockets.clear(); // evhttp_free closes them
    if (httpConnections) httpConnections->ClearListeners();
    if (http) evhttp_free(http);
    httpConnections.reset();
    replyQueue.reset();
    if (base) event_base_free(base);
}

} // namespace

bool InitHTTPServer(int nReservedDescriptors)
{
    assert(!eventBase);
    if (!InitHTTPAllowList()) return false;

    if (GetArgBool("-rpcssl", false)) {
        ShowHTTPStartError("SSL mode for RPC (-rpcssl) is no longer supported.");
        return false;
    }

    // All three before the base exists: the base picks up the thread support when it is made.
    event_set_log_callback(&LibeventLogCallback);
    event_enable_debug_logging(LogCategoryEnabled("libevent") ? EVENT_DBG_ALL : EVENT_DBG_NONE);
    evthread_use_pthreads();

    event_base* base = event_base_new();
    if (!base) {
        LogPrintf("Couldn't create an event_base: exiting\n");
        return false;
    }
    evhttp* http = evhttp_new(base);
    if (!http) {
        LogPrintf("couldn't create evhttp. Exiting.\n");
        event_base_free(base);
        return false;
    }

    const int timeout = static_cast<int>(std::clamp<int64_t>(
        GetArgInt64("-rpcservertimeout", DEFAULT_HTTP_SERVER_TIMEOUT), INT_MIN, INT_MAX));
    evhttp_set_timeout(http, timeout);
    evhttp_set_max_headers_size(http, MAX_HEADERS_SIZE);
    evhttp_set_max_body_size(http, MAX_BODY_SIZE);
    evhttp_set_gencb(http, HTTPRequestCallback, nullptr);

    const int descriptorLimit = DescriptorLimit();
    const size_t maxConnections = HTTPConnectionCap(descriptorLimit, nReservedDescriptors);
    LogPrintf("HTTP: keeping at most %u connections open (%d file descriptors, %d of them kept for the rest of "
              "the node)\n",
              maxConnections, descriptorLimit, nReservedDescriptors);
    httpConnections = std::make_unique<HTTPConnections>(base, http, maxConnections, timeval{std::max(timeout, 0), 0});
    replyQueue = std::make_unique<HTTPReplyQueue>(base);

    std::string bindFailure;
    if (!HTTPBindAddresses(http, &bindFailure)) {
        if (boundSockets.empty()) LogPrintf("Unable to bind any endpoint for RPC server\n");
        ShowHTTPStartError(bindFailure);
        FreeHTTPServer(http, base);
        return false;
    }
    for (evhttp_bound_socket* socket : boundSockets) httpConnections->AddListener(socket);

    LogPrint("http", "Initialized HTTP server\n");
    const int64_t workQueueDepth = std::max<int64_t>(GetArgInt64("-rpcworkqueue", DEFAULT_HTTP_WORKQUEUE), 1);
    LogPrintf("HTTP: creating work queue of depth %d\n", workQueueDepth);
    loopKeeperReleased = false;
    loopKeeper = event_new(base, -1, EV_PERSIST, KeepLoopAlive, event_self_cbarg());
    assert(loopKeeper);
    const timeval period{LOOP_KEEPER_PERIOD_SECONDS, 0};
    event_add(loopKeeper, &period);
    std::lock_guard<std::mutex> lock(csWorkQueue);
    workQueue = std::make_unique<WorkQueue>(static_cast<size_t>(workQueueDepth));
    eventBase = base;
    eventHTTP = http;
    return true;
}

bool StartHTTPServer()
{
    std::lock_guard<std::mutex> lock(csWorkQueue);
    assert(eventBase && workQueue);
    LogPrint("http", "Starting HTTP server\n");
    const int64_t rpcThreads = std::max<int64_t>(GetArgInt64("-rpcthreads", DEFAULT_HTTP_THREADS), 1);
    LogPrintf("HTTP: starting %d worker threads\n", rpcThreads);
    threadHTTP = boost::thread(ThreadHTTP, eventBase);
    for (int64_t i = 0; i < rpcThreads; ++i) workerThreads.emplace_back(HTTPWorkQueueRun, workQueue.get());
    return true;
}

void InterruptHTTPServer()
{
    LogPrint("http", "Interrupting HTTP server\n");
    if (eventHTTP) {
        // No new connections; requests on open ones get 503.
        httpConnections->ClearListeners();
        for (evhttp_bound_socket* socket : boundSockets) evhttp_del_accept_socket(eventHTTP, socket);
        boundSockets.clear();
        evhttp_set_gencb(eventHTTP, RejectRequestWhileShuttingDown, nullptr);
    }
    std::lock_guard<std::mutex> lock(csWorkQueue);
    if (workQueue) workQueue->Interrupt();
}

void StopHTTPServer()
{
    LogPrint("http", "Stopping HTTP server\n");
    std::unique_ptr<WorkQueue> queue;
    {
        std::lock_guard<std::mutex> lock(csWorkQueue);
        queue = std::move(workQueue);
    }
    if (queue) {
        LogPrint("http", "Waiting for HTTP worker threads to exit\n");
        queue->Interrupt();
        queue->WaitExit();
        for (boost::thread& worker : workerThreads) worker.join();
        workerThreads.clear();
        // Queued jobs die with the queue; their requests get 500 from the loop, which still runs.
        queue.reset();
    }
    // Every reply is handed over: the loop may end once it has sent them and its connections
    // closed. A timer removed from another thread would not wake the loop; run it instead.
    if (loopKeeper) {
        loopKeeperReleased = true;
        event_active(loopKeeper, EV_TIMEOUT, 0);
    }
    if (eventBase) {
        LogPrint("http", "Waiting for HTTP event thread to exit\n");
        if (threadHTTP.joinable() && !threadHTTP.try_join_for(boost::chrono::milliseconds(EVENT_LOOP_EXIT_WAIT_MS))) {
            LogPrintf("HTTP event loop did not exit within allotted time, sending loopbreak\n");
            event_base_loopbreak(eventBase);
            threadHTTP.join();
        }
    }
    if (loopKeeper) {
        event_free(loopKeeper);
        loopKeeper = nullptr;
    }
    FreeHTTPServer(eventHTTP, eventBase);
    eventHTTP = nullptr;
    eventBase = nullptr;
    boundSockets.clear();
    LogPrint("http", "Stopped HTTP server\n");
}

void RegisterHTTPHandler(const std::string& prefix, bool exactMatch, const HTTPRequestHandler& handler,
                         const HTTPInLoopHandler& inLoop)
{
    LogPrint("http", "Registering HTTP handler for %s (exactmatch %d)\n", prefix, exactMatch ? 1 : 0);
    pathHandlers.push_back({prefix, exactMatch, handler, inLoop});
}

void UnregisterHTTPHandler(const std::string& prefix, bool exactMatch)
{
    const auto it = std::find_if(pathHandlers.begin(), pathHandlers.end(), [&](const HTTPPathHandler& h) {
        return h.prefix == prefix && h.exactMatch == exactMatch;
    });
    if (it != pathHandlers.end()) {
        LogPrint("http", "Unregistering HTTP handler for %s (exactmatch %d)\n", prefix, exactMatch ? 1 : 0);
        pathHandlers.erase(it);
    }
}

void ShowHTTPStartError(const std::string& message)
{
    // Start-up connects a front end; without one the message still reaches the log.
    if (uiInterface.ShowMessageBox.empty()) {
        LogPrintf("Error: %s\n", message);
        return;
    }
    uiInterface.ShowMessageBox(message, "", CClientUIInterface::MSG_ERROR);
}

void QueueHTTPReply(evhttp_request* req, int nStatus)
{
    assert(replyQueue);
    replyQueue->Post(req, nStatus);
}

event_base* EventBase()
{
    return eventBase;
}

std::vector<CNetEndpoint> GetHTTPBoundEndpoints()
{
    std::vector<CNetEndpoint> endpoints;
    for (evhttp_bound_socket* socket : boundSockets) {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        if (getsockname(evhttp_bound_socket_get_fd(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) continue;
        CNetEndpoint endpoint;
        if (endpoint.SetSockAddr(reinterpret_cast<const sockaddr*>(&addr))) endpoints.push_back(endpoint);
    }
    return endpoints;
}
