// The client model's handlers of the core's user-interface signals. They run on the thread that
// raised the signal, take no lock, and post queued calls with copies of their arguments.
#include "qt/client_model.h"

#include "chain/chain.h"
#include "util/time.h"
#include "util/ui_interface.h"

#include <QDebug>
#include <QMetaObject>

#include <boost/bind/bind.hpp>

namespace {

// Turns signals of the core into queued calls on a ClientModel, whose slots are looked up by name
// at run time. subscribeToCoreSignals binds one free function per signal, or one shared by both
// tip signals, and keeps the connections that unsubscribeFromCoreSignals cuts. Tips pass through
// BlockTipChanged, which updates the cached header tip, drops notices that follow too closely
// during initial sync and posts the rest. The mock clock and the throttle times belong to the
// process, not to one model.
std::atomic<int64_t> nMockNoticeMillis{0};
// Each written only by notices of its own kind.
std::atomic<int64_t> nLastBlockTipUpdateNotification{0};
std::atomic<int64_t> nLastHeaderTipUpdateNotification{0};

// A mock time of 0 means no mock, so the clock cannot be mocked to 0 itself.
int64_t NoticeClockMillis()
{
    const int64_t mock = nMockNoticeMillis.load();
    return mock ? mock : GetTimeMilliseconds();
}

void ShowProgress(ClientModel* model, const std::string& title, int nProgress)
{
    QMetaObject::invokeMethod(model, "showProgress", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, nProgress));
}

void NotifyNumConnectionsChanged(ClientModel* model, int newNumConnections)
{
    QMetaObject::invokeMethod(model, "updateNumConnections", Qt::QueuedConnection, Q_ARG(int, newNumConnections));
}

void NotifyNetworkActiveChanged(ClientModel* model, bool networkActive)
{
    QMetaObject::invokeMethod(model, "updateNetworkActive", Qt::QueuedConnection, Q_ARG(bool, networkActive));
}

void NotifyAlertChanged(ClientModel* model, const uint256& hash, ChangeType status)
{
    const QString hashText = QString::fromStdString(hash.GetHex());
    qDebug() << "NotifyAlertChanged: " + hashText + " status=" + QString::number(status);
    QMetaObject::invokeMethod(model, "updateAlert", Qt::QueuedConnection, Q_ARG(QString, hashText),
                              Q_ARG(int, status));
}

void BannedListChanged(ClientModel* model)
{
    qDebug() << QString("%1: Requesting update for peer banlist").arg("BannedListChanged");
    QMetaObject::invokeMethod(model, "updateBanlist", Qt::QueuedConnection);
}

void BlockTipChanged(ClientModel* model, bool initialSync, const CBlockIndex* pIndex, bool fHeader)
{
    if (!pIndex) return;
    // Outside initial sync the time is 0 and that 0 is stored at the end, so the next initial-sync
    // notice of the same kind is measured from 0 and passes at once on the real clock.
    const int64_t now = initialSync ? NoticeClockMillis() : 0;
    std::atomic<int64_t>& nLastUpdateNotification =
        fHeader ? nLastHeaderTipUpdateNotification : nLastBlockTipUpdateNotification;

    // The caches follow every header notice, also the ones the throttle drops.
    if (fHeader) {
        model->cachedBestHeaderHeight = pIndex->nHeight;
        model->cachedBestHeaderTime = pIndex->GetBlockTime();
    }
    // A gap equal to the delay is still dropped: with a delay of 250, after a notice at 10000 one
    // at 10250 is dropped and one at 10251 passes. A dropped notice leaves the stored time alone,
    // so a steady stream still gets through.
    if (initialSync && now - nLastUpdateNotification <= MODEL_UPDATE_DELAY) return;

    // Height, time and progress are worked out before posting, so the queued call carries no block
    // index pointer.
    QMetaObject::invokeMethod(model, "numBlocksChanged", Qt::QueuedConnection, Q_ARG(int, pIndex->nHeight),
                              Q_ARG(QDateTime, QDateTime::fromSecsSinceEpoch(pIndex->GetBlockTime())),
                              Q_ARG(double, model->getVerificationProgress(pIndex)), Q_ARG(bool, fHeader));
    nLastUpdateNotification = now;
}

void NotifyAdditionalDataSyncProgressChanged(ClientModel* model, double nSyncProgress)
{
    QMetaObject::invokeMethod(model, "additionalDataSyncProgressChanged", Qt::QueuedConnection,
                              Q_ARG(double, nSyncProgress));
}

} // namespace

void SetModelNoticeClockForTesting(int64_t nMillis) { nMockNoticeMillis = nMillis; }

// Each call adds a further set of connections; a second call without unsubscribing would deliver
// the notices twice.
void ClientModel::subscribeToCoreSignals()
{
    using namespace boost::placeholders;
    coreConnections.push_back(uiInterface.ShowProgress.connect(boost::bind(ShowProgress, this, _1, _2)));
    coreConnections.push_back(
        uiInterface.NotifyNumConnectionsChanged.connect(boost::bind(NotifyNumConnectionsChanged, this, _1)));
    coreConnections.push_back(
        uiInterface.NotifyNetworkActiveChanged.connect(boost::bind(NotifyNetworkActiveChanged, this, _1)));
    coreConnections.push_back(uiInterface.NotifyAlertChanged.connect(boost::bind(NotifyAlertChanged, this, _1, _2)));
    coreConnections.push_back(uiInterface.BannedListChanged.connect(boost::bind(BannedListChanged, this)));
    coreConnections.push_back(uiInterface.NotifyBlockTip.connect(boost::bind(BlockTipChanged, this, _1, _2, false)));
    coreConnections.push_back(uiInterface.NotifyHeaderTip.connect(boost::bind(BlockTipChanged, this, _1, _2, true)));
    coreConnections.push_back(uiInterface.NotifyAdditionalDataSyncProgressChanged.connect(
        boost::bind(NotifyAdditionalDataSyncProgressChanged, this, _1)));
}

void ClientModel::unsubscribeFromCoreSignals()
{
    // Clearing the list alone would not cut the links: a boost connection does not disconnect when
    // destroyed, and the handlers hold the raw model pointer.
    for (boost::signals2::connection& connection : coreConnections) connection.disconnect();
    coreConnections.clear();
}
