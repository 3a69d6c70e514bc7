// Superblock heights and limits, trigger parsing, the winner, the coinbase check, the filling of a
// new coinbase and the expiry of triggers.
#include "governance_test_fixture.h"

#include "chain/forwarding_masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "chain/subsidy.h"
#include "governance/superblock.h"
#include "governance/superblock_seam.h"
#include "masternode/required_payments_text.h"
#include "masternode/superblock_hooks.h"
#include "textforms/base58_address.h"
#include "util/money_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using govtest::GovernanceTest;

// Superblocks switched on or off, whatever the spork table says.
class SuperblockSpork : public CForwardingMasternodeLayerHooks
{
public:
    using CForwardingMasternodeLayerHooks::CForwardingMasternodeLayerHooks;
    // Answers for the superblock spork alone; every other spork is passed on to the hooks that
    // were installed before.
    bool IsSporkActive(int nSporkID) const override
    {
        return nSporkID == SPORK_9_SUPERBLOCKS_ENABLED ? fOn.load() : next->IsSporkActive(nSporkID);
    }
    // On from the start, so a test has to clear it to see superblocks switched off.
    std::atomic<bool> fOn{true};
};

// The first superblock height on regtest. With a cycle of 10 the next is 1510, while 1505 is none;
// the tests use both offsets.
constexpr int SUPERBLOCK_HEIGHT = 1500;

// Gives each test switchable superblocks, a fixed clock, three payees and three enabled
// masternodes to vote. A test usually builds a payload with TriggerData, stores it with
// StoreTrigger, votes for it with Fund or StoreVote, and then asks CSuperblock or
// CSuperblockManager about the height.
class SuperblockTest : public GovernanceTest
{
protected:
    void SetUp() override
    {
        GovernanceTest::SetUp();
        nNow = GetNetworkAdjustedTime();
        // Holds the clock still, so objects and votes signed at nNow stay current through the
        // whole test.
        SetMockTime(nNow);
        // Kept for two uses: the spork override forwards to these hooks, and TearDown puts them
        // back.
        previousHooks = GetMasternodeLayerHooks();
        spork = std::make_shared<SuperblockSpork>(previousHooks);
        SetMasternodeLayerHooks(spork);
        // scripts[i] and addresses[i] come from the same key, so a payment to addresses[i] in a
        // trigger is met by an output to scripts[i].
        for (int i = 0; i < 3; i++) {
            CKey key;
            key.MakeNewKey(true);
            scripts.push_back(GetScriptForDestination(key.GetPubKey().GetID()));
            addresses.push_back(CFerroxAddress(key.GetPubKey().GetID()).ToString());
        }
        for (int i = 0; i < 3; i++) voters.push_back(EnabledMasternode());
    }
    void TearDown() override
    {
        // Undone before the base fixture is torn down, the reverse of the order in SetUp.
        SetMasternodeLayerHooks(previousHooks);
        GovernanceTest::TearDown();
    }

    mntest::TestMasternode EnabledMasternode()
    {
        const mntest::TestMasternode mn = ListedMasternode();
        // Held over both the lookup and the write, since the state is changed through a pointer to
        // the registry's own entry.
        LOCK(masternodeRegistry.cs);
        masternodeRegistry.FindEntry(mn.outpoint)->nState = MASTERNODE_ENABLED;
        return mn;
    }

    // Hex of the trigger's JSON. Addresses and amounts are parallel lists joined by "|": "A|B"
    // with "1|2" pays 1 to A and 2 to B. Nothing is escaped, so a quote in either list would break
    // the JSON.
    static std::string TriggerData(int nHeight, const std::string& strAddresses, const std::string& strAmounts)
    {
        return govtest::ToHex("[[\"trigger\",{\"event_block_height\":" + std::to_string(nHeight) +
                              ",\"payment_addresses\":\"" + strAddresses + "\",\"payment_amounts\":\"" + strAmounts +
                              "\",\"type\":2}]]");
    }
    // A stored trigger of the first voter; its hash.
    uint256 StoreTrigger(const std::string& strDataHex, int nRevision = 1)
    {
        // Object type 2 is a trigger. Tests that store several pass a different revision for each.
        // Whether the object was accepted is not checked here, which lets the parsing table hand
        // in payloads that do not parse.
        CGovernanceObject object = SignedObject(voters[0], 2, nNow, nRevision, strDataHex);
        governance.AddGovernanceObject(object, connman);
        return object.ComputeHash();
    }
    // Funding yes votes of the first nYes voters.
    void Fund(const uint256& hash, int nYes)
    {
        // nYes may be at most 3, the number of voters. With no other votes on the trigger, its yes
        // minus no count becomes nYes.
        for (int i = 0; i < nYes; i++) {
            ASSERT_TRUE(StoreVote(SignedVote(voters[i], hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow)));
        }
    }
    // The parse error of the trigger with the hash; empty when it parses.
    static std::string ParseError(const uint256& hash)
    {
        // Held while the constructor finds the object by its hash.
        LOCK(governance.cs);
        try {
            // Built only for what its constructor throws; the superblock itself is dropped at
            // once.
            CSuperblock superblock(hash);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // What the payments at the first superblock height may add up to. It depends on the spork, as
    // the limit is 0 while superblocks are off.
    static CAmount Limit() { return CSuperblock::GetPaymentsLimit(SUPERBLOCK_HEIGHT); }

    std::shared_ptr<const CMasternodeLayerHooks> previousHooks;
    std::shared_ptr<SuperblockSpork> spork;
    std::vector<CScript> scripts;
    std::vector<std::string> addresses;
    std::vector<mntest::TestMasternode> voters;
    int64_t nNow = 0;
};

TEST_F(SuperblockTest, HeightsAndLimitsOnMain)
{
    mntest::ScopedNetwork main(CBaseChainParams::MAIN);
    const Consensus::Params& params = Params().GetConsensus();
    for (int nHeight : {3250000, 3300000}) {
        EXPECT_TRUE(CSuperblock::IsSuperblockHeight(nHeight)) << nHeight;
        // The limit is the superblock share of the subsidy at the height before, times 50000,
        // which is also the distance between the two heights tested.
        const CAmount nExpected = GetBlockSubsidy(0, nHeight - 1, params, true) * 50000;
        // Without this, a share of zero would let the comparison below pass while proving nothing.
        EXPECT_GT(nExpected, 0);
        EXPECT_EQ(CSuperblock::GetPaymentsLimit(nHeight), nExpected) << nHeight;
    }
    // Half way through a cycle, a multiple of 50000 that lies before the first superblock, and one
    // block past a superblock.
    for (int nHeight : {3275000, 3200000, 3250001}) {
        EXPECT_FALSE(CSuperblock::IsSuperblockHeight(nHeight)) << nHeight;
        EXPECT_EQ(CSuperblock::GetPaymentsLimit(nHeight), 0) << nHeight;
        EXPECT_FALSE(CSuperblockManager::IsSuperblockTriggered(nHeight));
        EXPECT_EQ(CSuperblockManager::GetRequiredPaymentsString(nHeight), "error");
    }
    // 3250000 had a positive limit above, so only the switch can have brought it to 0.
    spork->fOn = false;
    EXPECT_EQ(CSuperblock::GetPaymentsLimit(3250000), 0) << "no share while superblocks are off";
}

TEST_F(SuperblockTest, ScheduleParsingTable)
{
    const std::string a = addresses[0];
    const std::string b = addresses[1];
    struct Case {
        const char* name;
        std::string strDataHex;
        // Empty when the schedule parses, "?" when it must fail with a text that is not pinned.
        std::string strError;
    };
    // Empty pieces are dropped before the lists are compared, so "a||b|" holds two addresses and
    // matches "1|2". A lone "|" leaves both lists empty: their lengths agree, and the error is the
    // lack of payments rather than a mismatch.
    const std::vector<Case> cases = {
        {"doubled and trailing delimiters", TriggerData(1500, a + "||" + b + "|", "1|2"), ""},
        {"only a delimiter", TriggerData(1500, "|", "|"), "CSuperblock::ParsePaymentSchedule -- Error no payments"},
        {"three addresses, two amounts", TriggerData(1500, a + "|" + b + "|" + a, "1|2"),
         "CSuperblock::ParsePaymentSchedule -- Mismatched payments and amounts"},
        {"a bad address", TriggerData(1500, a + "|x" + b, "1|2"),
         "CSuperblock::ParsePaymentSchedule -- Invalid Zorvane Address : x" + b},
        {"a bad amount", TriggerData(1500, a, "1e5"), "ParsePaymentAmount: Amount string contains invalid character"},
        {"no height", govtest::ToHex("[[\"trigger\",{\"payment_addresses\":\"" + a + "\",\"payment_amounts\":\"1\",\"type\":2}]]"),
         "?"},
    };
    int nRevision = 1;
    for (const Case& c : cases) {
        const uint256 hash = StoreTrigger(c.strDataHex, nRevision++);
        const std::string strError = ParseError(hash);
        if (c.strError == "?") {
            EXPECT_FALSE(strError.empty()) << c.name;
        } else {
            EXPECT_EQ(strError, c.strError) << c.name;
        }
        // Only a trigger whose schedule parses may be in the trigger map. The lock ends with each
        // pass, so the next StoreTrigger runs without it.
        LOCK(governance.cs);
        EXPECT_EQ(governanceTriggers.mapTrigger.count(hash), c.strError.empty() ? 1u : 0u) << c.name;
    }

    EXPECT_EQ(ParseError(GetRandHash()), "CSuperblock: Failed to find Governance Object");
    // Type 3 is a watchdog. It is stored and can be found by its hash, so the error is about its
    // type and not about a missing object.
    CGovernanceObject watchdog = SignedObject(voters[0], 3, nNow);
    governance.AddGovernanceObject(watchdog, connman);
    EXPECT_EQ(ParseError(watchdog.ComputeHash()), "CSuperblock: Governance Object not a trigger");

    EXPECT_EQ(SplitNonEmpty("a||b|", "|"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(SplitNonEmpty("|", "|").empty());
    // Spaces are kept, as only empty pieces are dropped; nothing trims an address or an amount on
    // the way.
    EXPECT_EQ(SplitNonEmpty(" a |b", "|"), (std::vector<std::string>{" a ", "b"}));
}

TEST(PaymentAmountTest, Table)
{
    struct Case {
        std::string strAmount;
        CAmount nAmount; // -1: fails
        std::string strError;
    };
    // One coin is 100000000 pilts, so "12.5" gives 1250000000. The upper bound is inclusive:
    // 200000000 coins parse and one pilt more does not. "5." and "01" pass the checks on
    // characters and points and fail only in ParseFixedPoint. Both overlong rows have 21
    // characters and are refused for their length, whatever their value.
    const std::vector<Case> cases = {
        {"12.5", 1250000000, ""},
        {"0", 0, ""},
        {"200000000", 200000000LL * PILTS_PER_COIN, ""},
        {"", -1, "ParsePaymentAmount: Amount is empty"},
        {".5", -1, "ParsePaymentAmount: Invalid amount string, leading decimal point not allowed"},
        {"1.2.3", -1, "ParsePaymentAmount: Invalid amount string, too many decimal points"},
        {"1e5", -1, "ParsePaymentAmount: Amount string contains invalid character"},
        {" 1", -1, "ParsePaymentAmount: Amount string contains invalid character"},
        {"5.", -1, "ParsePaymentAmount: ParseFixedPoint failed for string: 5."},
        {"01", -1, "ParsePaymentAmount: ParseFixedPoint failed for string: 01"},
        {"1.1234567890123456789", -1, "ParsePaymentAmount: Amount string too long"},
        {"123456789012345678901", -1, "ParsePaymentAmount: Amount string too long"},
        {"200000000.00000001", -1, "ParsePaymentAmount: Invalid amount string, value outside of valid money range"},
    };
    for (const Case& c : cases) {
        if (c.nAmount >= 0) {
            EXPECT_EQ(ParsePaymentAmount(c.strAmount), c.nAmount) << c.strAmount;
            continue;
        }
        try {
            ParsePaymentAmount(c.strAmount);
            // Reached only when nothing was thrown; without it, a bad amount that parses would go
            // unnoticed.
            ADD_FAILURE() << c.strAmount << " parsed";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.strError) << c.strAmount;
        }
    }
}

TEST_F(SuperblockTest, WinnerTable)
{
    const std::string strData = addresses[0];
    // Two triggers compete for the same height, while the third stands at the next superblock.
    const uint256 first = StoreTrigger(TriggerData(SUPERBLOCK_HEIGHT, strData, "0.01"), 1);
    const uint256 second = StoreTrigger(TriggerData(SUPERBLOCK_HEIGHT, strData, "0.02"), 2);
    const uint256 other = StoreTrigger(TriggerData(SUPERBLOCK_HEIGHT + 10, strData, "0.03"), 3);
    // The hashes differ from run to run because the keys are new, so the two are sorted here to
    // make the tie rule testable.
    const uint256 lower = first < second ? first : second;
    const uint256 higher = first < second ? second : first;
    // Returns the winning trigger's hash, or a null hash when no trigger wins at the height.
    auto Winner = [](int nHeight) {
        LOCK(governance.cs);
        CSuperblock_sptr psuperblock;
        if (!CSuperblockManager::FindBestSuperblock(psuperblock, nHeight)) return uint256();
        return psuperblock->GetGovernanceObjectHash();
    };
    auto Vote = [&](int nVoter, const uint256& hash, int32_t nOutcome) {
        EXPECT_TRUE(StoreVote(SignedVote(voters[nVoter], hash, VOTE_SIGNAL_FUNDING, nOutcome, nNow)));
    };

    EXPECT_TRUE(Winner(SUPERBLOCK_HEIGHT).IsNull()) << "count 0 never wins";
    Vote(0, higher, VOTE_OUTCOME_YES);
    Vote(1, higher, VOTE_OUTCOME_NO);
    EXPECT_TRUE(Winner(SUPERBLOCK_HEIGHT).IsNull()) << "yes minus no is 0";
    Vote(0, lower, VOTE_OUTCOME_YES);
    EXPECT_EQ(Winner(SUPERBLOCK_HEIGHT), lower);
    // Voter 1's yes replaces its earlier no, taking this trigger from 0 to 2 against 1. Were both
    // votes counted, it would stand at 1, and the tie would go to the lower hash.
    Vote(1, higher, VOTE_OUTCOME_YES);
    EXPECT_EQ(Winner(SUPERBLOCK_HEIGHT), higher) << "strictly higher";
    // Now both have 2, so the hash order decides.
    Vote(1, lower, VOTE_OUTCOME_YES);
    EXPECT_EQ(Winner(SUPERBLOCK_HEIGHT), lower) << "a tie goes to the lower stored bytes";
    // Three votes beat either rival's two, yet they count only at the height this trigger names.
    Vote(0, other, VOTE_OUTCOME_YES);
    Vote(1, other, VOTE_OUTCOME_YES);
    Vote(2, other, VOTE_OUTCOME_YES);
    EXPECT_EQ(Winner(SUPERBLOCK_HEIGHT), lower) << "another height";
    EXPECT_EQ(Winner(SUPERBLOCK_HEIGHT + 10), other);
    EXPECT_TRUE(Winner(SUPERBLOCK_HEIGHT + 5).IsNull()) << "no superblock height";
}

TEST_F(SuperblockTest, CoinbaseCheckTable)
{
    // The amounts below are fractions of the limit, so a limit of 0 would make the table
    // meaningless.
    ASSERT_GT(Limit(), 0);
    // The pair pays 3/8 of the limit, which leaves the limit out of play in the rows about order,
    // amounts and total value.
    const CAmount nA = Limit() / 4;
    const CAmount nB = Limit() / 8;
    const std::string strA = FormatAmount(nA);
    const std::string strB = FormatAmount(nB);
    const uint256 pair = StoreTrigger(TriggerData(SUPERBLOCK_HEIGHT, addresses[0] + "|" + addresses[1], strA + "|" + strB), 1);
    const uint256 doubled = StoreTrigger(TriggerData(SUPERBLOCK_HEIGHT, addresses[0] + "|" + addresses[0], strA + "|" + strA), 2);
    // A single payment one pilt above what the height allows.
    const uint256 tooMuch = StoreTrigger(TriggerData(SUPERBLOCK_HEIGHT, addresses[2], FormatAmount(Limit() + 1)), 3);
    const CAmount nReward = 3 * PILTS_PER_COIN;
    const CScript miner = scripts[2];
    auto Coinbase = [](const std::vector<CTxOut>& outputs) {
        CMutableTransaction tx;
        tx.vout = outputs;
        return CTransaction(tx);
    };
    const CTxOut outA(nA, scripts[0]);
    const CTxOut outB(nB, scripts[1]);
    struct Case {
        const char* name;
        uint256 trigger;
        int nHeight;
        std::vector<CTxOut> outputs;
        bool fValid;
    };
    // The payments must appear in the trigger's order, though other outputs may stand before,
    // between and after them. All outputs together may reach nReward plus the trigger's payments,
    // here nReward + nA + nB; one pilt more is refused. The last row stays below the reward plus
    // its payment, so it is the limit that refuses it.
    const std::vector<Case> cases = {
        {"in order", pair, SUPERBLOCK_HEIGHT, {CTxOut(nReward, miner), outA, outB}, true},
        {"extras around", pair, SUPERBLOCK_HEIGHT, {CTxOut(1, miner), outA, CTxOut(2, miner), outB, CTxOut(3, miner)}, true},
        {"reversed", pair, SUPERBLOCK_HEIGHT, {outB, outA, CTxOut(nReward, miner)}, false},
        {"one missing", pair, SUPERBLOCK_HEIGHT, {CTxOut(nReward, miner), outA}, false},
        {"wrong amount", pair, SUPERBLOCK_HEIGHT, {outA, CTxOut(nB + 1, scripts[1])}, false},
        {"value exact", pair, SUPERBLOCK_HEIGHT, {CTxOut(nReward, miner), outA, outB}, true},
        {"one pilt over", pair, SUPERBLOCK_HEIGHT, {CTxOut(nReward + 1, miner), outA, outB}, false},
        {"too few outputs", pair, SUPERBLOCK_HEIGHT, {outA}, false},
        {"off height", pair, SUPERBLOCK_HEIGHT + 5, {CTxOut(nReward, miner), outA, outB}, false},
        {"a doubled payment met once", doubled, SUPERBLOCK_HEIGHT, {CTxOut(nReward, miner), outA}, true},
        {"above the limit", tooMuch, SUPERBLOCK_HEIGHT, {CTxOut(Limit() + 1, scripts[2])}, false},
    };
    // Taken once for the whole loop, because each superblock is built by looking up its governance
    // object.
    LOCK(governance.cs);
    for (const Case& c : cases) {
        // Built straight from the hash, so none of these triggers needs votes; choosing the winner
        // is a separate matter.
        const CSuperblock superblock(c.trigger);
        EXPECT_EQ(superblock.IsValid(Coinbase(c.outputs), c.nHeight, nReward), c.fValid) << c.name;
    }
}

TEST_F(SuperblockTest, FundedTriggerFillsAndChecksCoinbase)
{
    const CAmount nAmount = Limit() / 10;
    const std::string strAmount = FormatAmount(nAmount);
    CMutableTransaction txNew;
    txNew.vout.emplace_back(PILTS_PER_COIN, scripts[2]);
    // Starts with an unrelated output to show what CreateSuperblock does to the list: it stays
    // when there is no trigger and is replaced when there is one.
    std::vector<CTxOut> voutSuperblock = {CTxOut(7, scripts[2])};

    // No trigger: nothing changes.
    EXPECT_FALSE(CSuperblockManager::IsSuperblockTriggered(SUPERBLOCK_HEIGHT));
    CSuperblockManager::CreateSuperblock(txNew, SUPERBLOCK_HEIGHT, voutSuperblock);
    EXPECT_EQ(txNew.vout.size(), 1u);
    EXPECT_EQ(voutSuperblock.size(), 1u) << "left as it was";
    EXPECT_EQ(CSuperblockManager::GetRequiredPaymentsString(SUPERBLOCK_HEIGHT), "error");
    // Without a triggered superblock the check fails, even for a coinbase that pays nothing beyond
    // the reward.
    EXPECT_FALSE(CSuperblockManager::IsValid(CTransaction(txNew), SUPERBLOCK_HEIGHT, PILTS_PER_COIN));

    const uint256 one = StoreTrigger(TriggerData(SUPERBLOCK_HEIGHT, addresses[1], strAmount), 1);
    // A single yes vote is enough on regtest to make the trigger win.
    Fund(one, 1);
    EXPECT_TRUE(CSuperblockManager::IsSuperblockTriggered(SUPERBLOCK_HEIGHT));
    EXPECT_EQ(CSuperblockManager::GetRequiredPaymentsString(SUPERBLOCK_HEIGHT), addresses[1]);
    // The coinbase still holds only the miner's output, so the payment that is now due is missing.
    EXPECT_FALSE(CSuperblockManager::IsValid(CTransaction(txNew), SUPERBLOCK_HEIGHT, PILTS_PER_COIN));
    // The payment is added after the miner's output, which keeps its place. The filled coinbase
    // then passes the same check with the reward unchanged.
    CSuperblockManager::CreateSuperblock(txNew, SUPERBLOCK_HEIGHT, voutSuperblock);
    ASSERT_EQ(txNew.vout.size(), 2u);
    EXPECT_EQ(txNew.vout[1], CTxOut(nAmount, scripts[1]));
    EXPECT_EQ(voutSuperblock, std::vector<CTxOut>{CTxOut(nAmount, scripts[1])});
    EXPECT_TRUE(CSuperblockManager::IsValid(CTransaction(txNew), SUPERBLOCK_HEIGHT, PILTS_PER_COIN));

    const uint256 three = StoreTrigger(
        TriggerData(SUPERBLOCK_HEIGHT + 10, addresses[0] + "|" + addresses[1] + "|" + addresses[2],
                    strAmount + "|" + strAmount + "|" + strAmount),
        2);
    // Two votes at another height; the payees are listed in schedule order, separated by a comma
    // and a space.
    Fund(three, 2);
    EXPECT_EQ(CSuperblockManager::GetRequiredPaymentsString(SUPERBLOCK_HEIGHT + 10),
              addresses[0] + ", " + addresses[1] + ", " + addresses[2]);
}

TEST_F(SuperblockTest, ThePaymentRulesReachTheTriggersOnceInstalled)
{
    const CAmount nAmount = Limit() / 10;
    Fund(StoreTrigger(TriggerData(SUPERBLOCK_HEIGHT, addresses[1], FormatAmount(nAmount)), 1), 1);
    // The coinbase is put together by hand, miner first and then the payment, so the check through
    // the hooks does not depend on CreateSuperblock.
    CMutableTransaction txNew;
    txNew.vout.emplace_back(PILTS_PER_COIN, scripts[2]);
    txNew.vout.emplace_back(nAmount, scripts[1]);

    // Without governance's answers the payee texts know of no superblock.
    EXPECT_FALSE(GetSuperblockHooks()->IsSuperblockTriggered(SUPERBLOCK_HEIGHT));
    EXPECT_EQ(GetRequiredPaymentsString(SUPERBLOCK_HEIGHT), "Unknown");

    // From here the same questions reach the trigger manager, and the payee text changes from
    // "Unknown" to the funded address.
    InstallGovernanceSuperblocks();
    EXPECT_TRUE(GetSuperblockHooks()->IsSuperblockTriggered(SUPERBLOCK_HEIGHT));
    EXPECT_EQ(GetRequiredPaymentsString(SUPERBLOCK_HEIGHT), addresses[1]);
    EXPECT_TRUE(GetSuperblockHooks()->IsValid(CTransaction(txNew), SUPERBLOCK_HEIGHT, PILTS_PER_COIN));
    std::vector<CTxOut> voutSuperblock;
    CMutableTransaction txFilled;
    txFilled.vout.emplace_back(PILTS_PER_COIN, scripts[2]);
    GetSuperblockHooks()->CreateSuperblock(txFilled, SUPERBLOCK_HEIGHT, voutSuperblock);
    EXPECT_EQ(voutSuperblock, std::vector<CTxOut>{CTxOut(nAmount, scripts[1])});
    // The hooks are shared by the whole process, so governance's answers are taken out again
    // before another test runs.
    SetSuperblockHooks(nullptr);
}

TEST_F(SuperblockTest, TriggersExpireAfterTheirHeight)
{
    const uint256 trigger = StoreTrigger(TriggerData(SUPERBLOCK_HEIGHT, addresses[0], "0.01"));
    // Taken only after the trigger is stored, cs_main first, and held to the end because the test
    // reads and writes governance's members directly.
    LOCK2(cs_main, governance.cs);
    ASSERT_EQ(governanceTriggers.mapTrigger.count(trigger), 1u);
    EXPECT_EQ(governanceTriggers.mapTrigger[trigger]->GetStatus(), SUPERBLOCK_VALID);
    // The height is set by hand instead of connecting blocks. A trigger outlives its own height by
    // 576 blocks: at 2076 it is kept, at 2077 it goes.
    governance.nCachedBlockHeight = SUPERBLOCK_HEIGHT + 576;
    governanceTriggers.CleanAndRemove();
    EXPECT_EQ(governanceTriggers.mapTrigger.count(trigger), 1u);
    EXPECT_FALSE(governance.FindObject(trigger)->IsSetExpired());

    // Moves the clock off the creation time, so the deletion time checked below can only come from
    // this clean-up.
    SetMockTime(nNow + 10);
    governance.nCachedBlockHeight = SUPERBLOCK_HEIGHT + 577;
    governanceTriggers.CleanAndRemove();
    EXPECT_EQ(governanceTriggers.mapTrigger.count(trigger), 0u);
    // Only the entry in the trigger map is gone. The governance object can still be found, marked
    // as expired and stamped with the time of the clean-up.
    const CGovernanceObject* pObject = governance.FindObject(trigger);
    ASSERT_NE(pObject, nullptr);
    EXPECT_TRUE(pObject->IsSetExpired());
    EXPECT_EQ(pObject->GetDeletionTime(), nNow + 10);
}

} // namespace
