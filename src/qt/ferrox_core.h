// FerroxCore: runs the node's start-up sequence, its ordered shutdown and the restart on the core
// thread, away from the GUI; it answers only through its signals (queued to the application).
// Its slots run one at a time in the core thread's event loop; every exception that leaves the
// node is caught and becomes runawayException.
#ifndef ZORVANE_QT_FERROX_CORE_H
#define ZORVANE_QT_FERROX_CORE_H

#include "util/scheduler.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// The node calls the core object makes; Node() gives the real ones (AppInit2, Interrupt,
// PrepareShutdown, Shutdown, and a detached start of this program).
struct CoreSteps {
    std::function<bool(boost::thread_group&, CScheduler&)> appInit;
    std::function<void(boost::thread_group&)> interrupt;
    std::function<void()> prepareShutdown;
    std::function<void()> shutdown;
    std::function<void(const QStringList& args)> startNewProcess;

    static CoreSteps Node();
};

class FerroxCore : public QObject
{
    Q_OBJECT

public:
    // Throws the thread library's resource error when the group cannot be created.
    explicit FerroxCore(CoreSteps steps = CoreSteps::Node());
    ~FerroxCore() override;

    // Whether shutdown() has run the node's Shutdown to its end; readable from any thread.
    bool hasShutDown() const { return shutDown.load(); }

public Q_SLOTS:
    void initialize();
    void shutdown();
    // Only once per process, and only after initialize began; otherwise nothing happens.
    void restart(QStringList args);

Q_SIGNALS:
    void initializeResult(int retval);
    void shutdownResult(int retval);
    void runawayException(QString message);

private:
    void handleRunawayException(const std::exception* e);
    // Runs step, turning any exception into runawayException.
    void guarded(const std::function<void()>& step);

    CoreSteps steps;
    std::unique_ptr<boost::thread_group> threadGroup;
    std::unique_ptr<CScheduler> scheduler;
    bool restartAllowed;
    std::atomic<bool> shutDown{false};
};

#endif // ZORVANE_QT_FERROX_CORE_H
