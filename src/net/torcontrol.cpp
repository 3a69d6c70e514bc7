#include "net/torcontrol.h"

#include "net/torcontroller.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/threads.h"

#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>
#include <event2/event.h>
#include <event2/thread.h>

#include <cassert>

const std::string defaultTorControlAddress = "127.0.0.1:9051";

namespace {

event_base* torEventBase = nullptr;
boost::thread torControlThread;

void BreakLoopCallback(evutil_socket_t, short, void* base) { event_base_loopbreak(static_cast<event_base*>(base)); }

// A break requested before the loop runs would be forgotten when it starts; a zero timer is
// kept until the loop runs it.
void RequestLoopBreak()
{
    const timeval now{0, 0};
    event_base_once(torEventBase, -1, EV_TIMEOUT, BreakLoopCallback, torEventBase, &now);
}

// The thread keeps its own copy of the base: StopTorControl may give it up while it runs.
void TorControlThread(event_base* base)
{
    TorController ctrl(base, GetArgString("-torcontrol", defaultTorControlAddress));
    event_base_loop(base, EVLOOP_NO_EXIT_ON_EMPTY);
}

} // namespace

void StartTorControl()
{
    assert(!torEventBase);
    evthread_use_pthreads();
    torEventBase = event_base_new();
    if (!torEventBase) {
        LogPrintf("tor: Unable to create event_base\n");
        return;
    }
    event_base* base = torEventBase;
    torControlThread = boost::thread([base] { RunTracedThread("torcontrol", [base] { TorControlThread(base); }); });
}

void InterruptTorControl()
{
    if (!torEventBase) return;
    LogPrintf("tor: Thread interrupt\n");
    RequestLoopBreak();
}

void StopTorControl()
{
    if (!torEventBase) return;
    RequestLoopBreak();
    if (!torControlThread.try_join_for(boost::chrono::seconds(1))) {
        // Freeing the base under a running loop is undefined: leave both to the thread.
        LogPrintf("tor: Thread did not end within 1 second; leaving its event base\n");
        torControlThread.detach();
        torEventBase = nullptr;
        return;
    }
    event_base_free(torEventBase);
    torEventBase = nullptr;
}
