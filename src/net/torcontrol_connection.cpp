/*
 * Turns a libevent socket buffer into an exchange of commands and replies. Command appends a line
 * to the output buffer and a handler to a queue; OnRead later takes lines from the input buffer,
 * gathers them in message and, at the last line of a synchronous reply, calls the front handler.
 * Matching rests on order alone, so the queue and the partly read reply are emptied together with
 * the connection. Handlers run inside OnRead and OnEvent and may call back into this object.
 */
#include "net/torcontrol_connection.h"

#include "util/log.h"
#include "util/parse_numbers.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/util.h>

#include <cstdlib>
#include <utility>

TorControlConnection::TorControlConnection(event_base* baseIn) : base(baseIn) {}

TorControlConnection::~TorControlConnection()
{
    if (bufEvent != nullptr) bufferevent_free(bufEvent);
}

void TorControlConnection::ReadCallback(bufferevent*, void* ctx) { static_cast<TorControlConnection*>(ctx)->OnRead(); }

void TorControlConnection::EventCallback(bufferevent*, short what, void* ctx)
{
    static_cast<TorControlConnection*>(ctx)->OnEvent(what);
}

void TorControlConnection::DropPendingReplies()
{
    // Commands of a connection that is gone are never answered: their handlers must not take
    // the replies of the next connection.
    replyHandlers.clear();
    message.Clear();
}

void TorControlConnection::OnRead()
{
    while (bufEvent != nullptr) {
        // Fetched anew for each line, because a handler may have closed the connection or opened
        // another one.
        evbuffer* input = bufferevent_get_input(bufEvent);
        size_t n_read_out = 0;
        char* line = evbuffer_readln(input, &n_read_out, EVBUFFER_EOL_CRLF);
        if (line == nullptr) break;
        const std::string s(line, n_read_out);
        std::free(line);
        if (s.size() < 4) continue;  // not even a code and a separator
        // "250-AUTH METHODS=NULL" gives code 250 and the text "AUTH METHODS=NULL"; a following
        // "250 OK" has a blank as its fourth character and completes the reply with a second line.
        message.nCode = StringToInt(s.substr(0, 3));
        message.vLines.push_back(s.substr(4));
        if (s[3] != ' ') continue;  // '-' and '+' lines continue the reply
        // Handlers get a reply of their own: one may send commands or drop the connection.
        const TorControlReply reply = std::move(message);
        message.Clear();
        if (reply.nCode >= 600) {
            asyncHandler(*this, reply);
        } else if (!replyHandlers.empty()) {
            // Taken off the queue before the call: the handler may append to the queue through
            // Command or empty it through Disconnect, which would destroy a handler still running
            // in place.
            const ReplyHandler handler = std::move(replyHandlers.front());
            replyHandlers.pop_front();
            handler(*this, reply);
        } else {
            LogPrint("tor", "tor: Received unexpected sync reply %i\n", reply.nCode);
        }
    }
    // What is left in the buffer here has no line end, so it is one unfinished line. This close
    // does not call disconnectedHandler.
    if (bufEvent != nullptr && evbuffer_get_length(bufferevent_get_input(bufEvent)) > MAX_LINE_LENGTH) {
        LogPrintf("tor: Disconnecting because MAX_LINE_LENGTH exceeded\n");
        Disconnect();
    }
}

void TorControlConnection::OnEvent(short what)
{
    if (what & BEV_EVENT_CONNECTED) {
        LogPrint("tor", "tor: Succesfully connected!\n");
        if (connectedHandler) connectedHandler(*this);
    } else if (what & (BEV_EVENT_EOF | BEV_EVENT_ERROR)) {
        if (what & BEV_EVENT_ERROR) {
            LogPrint("tor", "tor: Error connecting to Tor control socket\n");
        } else {
            LogPrint("tor", "tor: End of stream\n");
        }
        // The old buffer and its unanswered handlers go first, so that a Connect made by the
        // handler is not undone afterwards.
        Disconnect();
        if (disconnectedHandler) disconnectedHandler(*this);
    }
}

bool TorControlConnection::Connect(const std::string& target, const ConnectionHandler& connected,
                                   const ConnectionHandler& disconnected)
{
    Disconnect();
    sockaddr_storage connect_to_addr{};
    int connect_to_addrlen = sizeof(connect_to_addr);
    if (evutil_parse_sockaddr_port(target.c_str(), reinterpret_cast<sockaddr*>(&connect_to_addr),
                                   &connect_to_addrlen) < 0) {
        LogPrintf("tor: Error parsing socket address %s\n", target);
        return false;
    }
    bufEvent = bufferevent_socket_new(base, -1, BEV_OPT_CLOSE_ON_FREE);
    if (bufEvent == nullptr) return false;
    bufferevent_setcb(bufEvent, ReadCallback, nullptr, EventCallback, this);
    bufferevent_enable(bufEvent, EV_READ | EV_WRITE);
    connectedHandler = connected;
    disconnectedHandler = disconnected;
    if (bufferevent_socket_connect(bufEvent, reinterpret_cast<sockaddr*>(&connect_to_addr), connect_to_addrlen) < 0) {
        LogPrintf("tor: Error connecting to address %s\n", target);
        return false;
    }
    return true;
}

void TorControlConnection::Disconnect()
{
    if (bufEvent != nullptr) bufferevent_free(bufEvent);
    bufEvent = nullptr;
    DropPendingReplies();
}

bool TorControlConnection::Command(const std::string& cmd, const ReplyHandler& replyHandler)
{
    if (bufEvent == nullptr) return false;
    evbuffer* output = bufferevent_get_output(bufEvent);
    if (output == nullptr) return false;
    // Only queued here; the event loop sends it. cmd must be a single line, since a line break
    // inside would draw extra replies for one handler.
    evbuffer_add(output, cmd.data(), cmd.size());
    evbuffer_add(output, "\r\n", 2);
    replyHandlers.push_back(replyHandler);
    return true;
}
