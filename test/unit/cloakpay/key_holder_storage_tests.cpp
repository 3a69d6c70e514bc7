// Keys reserved for mixing outputs: kept or returned all together, each a distinct key of the
// wallet's receiving chain.
#include "cloakpay/key_holder_storage.h"

#include "wallet/ismine.h"

#include "key_pool_wallet_fixture.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// Checks that keys reserved through AddKey are settled as a group: ReturnAll makes them available
// again, KeepAll uses them up, and both leave nothing for a later call to settle. The proof comes
// from the scripts handed out afterwards and from log text captured around each step.
class KeyHolderStorageTest : public KeyPoolWalletTest
{
protected:
    CScript Add()
    {
        // A failed reservation is reported and yields an empty script, so the test carries on.
        const std::optional<CScript> script = storage.AddKey(wallet.get());
        EXPECT_TRUE(script.has_value());
        return script.value_or(CScript());
    }

    // Destroyed only after TearDown has freed the wallet, so a test should leave no key reserved
    // in it.
    CKeyHolderStorage storage;
};

TEST_F(KeyHolderStorageTest, EmptyStorageDoesNothing)
{
    LogCapture log;
    storage.KeepAll();
    storage.ReturnAll();
    EXPECT_EQ(log.Finish(), "");
}

TEST_F(KeyHolderStorageTest, ReturnedKeysComeBackKeptOnesDoNot)
{
    std::set<CScript> first;
    {
        LogCapture log;
        // The set drops duplicates, so a size of three proves the scripts differ.
        for (int i = 0; i < 3; ++i) first.insert(Add());
        EXPECT_NE(log.Finish().find("CKeyHolderStorage::AddKey -- storage size 3\n"), std::string::npos);
    }
    EXPECT_EQ(first.size(), 3u) << "three distinct keys";
    for (const CScript& script : first) {
        EXPECT_TRUE(script.IsPayToPublicKeyHash());
        EXPECT_EQ(IsMine(*wallet, script), OWN_SPENDABLE);
    }
    {
        LogCapture log;
        storage.ReturnAll();
        storage.KeepAll();
        const std::string strLog = log.Finish();
        EXPECT_NE(strLog.find("CKeyHolderStorage::ReturnAll -- 3 keys returned\n"), std::string::npos) << strLog;
        EXPECT_EQ(strLog.find("kept"), std::string::npos) << "the KeepAll found nothing";
    }
    EXPECT_EQ(storage.Size(), 0u);

    // The returned keys are handed out again, first; kept ones never.
    const CScript again = Add();
    EXPECT_EQ(first.count(again), 1u);
    {
        LogCapture log;
        storage.KeepAll();
        const std::string strLog = log.Finish();
        EXPECT_NE(strLog.find("CKeyHolderStorage::KeepAll -- 1 keys kept\n"), std::string::npos) << strLog;
    }
    // Six is more than the three-key pool, so the kept key must stay away even after the pool is
    // refilled.
    for (int i = 0; i < 6; ++i) EXPECT_NE(Add(), again);
    storage.ReturnAll();
}

} // namespace
