// The ordered shutdown's stop of the internal miner, through the start-up seam's default.
#include "mining/payout_listener.h"

#include "chainparams/chainparams.h"
#include "mining/miner.h"
#include "node/core_layer_hooks.h"

#include <gtest/gtest.h>

TEST(MinerStop, TheDefaultStopsAndWaitsForTheMinerThreads)
{
    SelectParams("regtest");
    miningtest::PayoutListener wallet(CScript() << OP_TRUE);
    // The main network mines only with peers: without a connection manager the threads wait.
    RunMinerThreads(true, 2, Params("main"), nullptr);
    EXPECT_EQ(CountRunningMinerThreads(), 2);
    CCoreLayerHooks().StopMinerThreads();
    EXPECT_EQ(CountRunningMinerThreads(), 0);
}
