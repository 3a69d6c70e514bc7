// The client model on the node's real objects: a connection manager with socketless peers, the
// fixture's headers, the held alerts and uiInterface's signals raised as the core raises them.
#include "qt_test_registry.h"

#include "node_ground.h"

#include "qt/ban_table_model.h"
#include "qt/client_model.h"
#include "qt/peer_table_model.h"

#include "chain/chain.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "p2p/alert.h"
#include "p2p/alert_store.h"
#include "util/sync.h"
#include "util/ui_interface.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Runs the calls the handlers posted.
void RunPostedCalls() { QCoreApplication::processEvents(); }

// The throttle stamps are process-wide: every test starts its clock well past the last one.
int64_t nNextClockBase = 10000000;
// Steps of 1000000 ms keep tests apart: the first call gives 11000000, and no test moves its clock
// more than 252 ms past its base, so an old stamp never holds back a new test's first notice.
int64_t FreshClockBase()
{
    nNextClockBase += 1000000;
    return nNextClockBase;
}

} // namespace

class ClientModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The ground comes first because the model reads the node objects it sets up; cleanup
        // takes them down in the opposite order.
        ground = std::make_unique<NodeGround>();
        model = std::make_unique<ClientModel>(nullptr);
    }
    void cleanup()
    {
        model.reset();
        ground.reset();
        // The test clock is process-wide as well, so it must not stay at the time this test set.
        SetModelNoticeClockForTesting(0);
    }

    void headerNoticesDuringDownloadAreThinnedButTheCachesFollowEach()
    {
        const auto& headers = ground->Headers(4);
        QSignalSpy blocks(model.get(), &ClientModel::numBlocksChanged);
        const int64_t t = FreshClockBase();
        SetModelNoticeClockForTesting(t);
        // Passes at t and sets the stamp. The notice at t + 100 falls inside the 250 ms window and
        // is thinned out, so only height 2 is signalled.
        uiInterface.NotifyHeaderTip(true, headers[2].get());
        SetModelNoticeClockForTesting(t + 100);
        uiInterface.NotifyHeaderTip(true, headers[3].get());
        // The handler writes the caches at once, before any posted call runs, and does so for the
        // thinned notice too: height 3, not 2.
        QCOMPARE(model->cachedBestHeaderHeight.load(), 3);
        QCOMPARE(model->cachedBestHeaderTime.load(), headers[3]->GetBlockTime());
        QCOMPARE(blocks.count(), 0); // queued, not yet run
        RunPostedCalls();
        QCOMPARE(blocks.count(), 1);
        QCOMPARE(blocks[0][0].toInt(), 2);
        QCOMPARE(blocks[0][1].toDateTime(), QDateTime::fromSecsSinceEpoch(headers[2]->GetBlockTime()));
        // The fourth argument tells the two sources apart: true for a header notice, false for a
        // block notice.
        QCOMPARE(blocks[0][3].toBool(), true);

        // More than 250 ms later the next one passes; block notices have a stamp of their own.
        SetModelNoticeClockForTesting(t + 251);
        // This is 251 ms after the notice that passed but only 151 ms after the thinned one, so it
        // passes only because a thinned notice leaves the stamp alone.
        uiInterface.NotifyHeaderTip(true, headers[1].get());
        SetModelNoticeClockForTesting(t + 252);
        // One millisecond after a header notice this would be thinned if both kinds shared a
        // stamp.
        uiInterface.NotifyBlockTip(true, headers[1].get());
        RunPostedCalls();
        QCOMPARE(blocks.count(), 3);
        QCOMPARE(blocks[2][3].toBool(), false);
    }

    void everyNoticePassesOutsideTheDownload()
    {
        const auto& headers = ground->Headers(3);
        QSignalSpy blocks(model.get(), &ClientModel::numBlocksChanged);
        SetModelNoticeClockForTesting(FreshClockBase());
        // The clock stands still for all five notices, three for blocks and two for headers, so
        // any thinning would lower the count of 5.
        for (int i = 0; i < 3; ++i) uiInterface.NotifyBlockTip(false, headers[i].get());
        uiInterface.NotifyHeaderTip(false, headers[2].get());
        uiInterface.NotifyHeaderTip(false, headers[1].get());
        RunPostedCalls();
        QCOMPARE(blocks.count(), 5);
        QCOMPARE(blocks[1][0].toInt(), 1);
        // Outside the download the stamps go back to 0, so the first download notice passes.
        uiInterface.NotifyBlockTip(true, headers[0].get());
        RunPostedCalls();
        QCOMPARE(blocks.count(), 6);
    }

    void headerCachesAreFilledByOneLockedRead()
    {
        // With no best header both getters give -1, and that answer must not stick: the same calls
        // find the header set below.
        QCOMPARE(model->getHeaderTipHeight(), -1);
        QCOMPARE(model->getHeaderTipTime(), int64_t{-1});
        const auto& headers = ground->Headers(6);
        {
            LOCK(cs_main);
            pindexBestHeader = headers[5].get();
        }
        // Asking for the height alone fills both caches. The time cache is therefore read directly
        // next, before getHeaderTipTime could have filled it.
        QCOMPARE(model->getHeaderTipHeight(), 5);
        QCOMPARE(model->cachedBestHeaderTime.load(), headers[5]->GetBlockTime());
        QCOMPARE(model->getHeaderTipTime(), headers[5]->GetBlockTime());
        // Once cached the getters answer from the caches.
        {
            LOCK(cs_main);
            pindexBestHeader = headers[1].get();
        }
        QCOMPARE(model->getHeaderTipHeight(), 5);
    }

    void connectionCountsByDirection()
    {
        ground->AddPeer("10.0.0.1", 1);
        ground->AddPeer("10.0.0.2", 2);
        QCOMPARE(model->getNumConnections(), 2);
        // Both peers count under 1 and neither under 2, so they stand on the same side; 0 and 4
        // select no direction and give 0.
        QCOMPARE(model->getNumConnections(1), 2);
        QCOMPARE(model->getNumConnections(2), 0);
        QCOMPARE(model->getNumConnections(0), 0);
        QCOMPARE(model->getNumConnections(4), 0);
        // The model lives on without a connection manager, so each getter has to answer with zero,
        // false or no source instead of reaching through a null pointer.
        ground->DropConnectionManager();
        QCOMPARE(model->getNumConnections(), 0);
        QCOMPARE(model->getTotalBytesRecv(), quint64{0});
        QCOMPARE(model->getNetworkActive(), false);
        model->setNetworkActive(true); // nothing to do, nothing to break
        QCOMPARE(model->getBlockSource(), BlockSource::BLOCK_SOURCE_NONE);
    }

    void blockSourcePrecedence()
    {
        QCOMPARE(model->getBlockSource(), BlockSource::BLOCK_SOURCE_NONE);
        ground->AddPeer("10.0.0.3", 3);
        QCOMPARE(model->getBlockSource(), BlockSource::BLOCK_SOURCE_NETWORK);
        // The sources are raised one at a time from weakest to strongest: network, then disk, then
        // reindex. Both flags are process-wide and are back at false when the test ends.
        fImporting = true;
        QCOMPARE(model->getBlockSource(), BlockSource::BLOCK_SOURCE_DISK);
        fReindex = true;
        QCOMPARE(model->getBlockSource(), BlockSource::BLOCK_SOURCE_REINDEX);
        // Reindexing outranks importing and also holds by itself once importing has ended.
        fImporting = false;
        QCOMPARE(model->getBlockSource(), BlockSource::BLOCK_SOURCE_REINDEX);
        fReindex = false;
        QCOMPARE(model->getBlockSource(), BlockSource::BLOCK_SOURCE_NETWORK);
    }

    void alertNoticesMessageOnlyForAHeldNewAlert()
    {
        CAlert alert;
        alert.nExpiration = 4000000000LL;
        alert.strStatusBar = "Upgrade now";
        alert.vchMsg = {1, 2, 3};
        const uint256 held = alert.GetHash();
        {
            // The message text is looked up by hash in this map, so the alert must be held before
            // the notice is raised.
            LOCK(cs_mapAlerts);
            mapAlerts[held] = alert;
        }
        QSignalSpy messages(model.get(), &ClientModel::message);
        QSignalSpy alerts(model.get(), &ClientModel::alertsChanged);

        uiInterface.NotifyAlertChanged(held, CT_NEW);
        RunPostedCalls();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("Network Alert"));
        QCOMPARE(messages[0][1].toString(), QString("Upgrade now"));
        QCOMPARE(messages[0][2].toUInt(), 2u);
        QCOMPARE(alerts.count(), 1);

        // None of these three gives a message: the first hash is not held, and the other two
        // notices are not for a new alert. Each still emits alertsChanged, which makes 1 + 3 = 4.
        const uint256 unknown = uint256S("0123456789abcdef");
        uiInterface.NotifyAlertChanged(unknown, CT_NEW);
        uiInterface.NotifyAlertChanged(held, CT_UPDATED);
        uiInterface.NotifyAlertChanged(held, CT_DELETED);
        RunPostedCalls();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(alerts.count(), 4);
        {
            LOCK(cs_mapAlerts);
            // The map is global, so the alert is taken out again or later tests would find it.
            mapAlerts.erase(held);
        }
    }

    void masternodeTextIsEmittedOnceWhileTheListStays()
    {
        QSignalSpy texts(model.get(), &ClientModel::strMasternodesChanged);
        // The second call builds the same text as the first, and an unchanged text is not emitted
        // again.
        model->updateMnTimer();
        model->updateMnTimer();
        QCOMPARE(texts.count(), 1);
        QCOMPARE(texts[0][0].toString(), QString("Total: 0 (CP compatible: 0 / Enabled: 0)"));
    }

    void withoutATipTheGenesisDateAndNoProgress()
    {
        // With no chain tip the height is -1, and the date falls back to the genesis block's time
        // instead of being invalid.
        QCOMPARE(model->getNumBlocks(), -1);
        QCOMPARE(model->getLastBlockDate(),
                 QDateTime::fromSecsSinceEpoch(static_cast<int64_t>(Params().GenesisBlock().nTime)));
        QCOMPARE(model->getVerificationProgress(nullptr), 0.0);
    }

    void bothPollsRun()
    {
        QSignalSpy pool(model.get(), &ClientModel::mempoolSizeChanged);
        QSignalSpy bytes(model.get(), &ClientModel::bytesChanged);
        QSignalSpy texts(model.get(), &ClientModel::strMasternodesChanged);
        // Waiting runs the event loop, so the model's own polls can fire. By the time the byte
        // counts arrive, the mempool size must have been signalled too.
        QVERIFY(bytes.wait(2000));
        QVERIFY(pool.count() >= 1);
        QCOMPARE(pool[0][0].value<long>(), 0L);
        QCOMPARE(bytes[0][0].value<quint64>(), quint64{0});
        // The masternode text may already have come during the wait above. As an unchanged text is
        // not repeated, waiting for another would then time out, so the count is looked at first.
        QVERIFY(texts.count() == 1 || texts.wait(3000));
    }

    void connectionAndNetworkNoticesArriveQueued()
    {
        QSignalSpy counts(model.get(), &ClientModel::numConnectionsChanged);
        QSignalSpy active(model.get(), &ClientModel::networkActiveChanged);
        QSignalSpy progress(model.get(), &ClientModel::showProgress);
        uiInterface.NotifyNumConnectionsChanged(7);
        uiInterface.NotifyNetworkActiveChanged(false);
        uiInterface.ShowProgress("Rescanning...", 40);
        // Nothing may reach the spies while the signals are being raised; the handlers only post,
        // and the event loop delivers.
        QCOMPARE(counts.count(), 0);
        RunPostedCalls();
        QCOMPARE(counts.count(), 1);
        QCOMPARE(counts[0][0].toInt(), 7);
        QCOMPARE(active[0][0].toBool(), false);
        QCOMPARE(progress[0][0].toString(), QString("Rescanning..."));
        QCOMPARE(progress[0][1].toInt(), 40);
    }

    void nothingIsPostedAfterDestruction()
    {
        // Others may be connected to these signals as well, so the test compares against the
        // counts taken here and expects exactly one slot fewer.
        const size_t connectionSlots = uiInterface.NotifyNumConnectionsChanged.num_slots();
        const size_t headerSlots = uiInterface.NotifyHeaderTip.num_slots();
        QVERIFY(connectionSlots >= 1);
        uiInterface.NotifyNumConnectionsChanged(3); // posted, then dropped with the model
        model.reset();
        QCOMPARE(uiInterface.NotifyNumConnectionsChanged.num_slots(), connectionSlots - 1);
        QCOMPARE(uiInterface.NotifyHeaderTip.num_slots(), headerSlots - 1);
        const auto& headers = ground->Headers(2);
        // Raised after the model is gone: with its slots disconnected nothing may be posted to it,
        // and the event loop must run without touching the dead object.
        uiInterface.NotifyHeaderTip(false, headers[1].get());
        uiInterface.BannedListChanged();
        RunPostedCalls();
    }

    void ownsBothTables()
    {
        QVERIFY(model->getPeerTableModel());
        // Being the parent, the model deletes both tables with itself, so callers must not delete
        // them or keep them longer than the model.
        QCOMPARE(model->getPeerTableModel()->parent(), model.get());
        QCOMPARE(model->getBanTableModel()->parent(), model.get());
        // The null options model given to the constructor in init comes back unchanged.
        QCOMPARE(model->getOptionsModel(), static_cast<OptionsModel*>(nullptr));
        QVERIFY(!model->formatFullVersion().isEmpty());
        QVERIFY(!model->clientName().isEmpty());
    }

private:
    // Declared before the model because members are destroyed in reverse order: even without
    // cleanup the model would go before the ground it uses.
    std::unique_ptr<NodeGround> ground;
    std::unique_ptr<ClientModel> model;
};

ZORVANE_QT_TEST(ClientModelTests);

#include "client_model_test.moc"
