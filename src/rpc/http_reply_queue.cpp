/*
 * Workers append replies under the lock, and one manually activated event makes the loop take the
 * whole batch and send it unlocked.
 */
#include "rpc/http_reply_queue.h"

#include <event2/event.h>
#include <event2/http.h>

#include <cassert>

HTTPReplyQueue::HTTPReplyQueue(event_base* base) : ev(event_new(base, -1, 0, &HTTPReplyQueue::Drain, this))
{
    assert(ev);
}

HTTPReplyQueue::~HTTPReplyQueue()
{
    event_free(ev);
}

void HTTPReplyQueue::Post(evhttp_request* req, int nStatus)
{
    bool fWake;
    {
        std::lock_guard<std::mutex> lock(cs);
        // Tested under the same lock as the push: a drain slipping in between would leave this
        // reply without a wake-up.
        fWake = posted.empty();
        posted.push_back({req, nStatus});
    }
    // A queue that was not empty has its drain on the way already.
    if (fWake) event_active(ev, 0, 0);
}

void HTTPReplyQueue::Drain(int, short, void* self)
{
    HTTPReplyQueue* queue = static_cast<HTTPReplyQueue*>(self);
    {
        std::lock_guard<std::mutex> lock(queue->cs);
        // sending is empty here, so the swap empties posted and the next Post wakes the loop
        // again.
        queue->sending.swap(queue->posted);
    }
    for (const Reply& reply : queue->sending) evhttp_send_reply(reply.req, reply.nStatus, nullptr, nullptr);
    queue->sending.clear();
}
