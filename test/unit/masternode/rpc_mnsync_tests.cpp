// "mnsync" over the node's tracker: the status members in order, "next", "reset" and other words.
#include "masternode/masternode_sync.h"
#include "masternode/rpc_masternode_commands.h"

#include "mining/masternode_mining_hooks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Drives the sync command through one process-wide tracker, in an order where each step relies on
// the state the last one left: finished, reset to waiting, then failed and reset again. The helper
// passes a single word as the only parameter, without asking for help.
UniValue Call(const std::string& mode)
{
    UniValue params(UniValue::VARR);
    params.push_back(mode);
    return mnsync(params, false);
}

TEST(MnsyncCommandTest, StatusNextResetAndOtherWords)
{
    // Earlier tests may have left the tracker in any state, so it is reset and then stepped
    // forward until it reports being synced.
    syncTracker.Reset();
    while (!syncTracker.IsSynced()) syncTracker.SwitchToNextAsset();

    const UniValue status = Call("status");
    EXPECT_EQ(status.getKeys(), std::vector<std::string>({"AssetID", "AssetName", "AssetStartTime", "Attempt",
                                                          "IsBlockchainSynced", "IsMasternodeListSynced",
                                                          "IsWinnersListSynced", "IsSynced", "IsFailed"}));
    // The literal 999 pins the number that callers of the command see, which a comparison with the
    // constant would not do.
    EXPECT_EQ(status["AssetID"].get_int(), 999);
    EXPECT_EQ(status["AssetName"].get_str(), "MASTERNODE_SYNC_FINISHED");
    for (const char* key : {"IsBlockchainSynced", "IsMasternodeListSynced", "IsWinnersListSynced", "IsSynced"})
        EXPECT_TRUE(status[key].get_bool()) << key;
    EXPECT_FALSE(status["IsFailed"].get_bool());

    // Stepping on from the last stage stays there and still answers as an update.
    EXPECT_EQ(Call("next").get_str(), "sync updated to MASTERNODE_SYNC_FINISHED");
    EXPECT_EQ(Call("reset").get_str(), "success");
    EXPECT_EQ(Call("status")["AssetID"].get_int(), MASTERNODE_SYNC_WAITING);
    EXPECT_EQ(Call("status")["AssetName"].get_str(), "MASTERNODE_SYNC_WAITING");
    // An unknown word is answered with a plain string, not an exception.
    EXPECT_EQ(Call("bogus").get_str(), "failure");

    // After a failure "next" throws, while "status" still answers and "reset" still works.
    syncTracker.Fail();
    EXPECT_THROW(Call("next"), std::runtime_error);
    EXPECT_EQ(Call("status")["AssetID"].get_int(), -1);
    EXPECT_EQ(Call("reset").get_str(), "success");

    EXPECT_THROW(mnsync(UniValue(UniValue::VARR), false), std::runtime_error); // the help
    EXPECT_THROW(mnsync(UniValue(UniValue::VARR), true), std::runtime_error);
}

} // namespace
