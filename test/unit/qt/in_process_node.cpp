/*
 * Runs a node inside the test process against peer daemons that run as child processes. Start
 * brings up the peers one at a time, collects their endpoints, and passes those to the node as
 * -connect arguments before going through the start-up steps. The node's chain and arguments are
 * process-wide state, which WaitForChainHeight reads under cs_main. Stop undoes this in reverse,
 * node first and peers last, and the destructor calls it too.
 */
#include "in_process_node.h"

#include "../chainfixture/regtest_chain.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_layer.h"
#include "node/init.h"
#include "node/logging_setup.h"
#include "node/masternode_layer_startup.h"
#include "node/parameter_interaction.h"
#include "node/shutdown_stages.h"
#include "node/sporks_and_sync_startup.h"
#include "node/wallet_layer.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/scheduler.h"
#include "util/shutdown.h"
#include "util/sync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <string>

namespace {

// A port free on that address just now.
quint16 FreePort(const QString& address)
{
    // Port 0 lets the system pick one. The probe closes on return, which frees the port for the
    // daemon; 0 as the result means that listening failed.
    QTcpServer probe;
    if (!probe.listen(QHostAddress(address), 0)) return 0;
    return probe.serverPort();
}

// Tries a fresh socket each time, with up to 200 ms for the connection and a 100 ms pause, so the
// last round can run a little past the timeout.
bool WaitForListener(const QString& address, quint16 port, int timeoutMillis)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMillis) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(address), port);
        if (socket.waitForConnected(200)) return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

InProcessNode::InProcessNode() = default;

InProcessNode::~InProcessNode() { Stop(); }

bool InProcessNode::StartPeer(int i, QString& error)
{
    const QString address = PeerAddress(i);
    const quint16 port = FreePort(address);
    const QString dir = dataDir.path() + QStringLiteral("/peer%1").arg(i);
    if (!port || !QDir().mkpath(dir)) {
        error = QStringLiteral("no port or directory for peer %1").arg(i);
        return false;
    }
    // Held locally until the peer listens: on an early return the QProcess destructor kills the
    // child, so a failed peer never enters the list.
    auto peer = std::make_unique<QProcess>();
    peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer->start(QStringLiteral(ZORVANE_DAEMON),
                {"-regtest", "-datadir=" + dir, "-listen=1", QStringLiteral("-bind=%1:%2").arg(address).arg(port),
                 QStringLiteral("-port=%1").arg(port), "-server=0", "-dnsseed=0", "-discover=0", "-disablewallet",
                 "-printtoconsole=0"});
    if (!peer->waitForStarted(10000) || !WaitForListener(address, port, 30000)) {
        error = QStringLiteral("peer %1 did not start listening").arg(i);
        return false;
    }
    peers.push_back(std::move(peer));
    peerEndpoints << QStringLiteral("%1:%2").arg(address).arg(port);
    return true;
}

bool InProcessNode::Start(int nPeers, QString& error)
{
    for (int i = 0; i < nPeers; ++i) {
        if (!StartPeer(i, error)) return false;
    }
    std::vector<std::string> args = {"zorvane-qt", "-regtest", "-datadir=" + dataDir.path().toStdString(),
                                     "-loadblock=" + regtestchain::FixturePath("blk00000.dat"), "-server=0",
                                     "-disablewallet", "-printtoconsole=0", "-debug=0"};
    for (const QString& endpoint : peerEndpoints) args.push_back("-connect=" + endpoint.toStdString());
    std::vector<const char*> argv;
    // These pointers lead into the strings of args, which must not grow or change from here until
    // parsing is done.
    for (const std::string& arg : args) argv.push_back(arg.c_str());

    // The layers go in first because MasternodeLayer() is used further down, before AppInit2 runs.
    InstallWalletLayer();
    InstallMasternodeLayer();
    InstallMasternodeLayerStartup();
    InstallSporksAndSyncStartup();
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ReadConfigFileArgs();
    // The chain name comes from the arguments, so parsing has to be finished by now.
    SelectParams(ChainNameFromCommandLine());
    std::string strError;
    if (!MasternodeLayer()->ReadMasternodeConfig(strError)) {
        error = QString::fromStdString(strError);
        return false;
    }
    InitLogging();
    InitParameterInteraction();
    scheduler = std::make_unique<CScheduler>();
    // Set before AppInit2, so that Stop also winds down a node whose start-up failed halfway.
    started = true;
    if (!AppInit2(threadGroup, *scheduler)) {
        error = QStringLiteral("the node's start-up failed");
        return false;
    }
    return true;
}

bool InProcessNode::WaitForChainHeight(int height, int timeoutMillis) const
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMillis) {
        {
            // The inner block releases cs_main before the sleep; holding it would stop the node's
            // threads from extending the chain being waited for.
            LOCK(cs_main);
            if (chainActive.Height() >= height) return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void InProcessNode::Stop()
{
    if (started) {
        // Cleared first, so a second call, such as the destructor's after an explicit Stop, skips
        // the node.
        started = false;
        StartShutdown();
        Interrupt(threadGroup);
        // The threads must have ended before Shutdown takes down what they work on.
        threadGroup.join_all();
        Shutdown();
    }
    for (auto& peer : peers) {
        peer->terminate();
        if (!peer->waitForFinished(30000)) peer->kill();
    }
    peers.clear();
}
