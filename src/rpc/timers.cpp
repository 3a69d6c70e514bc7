/*
 * Keeps named one-shot timers and the factories that make them, both under one mutex. Scheduling
 * takes the newest factory and stores its timer under the name; a timer that has fired keeps its
 * entry until it is replaced or all are discarded. Timers are destroyed outside the mutex, because
 * destruction may wait for a running function.
 */
#include "rpc/timers.h"

#include "rpc/protocol.h"
#include "util/log.h"

#include <univalue.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace {

std::mutex csTimers;
std::vector<RPCTimerInterface*> timerInterfaces;                   // guarded by csTimers
std::map<std::string, std::unique_ptr<RPCTimerBase>> deadlineTimers; // guarded by csTimers

} // namespace

void RPCSetTimerInterface(RPCTimerInterface* iface)
{
    std::lock_guard<std::mutex> lock(csTimers);
    timerInterfaces.push_back(iface);
}

void RPCUnsetTimerInterface(RPCTimerInterface* iface)
{
    std::lock_guard<std::mutex> lock(csTimers);
    const auto it = std::find(timerInterfaces.begin(), timerInterfaces.end(), iface);
    assert(it != timerInterfaces.end());
    // Erasing keeps the order of the rest, so removing the newest factory makes the one registered
    // before it current again.
    timerInterfaces.erase(it);
}

void RPCRunLater(const std::string& name, std::function<void()> func, int64_t nSeconds)
{
    // A timer being cancelled may be running its function on the event loop right now; the
    // library then waits for it, which must not happen under our lock.
    std::unique_ptr<RPCTimerBase> cancelled;
    {
        std::lock_guard<std::mutex> lock(csTimers);
        if (timerInterfaces.empty()) {
            throw JSONRPCError(RPC_INTERNAL_ERROR, "No timer handler registered for RPC");
        }
        const auto it = deadlineTimers.find(name);
        if (it != deadlineTimers.end()) {
            cancelled = std::move(it->second);
            deadlineTimers.erase(it);
        }
        RPCTimerInterface* timerInterface = timerInterfaces.back();
        LogPrint("rpc", "queue run of timer %s in %i seconds (using %s)\n", name, nSeconds, timerInterface->Name());
        const int64_t maxSeconds = std::numeric_limits<int64_t>::max() / 1000;
        // Clamped before the multiplication so that it cannot overflow: -5 gives 0, and anything
        // above 9223372036854775 seconds is cut to that number.
        const int64_t millis = std::min(std::max<int64_t>(nSeconds, 0), maxSeconds) * 1000;
        deadlineTimers.emplace(name, timerInterface->NewTimer(func, millis));
    }
}

void RPCDiscardTimers()
{
    std::map<std::string, std::unique_ptr<RPCTimerBase>> timers;
    {
        std::lock_guard<std::mutex> lock(csTimers);
        // The swap empties the shared map under the lock, and the timers die with the local map
        // after it is released. A function still running can therefore call RPCRunLater without
        // deadlocking on csTimers.
        timers.swap(deadlineTimers);
    }
}
