// The RPC server's deferred calls on Qt timers: QtRPCTimerInterface makes them for the thread
// that asks (normally the console's command thread, whose event loop then runs them).
//
// A QtRPCTimerBase lives in, fires on and is deleted by the thread that made it; the server only
// holds the handle the factory returns. Destroying the handle, on any thread, cancels the call:
// it never runs afterwards, and the timer's deletion is posted to its own thread (any thread
// may cancel; none but the owner touches the timer). When the making thread ends, its pending timers are deleted there
// and never fire. A delay longer than one Qt interval (2147483647 ms) runs in steps, re-armed
// against a steady-clock deadline until the whole delay has passed.
#ifndef ZORVANE_QT_RPC_TIMER_H
#define ZORVANE_QT_RPC_TIMER_H

#include "rpc/timers.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

struct QtRPCTimerLink;

class QtRPCTimerBase : public QObject
{
    Q_OBJECT

public:
    QtRPCTimerBase(std::function<void()>& func, int64_t millis, std::shared_ptr<QtRPCTimerLink> link);
    ~QtRPCTimerBase() override;

    const QTimer& stepTimer() const { return timer; }

    // The longest single wait; tests lower it to see the steps (0 restores Qt's limit).
    static void SetStepLimitForTesting(int millis);

private Q_SLOTS:
    void timeout();

private:
    void armNextStep();

    std::function<void()> func;
    QTimer timer;
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<QtRPCTimerLink> link;
};

class QtRPCTimerInterface : public RPCTimerInterface
{
public:
    ~QtRPCTimerInterface() override = default;
    const char* Name() override { return "Qt"; }
    // A timer of the calling thread, started at once; it fires only while that thread runs a Qt
    // event loop.
    std::unique_ptr<RPCTimerBase> NewTimer(std::function<void()>& func, int64_t millis) override;
};

#endif // ZORVANE_QT_RPC_TIMER_H
