/*
 * Each slot does its node work inside guarded(), which turns an exception into a signal instead of
 * letting it escape into the event loop. The node calls sit in CoreSteps as replaceable functions,
 * and start-up gets the thread group and scheduler owned here by reference. Shutdown and restart
 * both interrupt the group and join it before the node's own shutdown step runs.
 */
#include "qt/ferrox_core.h"

#include "node/init.h"
#include "node/shutdown_stages.h"
#include "util/datadir.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>

CoreSteps CoreSteps::Node()
{
    CoreSteps steps;
    steps.appInit = [](boost::thread_group& group, CScheduler& scheduler) { return AppInit2(group, scheduler); };
    steps.interrupt = [](boost::thread_group& group) { Interrupt(group); };
    steps.prepareShutdown = PrepareShutdown;
    steps.shutdown = Shutdown;
    steps.startNewProcess = [](const QStringList& args) {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), args);
    };
    return steps;
}

FerroxCore::FerroxCore(CoreSteps stepsIn)
    : steps(std::move(stepsIn)), threadGroup(new boost::thread_group), scheduler(new CScheduler), restartAllowed(false)
{
}

FerroxCore::~FerroxCore()
{
    // The scheduler goes first: its service thread may sit in the group.
    scheduler.reset();
    threadGroup.reset();
}

void FerroxCore::handleRunawayException(const std::exception* e)
{
    // The text sent comes from GetStatusWarning(), not from e, which is null for an exception not
    // derived from std::exception.
    PrintExceptionReport(e, "Runaway exception");
    Q_EMIT runawayException(QString::fromStdString(GetStatusWarning()));
}

void FerroxCore::guarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        handleRunawayException(&e);
    } catch (...) {
        handleRunawayException(nullptr);
    }
}

void FerroxCore::initialize()
{
    guarded([this] {
        // Set before AppInit2 runs, so a start-up that returns false or throws still allows a
        // restart.
        restartAllowed = true;
        qDebug() << __func__ << ": Running AppInit2 in thread";
        const bool rv = steps.appInit(*threadGroup, *scheduler);
        Q_EMIT initializeResult(rv ? 1 : 0);
    });
}

void FerroxCore::shutdown()
{
    guarded([this] {
        qDebug() << __func__ << ": Running Shutdown in thread";
        steps.interrupt(*threadGroup);
        threadGroup->join_all();
        steps.shutdown();
        // Set before the signal, so a receiver of shutdownResult already sees hasShutDown() true;
        // a step that throws leaves it false.
        shutDown = true;
        qDebug() << __func__ << ": Shutdown finished";
        Q_EMIT shutdownResult(1);
    });
}

void FerroxCore::restart(QStringList args)
{
    if (!restartAllowed) return;
    // Cleared first, so a second queued request returns at once.
    restartAllowed = false;
    guarded([this, &args] {
        qDebug() << __func__ << ": Running Restart in thread";
        threadGroup->interrupt_all();
        threadGroup->join_all();
        steps.prepareShutdown();
        qDebug() << __func__ << ": Shutdown finished";
        Q_EMIT shutdownResult(1);
        steps.startNewProcess(args);
        qDebug() << __func__ << ": Restart initiated...";
        // quit belongs to the GUI thread's loop.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    });
}
