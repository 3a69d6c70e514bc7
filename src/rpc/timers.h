// Deferred RPC work: named one-shot timers that handlers schedule (the wallet's re-lock after a
// timed unlock), made by whichever timer factory the transport registered. One lock of its own
// guards the factories and the pending timers; no other lock is taken under it.
#ifndef ZORVANE_RPC_TIMERS_H
#define ZORVANE_RPC_TIMERS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A pending call; destroying it cancels the call when it has not run yet.
class RPCTimerBase
{
public:
    virtual ~RPCTimerBase() = default;
};

// A factory of timers.
class RPCTimerInterface
{
public:
    virtual ~RPCTimerInterface() = default;
    // A short name for the log.
    virtual const char* Name() = 0;
    // A timer that runs func once, millis milliseconds from now, until the caller destroys it.
    virtual std::unique_ptr<RPCTimerBase> NewTimer(std::function<void()>& func, int64_t millis) = 0;
};

// Appends a factory (not owned); the last one registered makes the timers.
void RPCSetTimerInterface(RPCTimerInterface* iface);
// Removes the first occurrence of a registered factory; an unregistered one is a programming
// error (asserted).
void RPCUnsetTimerInterface(RPCTimerInterface* iface);

// Runs func once after nSeconds (a negative delay counts as none), in place of any timer of the
// same name, which is cancelled when it has not fired. Throws -32603 "No timer handler registered
// for RPC" when there is no factory.
void RPCRunLater(const std::string& name, std::function<void()> func, int64_t nSeconds);

// Destroys every timer (StopRPC): none of them fires afterwards.
void RPCDiscardTimers();

#endif // ZORVANE_RPC_TIMERS_H
