// One connection to a Tor control port: sends command lines, cuts the byte stream into reply
// lines, assembles multi-line replies and hands each reply to the handler of the command it
// answers. Runs on the thread of its libevent event base, and only there; it takes no locks.
#ifndef ZORVANE_NET_TORCONTROL_CONNECTION_H
#define ZORVANE_NET_TORCONTROL_CONNECTION_H

#include "net/tor_reply.h"

#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

struct bufferevent;
struct event_base;

class TorControlConnection
{
public:
    using ConnectionHandler = std::function<void(TorControlConnection&)>;
    using ReplyHandler = std::function<void(TorControlConnection&, const TorControlReply&)>;

    // An unfinished line longer than this closes the connection for good.
    static constexpr size_t MAX_LINE_LENGTH = 100000;

    // base must outlive the connection.
    explicit TorControlConnection(event_base* base);
    ~TorControlConnection();
    TorControlConnection(const TorControlConnection&) = delete;
    TorControlConnection& operator=(const TorControlConnection&) = delete;

    // Starts connecting to target, a numeric "address:port" (IPv6 in brackets), after dropping
    // any earlier connection and its unanswered commands. False (logged) when the target does
    // not parse or the attempt fails at once; otherwise connected is called once the connection
    // is up, and disconnected when it ends by end of stream or error.
    bool Connect(const std::string& target, const ConnectionHandler& connected,
                 const ConnectionHandler& disconnected);
    // Closes the connection without calling any handler.
    void Disconnect();
    // Queues the command line (CRLF appended) and its reply handler; replies reach handlers in
    // the order the commands were sent. False when not connected.
    bool Command(const std::string& cmd, const ReplyHandler& replyHandler);

    // Asynchronous replies (code 600 and above).
    boost::signals2::signal<void(TorControlConnection&, const TorControlReply&)> asyncHandler;

private:
    static void ReadCallback(bufferevent* bev, void* ctx);
    static void EventCallback(bufferevent* bev, short what, void* ctx);
    void OnRead();
    void OnEvent(short what);
    void DropPendingReplies();

    ConnectionHandler connectedHandler;
    ConnectionHandler disconnectedHandler;
    event_base* base;
    bufferevent* bufEvent = nullptr;
    TorControlReply message;
    std::deque<ReplyHandler> replyHandlers;
};

#endif // ZORVANE_NET_TORCONTROL_CONNECTION_H
