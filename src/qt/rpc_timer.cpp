#include "qt/rpc_timer.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

// What the server's handle and the timer object share: the handle's cancellation, and the
// timer object while it exists. The mutex is a leaf lock; the function never runs under it.
struct QtRPCTimerLink {
    std::mutex mutex;
    bool cancelled = false;            // guarded by mutex
    QtRPCTimerBase* timer = nullptr;   // guarded by mutex; null once deleted
};

namespace {

constexpr int QT_TIMER_LIMIT_MILLIS = std::numeric_limits<int>::max();
std::atomic<int> stepLimitMillis{QT_TIMER_LIMIT_MILLIS};

// The handle the RPC server owns.
class QtRPCTimerHandle : public RPCTimerBase
{
public:
    explicit QtRPCTimerHandle(std::shared_ptr<QtRPCTimerLink> link) : link(std::move(link)) {}
    QtRPCTimerHandle(const QtRPCTimerHandle&) = delete;
    QtRPCTimerHandle& operator=(const QtRPCTimerHandle&) = delete;

    ~QtRPCTimerHandle() override
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->cancelled = true;
        // Deleted by its own thread's event loop (or at that thread's end), never from here: the
        // timer may belong to another thread, or be the one whose function is running now.
        // Posted under the lock, so that thread cannot be deleting it meanwhile.
        if (link->timer) link->timer->deleteLater();
    }

private:
    std::shared_ptr<QtRPCTimerLink> link;
};

} // namespace

QtRPCTimerBase::QtRPCTimerBase(std::function<void()>& func, int64_t millis, std::shared_ptr<QtRPCTimerLink> link)
    : func(func), link(std::move(link))
{
    const auto now = std::chrono::steady_clock::now();
    const int64_t maxAhead = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::time_point::max() - now).count();
    deadline = now + std::chrono::milliseconds(std::min(std::max<int64_t>(millis, 0), maxAhead));
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &QtRPCTimerBase::timeout);
    // A thread that ends takes its pending timers with it, deleted on that thread.
    connect(QThread::currentThread(), &QThread::finished, this, &QObject::deleteLater, Qt::DirectConnection);
    armNextStep();
}

QtRPCTimerBase::~QtRPCTimerBase()
{
    std::lock_guard<std::mutex> lock(link->mutex);
    link->timer = nullptr;
}

void QtRPCTimerBase::SetStepLimitForTesting(int millis)
{
    stepLimitMillis = millis > 0 ? millis : QT_TIMER_LIMIT_MILLIS;
}

void QtRPCTimerBase::armNextStep()
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    timer.start(static_cast<int>(std::clamp<int64_t>(left.count(), 0, stepLimitMillis.load())));
}

void QtRPCTimerBase::timeout()
{
    // A coarse Qt timer may wake a little early, and a long delay runs in steps.
    if (std::chrono::steady_clock::now() < deadline) {
        armNextStep();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->cancelled) return;
    }
    func();
}

std::unique_ptr<RPCTimerBase> QtRPCTimerInterface::NewTimer(std::function<void()>& func, int64_t millis)
{
    auto link = std::make_shared<QtRPCTimerLink>();
    auto* timer = new QtRPCTimerBase(func, millis, link); // owned by its thread, see the header
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->timer = timer;
    }
    return std::make_unique<QtRPCTimerHandle>(std::move(link));
}
