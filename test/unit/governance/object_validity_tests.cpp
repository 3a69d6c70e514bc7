// Whether an object is valid on this node: its type and data, a trigger's masternode and
// signature, a proposal's collateral mined on the regtest chain.
#include "governance_test_fixture.h"

#include "chain/chainstate_globals.h"
#include "mempool/txmempool.h"
#include "p2p/swiftlock_hooks.h"
#include "primitives/script.h"
#include "primitives/script_ids.h"
#include "script/standard.h"
#include "validation/mempool_accept.h"
#include "chain/validation_state.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using govtest::GovernanceTest;
using govtest::ObjectData;

// Runs governance objects through CheckLocally and compares the verdict, the error text and the
// two missing flags, which CheckOf gathers in one LocalCheck. Triggers and watchdogs are judged by
// the masternode they name, proposals by the transaction whose hash they carry. The collateral
// test first builds its transactions, then mines or pools them in a set order, since that order
// fixes each one's depth. The SwiftLock hooks it installs outlive the test object, so its teardown
// removes them.
struct LocalCheck {
    bool fValid;
    std::string strError;
    // Set when the collateral output is good but its masternode is not in the list; a collateral
    // of the wrong amount leaves it false.
    bool fMissingMasternode;
    // Tells waiting from rejection: set at 5 confirmations, a lock's credit included, and left
    // false at 0.
    bool fMissingConfirmations;
};

// Flags start false and the text empty, so whatever CheckLocally leaves untouched reads that way.
// Each call checks afresh against the chain, list and locks of that moment.
LocalCheck CheckOf(const CGovernanceObject& object, bool fCheckCollateral = true)
{
    LOCK(cs_main);
    LocalCheck check{false, "", false, false};
    check.fValid = object.CheckLocally(check.strError, check.fMissingMasternode, check.fMissingConfirmations,
                                       fCheckCollateral);
    return check;
}

class ObjectValidityTest : public GovernanceTest
{
};

TEST_F(ObjectValidityTest, TriggersAndWatchdogs)
{
    const mntest::TestMasternode listed = ListedMasternode();
    // Has its collateral but no list entry. The next one's collateral is one unit short, and the
    // last outpoint names no output at all.
    const mntest::TestMasternode unlisted = MakeMasternode();
    const mntest::TestMasternode wrongAmount = MakeMasternode(MASTERNODE_COLLATERAL - 1);
    const COutPoint missing(GetRandHash(), 0);

    // A null key leaves the object unsigned. Type 2 is a trigger, 3 a watchdog.
    auto trigger = [](const COutPoint& outpoint, const CKey* pkey, int nType = 2) {
        CGovernanceObject object(uint256(), 1, 1500000000, uint256(), ObjectData(nType));
        object.SetMasternodeInput(outpoint);
        if (pkey) { EXPECT_TRUE(object.Sign(*pkey, pkey->GetPubKey())); }
        return object;
    };
    const CGovernanceObject signedTrigger = trigger(listed.outpoint, &listed.keyMasternode);
    EXPECT_TRUE(CheckOf(signedTrigger).fValid) << CheckOf(signedTrigger).strError;
    EXPECT_TRUE(CheckOf(trigger(listed.outpoint, &listed.keyMasternode, 3)).fValid);

    // Signing succeeds because the key matches the public key passed with it. The check takes the
    // listed masternode's key instead, whose id appears in the error.
    const CGovernanceObject foreign = trigger(listed.outpoint, &unlisted.keyMasternode);
    EXPECT_EQ(CheckOf(foreign).strError, "Invalid masternode signature for: " + listed.outpoint.ToStringShort() +
                                             ", pubkey id = " + listed.pubKeyMasternode.GetID().ToString());

    const LocalCheck notFound = CheckOf(trigger(unlisted.outpoint, &unlisted.keyMasternode));
    EXPECT_FALSE(notFound.fValid);
    EXPECT_EQ(notFound.strError, "Masternode not found: " + unlisted.outpoint.ToStringShort());
    EXPECT_TRUE(notFound.fMissingMasternode);
    // With the collateral check off, the same object passes although its masternode is not listed.
    EXPECT_TRUE(CheckOf(trigger(unlisted.outpoint, &unlisted.keyMasternode), false).fValid);

    // Neither listed nor signed, yet the error that comes back is the collateral's.
    const LocalCheck otherAmount = CheckOf(trigger(wrongAmount.outpoint, nullptr));
    EXPECT_EQ(otherAmount.strError,
              "Masternode UTXO should have 10000 QVX, missing masternode=" + wrongAmount.outpoint.ToStringShort() + "\n");
    EXPECT_FALSE(otherAmount.fMissingMasternode);
    EXPECT_EQ(CheckOf(trigger(missing, nullptr)).strError,
              "Failed to find Masternode UTXO, missing masternode=" + missing.ToStringShort() + "\n");
}

TEST_F(ObjectValidityTest, DataAndType)
{
    const CGovernanceObject unparsable(uint256(), 1, 0, uint256(), govtest::ToHex("[]"));
    const CGovernanceObject unknownType(uint256(), 1, 0, uint256(), ObjectData(9));
    // Data and type are judged with the collateral check on or off, so both rounds expect the same
    // text.
    for (bool fCheckCollateral : {true, false}) {
        EXPECT_EQ(CheckOf(unparsable, fCheckCollateral).strError, "Object data unparseable");
        EXPECT_EQ(CheckOf(unknownType, fCheckCollateral).strError, "Invalid object type 9");
    }
    // An unknown type asks for the largest amount there is, a trigger for nothing, and a proposal
    // for 5 QVX of 100000000 units each.
    EXPECT_EQ(unknownType.GetMinCollateralFee(), MAX_MONEY);
    EXPECT_EQ(CGovernanceObject(uint256(), 1, 0, uint256(), ObjectData(2)).GetMinCollateralFee(), 0);
    EXPECT_EQ(CGovernanceObject(uint256(), 1, 0, uint256(), ObjectData(1)).GetMinCollateralFee(), 500000000);
}

// SwiftLock holding the named transactions locked.
class LockedTransactions : public CSwiftLockHooks
{
public:
    // A transaction outside the set counts as unlocked, so the two pooled collaterals can be told
    // apart by this answer alone.
    bool IsTransactionLocked(const uint256& txHash) const override { return locked.count(txHash) != 0; }
    std::set<uint256> locked;
};

class CollateralTest : public GovernanceTest
{
protected:
    void TearDown() override
    {
        // The hooks are set globally; left in place, they would report locks to later tests.
        SetSwiftLockHooks(nullptr);
        GovernanceTest::TearDown();
    }
};

TEST_F(CollateralTest, MinedCollateralsTable)
{
    const CScript scriptHash = GetScriptForDestination(CScriptID(CScript() << OP_TRUE));
    // Each proposal spends three coinbases from its second argument on (1 to 3, 4 to 6, up to 16
    // to 18), so no two collaterals conflict. The revision gives each object its own hash.
    const auto exact = Proposal(1, 1, 5 * PILTS_PER_COIN);
    const auto shortFee = Proposal(2, 4, 5 * PILTS_PER_COIN - 1);
    // The fee is exact here; the extra output to a script hash is what gets it refused.
    const auto withScriptHash = Proposal(3, 7, 5 * PILTS_PER_COIN, {CTxOut(PILTS_PER_COIN / 4, scriptHash)});
    const auto youngest = Proposal(4, 10, 5 * PILTS_PER_COIN);
    const auto pooled = Proposal(5, 13, 5 * PILTS_PER_COIN);
    const auto lockedInPool = Proposal(6, 16, 5 * PILTS_PER_COIN);

    // Depth follows from the order of blocks: these three end at 1 + 1 + 4 = 6 confirmations, the
    // youngest at 1 + 4 = 5.
    MineWith({{exact.second, FeeOf(exact.second, 1)},
              {shortFee.second, FeeOf(shortFee.second, 4)},
              {withScriptHash.second, FeeOf(withScriptHash.second, 7)}});
    MineWith({{youngest.second, FeeOf(youngest.second, 10)}});
    node.MineOnTip(4);
    {
        LOCK(cs_main);
        // Pooled after the last block, so both have a mined depth of 0 when the table runs.
        for (const CTransaction* ptx : {&pooled.second, &lockedInPool.second}) {
            CValidationState state;
            ASSERT_TRUE(AcceptToMemoryPool(mempool, state, *ptx, false, nullptr)) << FormatStateMessage(state);
        }
    }
    auto locks = std::make_shared<LockedTransactions>();
    locks->locked.insert(lockedInPool.second.GetHash());
    SetSwiftLockHooks(locks);

    const CGovernanceObject unknown(uint256(), 7, 1500000000, uint256S("abcd"), ObjectData(1));
    const std::string strShortOf6 = "Collateral requires at least 6 confirmations to be relayed throughout the network (it has only ";
    struct Case {
        const char* name;
        // A reference, so the object must outlive the table; a temporary placed here would dangle.
        const CGovernanceObject& object;
        bool fValid;
        std::string strError;
        bool fMissingConfirmations;
    };
    // A lock counts as 5 confirmations: 0 + 5 is still short of 6 but may wait, while a bare 0 is
    // rejected. A passing proposal leaves "valid" in the text, not an empty string.
    const std::vector<Case> cases = {
        {"5 QVX at 6 confirmations", exact.first, true, "valid", false},
        {"4.99999999 QVX", shortFee.first, false,
         "Couldn't find opReturn " + shortFee.first.ComputeHash().ToString() + " in " + shortFee.second.ToString(), false},
        {"a script-hash output", withScriptHash.first, false, "Invalid Script " + withScriptHash.second.ToString(), false},
        {"5 confirmations", youngest.first, false, strShortOf6 + "5), pre-accepted -- waiting for required confirmations", true},
        {"in the pool only", pooled.first, false, strShortOf6 + "0), rejected -- try again later", false},
        {"locked in the pool", lockedInPool.first, false,
         strShortOf6 + "5), pre-accepted -- waiting for required confirmations", true},
        {"unknown transaction", unknown, false, "Can't find collateral tx " + uint256S("abcd").ToString(), false},
    };
    for (const Case& c : cases) {
        const LocalCheck check = CheckOf(c.object);
        EXPECT_EQ(check.fValid, c.fValid) << c.name;
        EXPECT_EQ(check.strError, c.strError) << c.name;
        EXPECT_EQ(check.fMissingConfirmations, c.fMissingConfirmations) << c.name;
        EXPECT_FALSE(check.fMissingMasternode) << c.name;
    }

    // The lock's credit adds to the depth: mined once, the locked collateral has 6; the youngest
    // now has 6 of its own.
    MineWith({{lockedInPool.second, FeeOf(lockedInPool.second, 16)}});
    // The object is the same as in the table; only its collateral's depth has changed, to 1 + 5.
    EXPECT_TRUE(CheckOf(lockedInPool.first).fValid) << CheckOf(lockedInPool.first).strError;
    EXPECT_TRUE(CheckOf(youngest.first).fValid);
}

} // namespace
