// The tip height of the managers that cache it, from the active chain at start-up: also when the
// start-up tip notice reaches none of them (the node counts as downloading while it imports).
#include "chain/chain_settings.h"
#include "chain/initial_download.h"
#include "masternode/masternode_payments.h"
#include "masternode/nx_notification_interface.h"

#include "masternode_test_fixture.h"

#include <gtest/gtest.h>

namespace {

class TipHeightTest : public mntest::MasternodeTest
{
protected:
    void TearDown() override
    {
        fImporting = false;
        ResetInitialBlockDownloadLatch();
        masternodePayments.nCachedBlockHeight = 0;
        MasternodeTest::TearDown();
    }
    static int SwiftLockHeight()
    {
        LOCK(swiftLockManager.cs_swiftlock);
        return swiftLockManager.nCachedHeight;
    }
};

TEST_F(TipHeightTest, TheStartTipGivesEveryStoreItsHeightDuringAnImport)
{
    masternodeRegistry.nCachedBlockHeight = 0;
    masternodePayments.nCachedBlockHeight = 0;
    swiftLockManager.Clear();
    ResetInitialBlockDownloadLatch();
    fImporting = true;
    ASSERT_TRUE(IsInitialBlockDownload());

    CNXNotificationInterface listener(&connman);
    listener.SendInitialTip();
    EXPECT_EQ(TipHeight(), masternodeRegistry.nCachedBlockHeight.load());
    EXPECT_EQ(TipHeight(), masternodePayments.nCachedBlockHeight.load());
    EXPECT_EQ(TipHeight(), SwiftLockHeight());

    // Again once the import has brought the chain further.
    node.MineOnTip(1);
    fImporting = false;
    NotifyActiveTipHeight();
    EXPECT_EQ(TipHeight(), masternodePayments.nCachedBlockHeight.load());
    EXPECT_EQ(TipHeight(), SwiftLockHeight());
}

} // namespace
