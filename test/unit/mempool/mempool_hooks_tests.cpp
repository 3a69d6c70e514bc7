// The hooks through which the chain layer reaches the global pool.
#include "mempool_test_util.h"

#include "chain/mempool_access.h"
#include "chain/mempool_usage.h"
#include "mempool/mempool_hooks.h"

#include <gtest/gtest.h>

using mempooltest::AddTx;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::MakeTx;

// Both tests work on the global pool and the global hook functions, so they clear a hook before
// relying on its absence and reset hooks and pool contents at the end.
TEST(MempoolHooksTest, TheInstalledHookReportsTheGlobalPoolsEstimate)
{
    SetMempoolUsageFunction({});
    // With no function set the usage reads as 0 instead of failing.
    EXPECT_EQ(GetMempoolUsage(), 0u);
    InstallMempoolHooks();
    AddTx(mempool, MakeTx({ChainOutpoint(1)}, {5000}), EntryBuilder());
    EXPECT_GT(GetMempoolUsage(), 0u);
    EXPECT_EQ(GetMempoolUsage(), mempool.MemoryUsage());
    mempool.Clear();
    EXPECT_EQ(GetMempoolUsage(), 0u);
    SetMempoolUsageFunction({});
}

TEST(MempoolHooksTest, TheChainFindsAndEmptiesTheGlobalPool)
{
    // Hooks outlive a test, so an earlier installation could otherwise answer the first lookup.
    SetMempoolLookupFunction({});
    const CMutableTransaction tx = MakeTx({ChainOutpoint(1)}, {5000});
    AddTx(mempool, tx, EntryBuilder());
    CTransaction found;
    EXPECT_FALSE(LookupMempoolTransaction(tx.GetHash(), found));
    InstallMempoolHooks();
    ASSERT_TRUE(LookupMempoolTransaction(tx.GetHash(), found));
    EXPECT_EQ(found.GetHash(), tx.GetHash());
    ClearMempool();
    EXPECT_EQ(mempool.Size(), 0u);
    // The hook is still installed; the lookup fails because the pool is empty.
    EXPECT_FALSE(LookupMempoolTransaction(tx.GetHash(), found));
    SetMempoolUsageFunction({});
    SetMempoolLookupFunction({});
    SetMempoolClearFunction({});
}
