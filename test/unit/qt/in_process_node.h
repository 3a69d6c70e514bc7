// A regtest node in the test process, started and stopped through the node library's start-up
// and shutdown functions as the graphical program's core thread calls them, on the chain
// fixture (imported at start), with outbound connections to loopback peers: zorvaned programs
// listening on their own loopback addresses (127.0.0.2, 127.0.0.3, ...), so that each peer has
// an address of its own. Once per process.
#ifndef ZORVANE_TEST_QT_IN_PROCESS_NODE_H
#define ZORVANE_TEST_QT_IN_PROCESS_NODE_H

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <boost/thread/thread.hpp>

#include <memory>
#include <vector>

class CScheduler;

class InProcessNode
{
public:
    InProcessNode();
    ~InProcessNode();
    InProcessNode(const InProcessNode&) = delete;
    InProcessNode& operator=(const InProcessNode&) = delete;

    // Starts nPeers peer programs, then the node connected to each. False (with the reason in
    // error) when a peer or the node did not start.
    bool Start(int nPeers, QString& error);
    // Waits until the fixture is the active chain; false after the timeout.
    bool WaitForChainHeight(int height, int timeoutMillis) const;
    // Shutdown request, interrupt, join, and the ordered shutdown; then the peers stop.
    void Stop();

    // The loopback address of peer i (0-based).
    static QString PeerAddress(int i) { return QStringLiteral("127.0.0.%1").arg(i + 2); }

private:
    bool StartPeer(int i, QString& error);

    QTemporaryDir dataDir;
    std::vector<std::unique_ptr<QProcess>> peers;
    QStringList peerEndpoints;
    boost::thread_group threadGroup;
    std::unique_ptr<CScheduler> scheduler;
    bool started = false;
};

#endif // ZORVANE_TEST_QT_IN_PROCESS_NODE_H
