#include "rpc/http_event.h"

#include "util/log.h"

#include <event2/event.h>

#include <cassert>
#include <exception>
#include <utility>

namespace {

void HTTPEventCallback(evutil_socket_t, short, void* arg)
{
    HTTPEvent* self = static_cast<HTTPEvent*>(arg);
    // An exception must not unwind through the library's C frames: it would end the process.
    try {
        self->handler();
    } catch (const std::exception& e) {
        LogPrintf("HTTPEvent: the handler of an event failed: %s\n", e.what());
    } catch (...) {
        LogPrintf("HTTPEvent: the handler of an event failed\n");
    }
    if (self->deleteWhenTriggered) delete self;
}

} // namespace

HTTPEvent::HTTPEvent(event_base* base, bool deleteWhenTriggeredIn, std::function<void()> handlerIn)
    : deleteWhenTriggered(deleteWhenTriggeredIn), handler(std::move(handlerIn))
{
    ev = event_new(base, -1, 0, &HTTPEventCallback, this);
    assert(ev);
}

HTTPEvent::~HTTPEvent()
{
    event_free(ev);
}

void HTTPEvent::trigger(const timeval* tv)
{
    // Nothing of this object is touched after the call: a self-deleting event may be gone.
    if (tv == nullptr) {
        event_active(ev, 0, 0);
    } else {
        event_add(ev, tv);
    }
}
