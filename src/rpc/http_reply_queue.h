// Replies on their way from the worker threads to the HTTP event loop, the only thread that
// sends. Replies pile up while the loop is busy and go out together: a worker wakes the loop only
// when it finds the queue empty, and no reply costs an event of its own.
#ifndef ZORVANE_RPC_HTTP_REPLY_QUEUE_H
#define ZORVANE_RPC_HTTP_REPLY_QUEUE_H

#include <mutex>
#include <vector>

struct event;
struct event_base;
struct evhttp_request;

class HTTPReplyQueue
{
public:
    // On base, whose loop sends the replies (failing to make the event is asserted).
    explicit HTTPReplyQueue(event_base* base);
    // With the loop ended, before the base is freed; replies never sent are freed with their
    // connections by evhttp_free.
    ~HTTPReplyQueue();
    HTTPReplyQueue(const HTTPReplyQueue&) = delete;
    HTTPReplyQueue& operator=(const HTTPReplyQueue&) = delete;

    // The loop sends req, whose output is complete, with nStatus. Any thread.
    void Post(evhttp_request* req, int nStatus);

private:
    struct Reply {
        evhttp_request* req;
        int nStatus;
    };
    static void Drain(int, short, void* self);

    event* ev;
    std::mutex cs;
    std::vector<Reply> posted;  // guarded by cs
    std::vector<Reply> sending; // the loop's; keeps its capacity between rounds
};

#endif // ZORVANE_RPC_HTTP_REPLY_QUEUE_H
