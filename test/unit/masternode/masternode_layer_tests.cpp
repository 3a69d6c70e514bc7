// The masternode layer's seams: the list follows each new tip.
#include "masternode/masternode_layer.h"
#include "masternode/masternode_man.h"
#include "masternode/sync_data_sources.h"
#include "masternode/tip_subscribers.h"

#include "chain/chain.h"

#include "net/node_test_util.h"

#include <gtest/gtest.h>

namespace {

class MasternodeLayerTest : public nodetest::RegtestTest
{
protected:
    void TearDown() override
    {
        SetTipSubscriber(TipSubscriber::MASTERNODE_LIST, {});
        SetSyncDataSources(nullptr); // installed with the rest of the layer
        masternodeRegistry.nCachedBlockHeight = 0;
        nodetest::RegtestTest::TearDown();
    }
};

TEST_F(MasternodeLayerTest, TheListIsTheTipSubscriberThatCachesTheHeight)
{
    InstallMasternodeLayer();
    uint256 hash = uint256S("07");
    CBlockIndex block;
    block.nHeight = 123;
    block.phashBlock = &hash;
    NotifyTipSubscribers(&block, nullptr);
    EXPECT_EQ(masternodeRegistry.nCachedBlockHeight.load(), 123);
}

} // namespace
