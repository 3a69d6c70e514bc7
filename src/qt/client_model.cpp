// The client model's construction, getters and polls; its core handlers are in
// client_model_notices.cpp.
#include "qt/client_model.h"

#include "qt/ban_table_model.h"
#include "qt/peer_table_model.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/chain_warnings.h"
#include "chain/checkpoints.h"
#include "chain/initial_download.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_man.h"
#include "mempool/txmempool.h"
#include "net/connman.h"
#include "p2p/alert.h"
#include "p2p/version_message.h"
#include "util/client_version.h"
#include "util/datadir.h"
#include "util/sync.h"
#include "util/time.h"

#include <QTimer>

const int64_t nClientStartupTime = GetTimeSeconds();

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// The tables and timers are created with this model as their parent, so QObject's destructor
// deletes them after the model's own destructor has cut the core connections.
ClientModel::ClientModel(OptionsModel* optionsModelIn, QObject* parent)
    : QObject(parent), optionsModel(optionsModelIn), peerTableModel(nullptr), banTableModel(nullptr),
      pollTimer(nullptr), pollMnTimer(nullptr)
{
    // Views may take the pool size across threads or through spies.
    qRegisterMetaType<size_t>("size_t");
    peerTableModel = new PeerTableModel(this);
    banTableModel = new BanTableModel(this);

    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &ClientModel::updateTimer);
    // At 250 ms the pool and traffic figures go out about four times a second; the masternode text
    // below is checked once a second.
    pollTimer->start(MODEL_UPDATE_DELAY);

    pollMnTimer = new QTimer(this);
    connect(pollMnTimer, &QTimer::timeout, this, &ClientModel::updateMnTimer);
    pollMnTimer->start(1000);

    // Comes last so that banTableModel, which updateBanlist uses without a check, exists before
    // any core notice can arrive.
    subscribeToCoreSignals();
}

ClientModel::~ClientModel() { unsubscribeFromCoreSignals(); }

int ClientModel::getNumConnections(unsigned int flags) const
{
    if (!g_connman) return 0;
    // The flags are matched by value, not as a bit mask: 7 stays CONNECTIONS_NONE although both
    // low bits are set.
    NumConnections connections = CONNECTIONS_NONE;
    if (flags == CONNECTIONS_IN) connections = CONNECTIONS_IN;
    else if (flags == CONNECTIONS_OUT) connections = CONNECTIONS_OUT;
    else if (flags == CONNECTIONS_ALL) connections = CONNECTIONS_ALL;
    return static_cast<int>(g_connman->CountNodes(connections));
}

int ClientModel::getNumBlocks() const
{
    LOCK(cs_main);
    return chainActive.Height();
}

void ClientModel::fillHeaderCaches() const
{
    // The lock is held over both reads, so the height and the time come from the same header.
    // Without a best header the caches keep -1, and the next getter call tries again.
    LOCK(cs_main);
    if (!pindexBestHeader) return;
    cachedBestHeaderHeight = pindexBestHeader->nHeight;
    cachedBestHeaderTime = pindexBestHeader->GetBlockTime();
}

int ClientModel::getHeaderTipHeight() const
{
    // Only a miss takes cs_main; once a height is cached, this is a plain atomic read. The result
    // is still -1 when no header is known.
    if (cachedBestHeaderHeight == -1) fillHeaderCaches();
    return cachedBestHeaderHeight;
}

int64_t ClientModel::getHeaderTipTime() const
{
    // A miss in either getter fills both caches, so asking for the height first normally spares
    // this call the lock.
    if (cachedBestHeaderTime == -1) fillHeaderCaches();
    return cachedBestHeaderTime;
}

QDateTime ClientModel::getLastBlockDate() const
{
    LOCK(cs_main);
    const CBlockIndex* tip = chainActive.Tip();
    // Without a tip the genesis block's time stands in, so callers get a real date even before any
    // block is connected.
    const int64_t nTime = tip ? tip->GetBlockTime() : static_cast<int64_t>(Params().GenesisBlock().nTime);
    // Block times are in seconds and Qt wants milliseconds: 1700000000 becomes 1700000000000. That
    // no longer fits in 32 bits, which is why nTime is an int64_t.
    return QDateTime::fromMSecsSinceEpoch(nTime * 1000);
}

double ClientModel::getVerificationProgress(const CBlockIndex* pindex) const
{
    // No lock is taken here for a given block, so the caller must pass an index entry that stays
    // valid during the call.
    if (pindex) return GuessVerificationProgress(Params().Checkpoints(), pindex, true);
    // Held until the estimate is finished, so the tip cannot change between the null check and its
    // use.
    LOCK(cs_main);
    const CBlockIndex* tip = chainActive.Tip();
    return tip ? GuessVerificationProgress(Params().Checkpoints(), tip, true) : 0;
}

bool ClientModel::inInitialBlockDownload() const { return IsInitialBlockDownload(); }

BlockSource ClientModel::getBlockSource() const
{
    // The order sets the priority: a node that is reindexing with eight peers connected reports
    // the reindex, not the network. Connections are counted only when neither local source is
    // active.
    if (fReindex) return BlockSource::BLOCK_SOURCE_REINDEX;
    if (fImporting) return BlockSource::BLOCK_SOURCE_DISK;
    if (getNumConnections(CONNECTIONS_ALL) > 0) return BlockSource::BLOCK_SOURCE_NETWORK;
    return BlockSource::BLOCK_SOURCE_NONE;
}

long ClientModel::getMempoolSize() const { return static_cast<long>(mempool.Size()); }

size_t ClientModel::getMempoolDynamicUsage() const { return mempool.MemoryUsage(); }

quint64 ClientModel::getTotalBytesRecv() const { return g_connman ? g_connman->TotalBytesReceived() : 0; }

quint64 ClientModel::getTotalBytesSent() const { return g_connman ? g_connman->TotalBytesSent() : 0; }

bool ClientModel::getNetworkActive() const { return g_connman && g_connman->GetNetworkActive(); }

void ClientModel::setNetworkActive(bool active)
{
    if (g_connman) g_connman->SetNetworkActive(active);
}

QString ClientModel::getStatusBarWarnings() const { return FromUtf8(GetWarnings("gui")); }

QString ClientModel::getMasternodeCountString() const
{
    // The counts come from three separate calls with no lock held here across them, so they may
    // describe slightly different moments.
    return tr("Total: %1 (CP compatible: %2 / Enabled: %3)")
        .arg(QString::number(masternodeRegistry.EntryCount()))
        .arg(QString::number(masternodeRegistry.CountEnabledAtLeast(70208)))
        .arg(QString::number(masternodeRegistry.CountEnabledAtLeast(-1)));
}

QString ClientModel::formatFullVersion() const { return FromUtf8(FormatBuildVersion()); }

QString ClientModel::formatSubVersion() const { return FromUtf8(strUserAgent); }

QString ClientModel::clientName() const { return FromUtf8(strClientName); }

QString ClientModel::formatClientStartupTime() const
{
    return QDateTime::fromSecsSinceEpoch(nClientStartupTime).toString();
}

QString ClientModel::dataDir() const { return FromUtf8(GetDataDirectory(true).string()); }

void ClientModel::updateTimer()
{
    // Both signals go out on each tick, even when the figures have not changed, so connected slots
    // should be cheap.
    Q_EMIT mempoolSizeChanged(getMempoolSize(), getMempoolDynamicUsage());
    Q_EMIT bytesChanged(getTotalBytesRecv(), getTotalBytesSent());
}

void ClientModel::updateMnTimer()
{
    const QString text = getMasternodeCountString();
    // The finished text is compared, so a change in any of the three counts triggers the signal
    // and an unchanged list stays quiet. The cache starts empty, so the first tick always emits.
    if (text == cachedMasternodeCountString) return;
    cachedMasternodeCountString = text;
    Q_EMIT strMasternodesChanged(cachedMasternodeCountString);
}

void ClientModel::updateNumConnections(int numConnections) { Q_EMIT numConnectionsChanged(numConnections); }

void ClientModel::updateNetworkActive(bool networkActive) { Q_EMIT networkActiveChanged(networkActive); }

void ClientModel::updateAlert(const QString& hash, int status)
{
    if (status == 0 /* CT_NEW */) {
        uint256 hashAlert;
        // The hash arrives as hexadecimal text and is turned back into a number for the lookup.
        hashAlert.SetHex(hash.toStdString().c_str());
        const CAlert alert = CAlert::GetAlertByHash(hashAlert);
        // A null alert raises no message, but the warnings below are still sent.
        if (!alert.IsNull()) Q_EMIT message(tr("Network Alert"), FromUtf8(alert.strStatusBar), 2);
    }
    // Runs for every status, not only for new alerts, so the status bar text is read afresh after
    // other alert changes too.
    Q_EMIT alertsChanged(getStatusBarWarnings());
}

// Copies the whole ban list again; the sort column and order live in the table's cache and survive
// this.
void ClientModel::updateBanlist() { banTableModel->refresh(); }
