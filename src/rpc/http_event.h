// A function run on the HTTP event loop's thread, at once or after a delay: how workers hand
// replies back to the loop, and what the RPC timers are made of.
#ifndef ZORVANE_RPC_HTTP_EVENT_H
#define ZORVANE_RPC_HTTP_EVENT_H

#include <functional>

struct event;
struct event_base;
struct timeval;

class HTTPEvent
{
public:
    // An event on base (failing to make one is a fatal internal error, asserted). With
    // deleteWhenTriggeredIn the event destroys itself after its handler ran: it must then be
    // allocated with new and owned by nobody once triggered.
    HTTPEvent(event_base* base, bool deleteWhenTriggeredIn, std::function<void()> handlerIn);
    // Cancels the event when it is still pending. The library waits for a handler that runs on
    // the loop's thread at this moment.
    ~HTTPEvent();
    HTTPEvent(const HTTPEvent&) = delete;
    HTTPEvent& operator=(const HTTPEvent&) = delete;

    // Without a delay the handler is made to run at once; with one it runs once after it. Safe
    // from any thread (the library's thread support is on).
    void trigger(const timeval* tv);

    const bool deleteWhenTriggered;
    const std::function<void()> handler;

private:
    event* ev;
};

#endif // ZORVANE_RPC_HTTP_EVENT_H
