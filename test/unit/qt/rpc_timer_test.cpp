// The console's timer factory: Qt timers of the asking thread behind the RPC server's handles.
#include "qt_test_registry.h"

#include "qt/rpc_timer.h"

#include "rpc/timers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <limits>
#include <memory>

namespace {

// Collects Qt's warnings, which a timer touched from a foreign thread would raise.
QStringList warnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg) warnings << text;
}

std::unique_ptr<RPCTimerBase> Schedule(QtRPCTimerInterface& factory, std::atomic<int>& runs, int64_t millis)
{
    std::function<void()> func = [&runs] { ++runs; };
    return factory.NewTimer(func, millis);
}

// Runs call on the running thread's event loop and waits for it.
template <typename Call>
void RunIn(QThread& thread, Call call)
{
    auto* context = new QObject; // deleted by the thread
    context->moveToThread(&thread);
    QMetaObject::invokeMethod(context, call, Qt::BlockingQueuedConnection);
    context->deleteLater();
}

} // namespace

class RPCTimerTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        warnings.clear();
        previousHandler = qInstallMessageHandler(CollectWarnings);
    }
    void cleanup()
    {
        qInstallMessageHandler(previousHandler);
        QtRPCTimerBase::SetStepLimitForTesting(0);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void aZeroDelayRunsOnTheNextPassOnce()
    {
        QtRPCTimerInterface factory;
        QCOMPARE(QString::fromLatin1(factory.Name()), QStringLiteral("Qt"));
        std::atomic<int> runs{0};
        auto timer = Schedule(factory, runs, 0);
        QCOMPARE(runs.load(), 0); // not at once
        QTRY_COMPARE(runs.load(), 1);
        QTest::qWait(30);
        QCOMPARE(runs.load(), 1);
    }

    void aDestroyedTimerNeverRuns()
    {
        QtRPCTimerInterface factory;
        std::atomic<int> runs{0};
        auto soon = Schedule(factory, runs, 0);
        auto later = Schedule(factory, runs, 20);
        soon.reset();
        later.reset();
        QTest::qWait(60);
        QCOMPARE(runs.load(), 0);
    }

    void aSecondTimerOfANameCancelsTheFirst()
    {
        QtRPCTimerInterface factory;
        RPCSetTimerInterface(&factory);
        std::atomic<int> first{0}, second{0};
        RPCRunLater("relock", [&first] { ++first; }, 0);
        RPCRunLater("relock", [&second] { ++second; }, 0);
        QTRY_COMPARE(second.load(), 1);
        QTest::qWait(30);
        QCOMPARE(first.load(), 0);
        RPCDiscardTimers();
        RPCUnsetTimerInterface(&factory);
    }

    // A delay past one Qt interval, shown with a lowered step: re-armed until the whole delay
    // has passed, and never cut short (a delay of 2^32 + 1 ms cut to 32 bits would be 1 ms).
    void longDelaysRunInSteps()
    {
        QtRPCTimerBase::SetStepLimitForTesting(10);
        QtRPCTimerInterface factory;
        std::atomic<int> runs{0};
        QElapsedTimer clock;
        clock.start();
        auto timer = Schedule(factory, runs, 60);
        auto far = Schedule(factory, runs, (int64_t{1} << 32) + 1);
        auto farthest = Schedule(factory, runs, std::numeric_limits<int64_t>::max());
        QTRY_COMPARE(runs.load(), 1);
        QVERIFY2(clock.elapsed() >= 60, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(60);
        QCOMPARE(runs.load(), 1);

        QtRPCTimerBase::SetStepLimitForTesting(0);
        auto unstepped = Schedule(factory, runs, (int64_t{1} << 32) + 1);
        QTest::qWait(30);
        QCOMPARE(runs.load(), 1);
    }

    // The server's discard at shutdown runs after the making thread ended; a live thread's timer
    // may be cancelled from another thread too. Neither runs, and Qt raises no warning.
    void timersOfAnotherThreadAreCancelledWithoutTouchingThem()
    {
        QtRPCTimerInterface factory;
        std::atomic<int> runs{0};
        std::unique_ptr<RPCTimerBase> ended, live;
        QThread endedThread, liveThread;
        auto makeIn = [&](QThread& thread, std::unique_ptr<RPCTimerBase>& handle, int64_t millis) {
            RunIn(thread, [&] { handle = Schedule(factory, runs, millis); });
        };
        endedThread.start();
        liveThread.start();
        makeIn(endedThread, ended, 40);
        makeIn(liveThread, live, 40);
        QVERIFY(ended && live);
        endedThread.quit();
        QVERIFY(endedThread.wait(5000));
        ended.reset();
        live.reset();
        QTest::qWait(100);
        QCOMPARE(runs.load(), 0);
        liveThread.quit();
        QVERIFY(liveThread.wait(5000));
    }

    // A timer fires on the thread that made it, through that thread's event loop.
    void aTimerRunsOnItsOwnThread()
    {
        QtRPCTimerInterface factory;
        QThread worker;
        worker.start();
        std::atomic<QThread*> ranOn{nullptr};
        std::unique_ptr<RPCTimerBase> handle;
        RunIn(worker, [&] {
            std::function<void()> func = [&ranOn] { ranOn = QThread::currentThread(); };
            handle = factory.NewTimer(func, 0);
        });
        QTRY_VERIFY(ranOn.load() != nullptr);
        QCOMPARE(ranOn.load(), &worker);
        handle.reset();
        worker.quit();
        QVERIFY(worker.wait(5000));
    }

private:
    QtMessageHandler previousHandler = nullptr;
};

ZORVANE_QT_TEST(RPCTimerTests);
#include "rpc_timer_test.moc"
