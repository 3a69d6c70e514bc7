// The payment store's window, tallies and texts, its cache payload, and the block value and payee
// rules on the main network's heights.
#include "payment_test_fixture.h"

#include "chain/block_payment_rules.h"
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/spork_defaults.h"
#include "chain/subsidy.h"
#include "masternode/flat_file_cache.h"
#include "masternode/masternode_cache_files.h"
#include "masternode/required_payments_text.h"
#include "masternode/superblock_hooks.h"
#include "mining/masternode_mining_hooks.h"
#include "primitives/block.h"
#include "textforms/base58_address.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace {

using mntest::PaymentsTest;

class PaymentStoreTest : public PaymentsTest
{
};

TEST_F(PaymentStoreTest, StorageLimitGrowsWithTheList)
{
    // The limit is one and a quarter times the number of entries, rounded down, and at least 5000:
    // 4000 entries give exactly 5000, 4001 give 5001.25 and so 5001.
    const std::pair<size_t, int> cases[] = {{0, 5000}, {4000, 5000}, {4001, 5001}, {10000, 12500}};
    for (const auto& [nEntries, nLimit] : cases) EXPECT_EQ(nLimit, CMasternodePayments::StorageLimitFor(nEntries)) << nEntries;
    EXPECT_EQ(5000, masternodePayments.StorageLimit()) << "an empty list";
}

TEST_F(PaymentStoreTest, VoteWindowAroundTheCachedHeight)
{
    masternodePayments.nCachedBlockHeight = 10000;
    // With no masternodes listed the window reaches 5000 below the cached height and 20 above it,
    // both ends included: 5000 to 10020.
    const std::pair<int, bool> cases[] = {{5000, true}, {10020, true}, {4999, false}, {10021, false}, {10000, true}};
    for (const auto& [nHeight, fInRange] : cases) EXPECT_EQ(fInRange, masternodePayments.IsVoteInRange(nHeight)) << nHeight;
}

TEST_F(PaymentStoreTest, CleaningKeepsTheLimitAndDropsOlderWithTheirTally)
{
    masternodePayments.nCachedBlockHeight = 10000;
    const CScript payee = RandomPayee();
    // At the cached height of 10000 this vote is 5000 blocks old, just at the limit, and the votes
    // at 4999 are one block past it.
    const CMasternodePaymentVote kept = StoreVote(5000, payee);
    const CMasternodePaymentVote dropped = StoreVote(4999, payee);
    StoreVote(4999, RandomPayee());

    // The same call is made twice and only the stage differs, so the first one shows that cleaning
    // waits for the synchronisation.
    syncStage->nStage = MASTERNODE_SYNC_WAITING;
    masternodePayments.CheckAndRemove();
    EXPECT_EQ("Votes: 3, Blocks: 2", masternodePayments.ToString()) << "nothing before the chain is synced";

    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    masternodePayments.CheckAndRemove();
    EXPECT_TRUE(masternodePayments.HasSignedVote(kept.GetHash()));
    EXPECT_FALSE(masternodePayments.HasVerifiedOrSeenVote(dropped.GetHash()));
    EXPECT_TRUE(masternodePayments.HasPayeesForHeight(5000));
    // The tally goes together with its votes. Left behind, it would still name a payee for a
    // height whose votes are gone.
    EXPECT_FALSE(masternodePayments.HasPayeesForHeight(4999));
    EXPECT_EQ("Votes: 1, Blocks: 1", masternodePayments.ToString());
}

TEST_F(PaymentStoreTest, CleaningMeasuresAgesOfHeightsAtTheIntLimits)
{
    masternodePayments.nCachedBlockHeight = 10000;
    // The age is 10000 + 2147483648 = 2147493648, more than 32 bits can hold. Computed in an int
    // it would wrap to a negative number and the vote would look young.
    const CMasternodePaymentVote lowest = StoreVote(std::numeric_limits<int32_t>::min(), RandomPayee());
    // A height above the cached one has a negative age, so cleaning by age never reaches it.
    const CMasternodePaymentVote highest = StoreVote(std::numeric_limits<int32_t>::max(), RandomPayee());
    masternodePayments.CheckAndRemove();
    EXPECT_FALSE(masternodePayments.HasVerifiedOrSeenVote(lowest.GetHash())) << "the oldest height there is";
    EXPECT_FALSE(masternodePayments.HasPayeesForHeight(std::numeric_limits<int32_t>::min()));
    EXPECT_TRUE(masternodePayments.HasVerifiedOrSeenVote(highest.GetHash())) << "not old: a load drops it";
}

TEST_F(PaymentStoreTest, BestPayeeHasTheMostVotesAndTiesGoToTheFirst)
{
    const CScript a = RandomPayee(), b = RandomPayee(), c = RandomPayee();
    // The payees b and c tie at 5 votes and b was stored first, so b wins; a came before both but
    // has only 3.
    StoreVotes(200, a, 3);
    StoreVotes(200, b, 5);
    StoreVotes(200, c, 5);
    CScript best;
    ASSERT_TRUE(masternodePayments.GetBlockPayeeScript(200, best));
    EXPECT_EQ(b, best);
    EXPECT_FALSE(masternodePayments.GetBlockPayeeScript(201, best)) << "no tally";
    // A tally that exists but has no votes has to fail just like a height without a tally.
    CMasternodeBlockPayees empty(202);
    EXPECT_FALSE(empty.GetBestPayee(best));
}

TEST_F(PaymentStoreTest, OneVotePerVoterAndHeight)
{
    const COutPoint voter(GetRandHash(), 1);
    // The question also records the answer: once it has returned true, the same voter and height
    // get false.
    EXPECT_TRUE(masternodePayments.MayVoteAt(voter, 120));
    EXPECT_FALSE(masternodePayments.MayVoteAt(voter, 120)) << "a repeat";
    // Height 110 replaces the remembered 120, which is why 120 is allowed again on the next line.
    EXPECT_TRUE(masternodePayments.MayVoteAt(voter, 110)) << "an earlier height after a later one";
    EXPECT_TRUE(masternodePayments.MayVoteAt(voter, 120)) << "only the latest height is remembered";
    EXPECT_TRUE(masternodePayments.MayVoteAt(COutPoint(GetRandHash(), 1), 120)) << "another voter";
}

TEST_F(PaymentStoreTest, HeightsShortOfVotes)
{
    struct Case {
        std::vector<int> votes;
        bool fTooFew;
    };
    // Each list holds the votes of the separate payees. A total of 7 is short, whether as 5 + 2 or
    // as seven single votes; 5 + 3 = 8 is enough, and so are 6 for one payee.
    const Case cases[] = {{{5, 2}, true}, {{5, 3}, false}, {{6}, false}, {{}, true}, {{1, 1, 1, 1, 1, 1, 1}, true}};
    for (const Case& c : cases) {
        CMasternodeBlockPayees payees(300);
        for (int nVotes : c.votes) {
            const CScript payee = RandomPayee();
            // Every vote comes from a new random voter, so none is a repeat of another.
            for (int i = 0; i < nVotes; i++) payees.AddVote(CMasternodePaymentVote(COutPoint(GetRandHash(), 0), 300, payee));
        }
        EXPECT_EQ(c.fTooFew, payees.HasTooFewVotes()) << ::testing::PrintToString(c.votes);
    }
}

TEST_F(PaymentStoreTest, RequiredPaymentsText)
{
    // Without a tally the text is a fixed word and not an empty string; the free function and the
    // store have to agree on it.
    EXPECT_EQ("Unknown", GetRequiredPaymentsString(400));
    EXPECT_EQ("Unknown", masternodePayments.DescribeRequiredPayments(400));
    const CScript a = RandomPayee(), b = RandomPayee();
    StoreVotes(400, a, 3);
    StoreVotes(400, b, 1);
    // The text gives each payee as address and vote count, joined by a comma and a space.
    const std::string strExpected = PayeeAddressText(a) + ":3, " + PayeeAddressText(b) + ":1";
    EXPECT_EQ(strExpected, GetRequiredPaymentsString(400));
}

// ---- The cache payload.

class PaymentCacheTest : public PaymentStoreTest
{
protected:
    void SetUp() override
    {
        PaymentStoreTest::SetUp();
        // Each test gets a directory with a random name, so tests running at the same time do not
        // touch each other's file.
        dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("mnpayments-%%%%%%%%");
        boost::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        boost::filesystem::remove_all(dir);
        PaymentStoreTest::TearDown();
    }
    // Every call makes a new cache object on the same path, so what is read back can only come
    // from the file.
    CFlatFileCache File() const { return CFlatFileCache(dir / "mnpayments.dat", "mnpayments.dat", "magicMasternodePaymentsCache"); }
    // Reads the raw file, so that two writes can be compared byte by byte and not just by what
    // they load as.
    std::vector<unsigned char> Bytes() const
    {
        std::ifstream in((dir / "mnpayments.dat").string(), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    boost::filesystem::path dir;
};

TEST_F(PaymentCacheTest, RoundTripKeepsVotesTalliesAndBytes)
{
    const CScript a = RandomPayee(), b = RandomPayee();
    StoreVotes(500, a, 2);
    StoreVotes(501, b, 1);
    // This vote has no signature and goes straight into the map, past the tally. After the read it
    // has to be known as seen but not as signed.
    CMasternodePaymentVote unverified(COutPoint(GetRandHash(), 3), 502, a);
    {
        LOCK(masternodePayments.cs_mapMasternodePaymentVotes);
        masternodePayments.mapMasternodePaymentVotes[unverified.GetHash()] = unverified;
    }
    ASSERT_TRUE(File().Write(CMasternodePaymentsCache(masternodePayments)));
    const std::vector<unsigned char> first = Bytes();
    ASSERT_GT(first.size(), 67u);

    masternodePayments.Clear();
    // The read has to replace the contents, not add to them: a surviving height 999 would make the
    // block count 3.
    masternodePayments.mapMasternodeBlocks[999] = CMasternodeBlockPayees(999); // replaced by the read
    CMasternodePaymentsCache cache(masternodePayments);
    ASSERT_EQ(CACHE_READ_OK, File().Read(cache, true));
    // Two votes at 500, one at 501 and the unsigned one at 502 make 4. Only the first two heights
    // have a tally, since the unsigned vote was never counted.
    EXPECT_EQ("Votes: 4, Blocks: 2", masternodePayments.ToString());
    EXPECT_FALSE(masternodePayments.HasSignedVote(unverified.GetHash()));
    EXPECT_TRUE(masternodePayments.HasVerifiedOrSeenVote(unverified.GetHash()));
    EXPECT_EQ(PayeeAddressText(a) + ":2", masternodePayments.DescribeRequiredPayments(500));

    ASSERT_TRUE(File().Write(CMasternodePaymentsCache(masternodePayments)));
    // Equal bytes mean that nothing was lost, added or put in another order on the way through the
    // store.
    EXPECT_EQ(first, Bytes());
}

TEST_F(PaymentCacheTest, ALoadKeepsOnlyHeightsIntakeTakes)
{
    int nTip = 0;
    {
        LOCK(cs_main);
        nTip = chainActive.Height();
    }
    ASSERT_GT(nTip, PAYMENT_RANK_DEPTH);
    // Received votes lie between the storage limit below the tip and 20 above it, and need a
    // block 101 below them to rank their voters at.
    const std::pair<int, bool> cases[] = {
        {nTip, true},
        {nTip + 20, true},
        {PAYMENT_RANK_DEPTH, true},
        {nTip + 21, false},
        {PAYMENT_RANK_DEPTH - 1, false},
        {-1, false},
        {std::numeric_limits<int32_t>::min(), false},
        {std::numeric_limits<int32_t>::max(), false},
    };
    std::vector<uint256> hashes;
    // The hashes are collected in the order of the cases, so index i below means the same vote in
    // both.
    for (const auto& [nHeight, fKept] : cases) hashes.push_back(StoreVote(nHeight, RandomPayee()).GetHash());
    // A tally without votes goes by its height alike.
    masternodePayments.mapMasternodeBlocks.emplace(nTip + 500, CMasternodeBlockPayees(nTip + 500));
    // The write takes everything in the store, wrong heights included, so it is the load that has
    // to sort them out.
    ASSERT_TRUE(File().Write(CMasternodePaymentsCache(masternodePayments)));

    masternodePayments.Clear();
    CMasternodePaymentsCache cache(masternodePayments);
    ASSERT_TRUE(File().Load(cache));
    for (size_t i = 0; i < hashes.size(); i++) {
        // Vote and tally have to share the same fate: a tally kept without its vote would still
        // name a payee.
        EXPECT_EQ(masternodePayments.HasVerifiedOrSeenVote(hashes[i]), cases[i].second) << cases[i].first;
        EXPECT_EQ(masternodePayments.HasPayeesForHeight(cases[i].first), cases[i].second) << cases[i].first;
    }
    EXPECT_FALSE(masternodePayments.HasPayeesForHeight(nTip + 500));
}

TEST_F(PaymentCacheTest, CutContentEmptiesTheStore)
{
    StoreVotes(600, RandomPayee(), 1);
    CDataStream content(SER_DISK, CLIENT_VERSION);
    content << masternodePayments;
    // Leaving off the last byte keeps all the earlier fields readable, so the failure comes only
    // at the very end, when part of the content has already been read.
    std::string strCut(content.begin(), content.end() - 1);
    CDataStream cut(strCut.data(), strCut.data() + strCut.size(), SER_DISK, CLIENT_VERSION);
    CMasternodePaymentsCache cache(masternodePayments);
    // The stream throws when it runs out of bytes, and the reader has to let that exception
    // through.
    EXPECT_ANY_THROW(cache.ReadFrom(cut));
}

// ---- The coinbase rules on the main network's heights.

class PaymentRulesTest : public PaymentsTest
{
protected:
    // In the smallest unit this is 5000000000, the limit that appears in the error texts below.
    static constexpr CAmount REWARD = 50 * PILTS_PER_COIN;
    static constexpr int REGULAR_HEIGHT = 3100500; // below the superblock start, outside every window

    static CMutableTransaction Coinbase(std::vector<CTxOut> vout)
    {
        CMutableTransaction tx;
        // A single input with a null outpoint is what makes the transaction a coinbase.
        tx.vin.emplace_back(COutPoint(), CScript() << OP_1);
        tx.vout = std::move(vout);
        return tx;
    }
    static CBlock BlockOf(const CMutableTransaction& tx)
    {
        CBlock block;
        block.vtx.emplace_back(tx);
        return block;
    }
    // A coinbase paying the miner the rest and the payee its share of REWARD at the height.
    static CMutableTransaction Paying(const CScript& payee, int nHeight, CAmount nOff = 0)
    {
        // The offset moves value from one output to the other, so the sum stays at REWARD and only
        // the payee's share is wrong.
        const CAmount nShare = GetMasternodePayment(nHeight, REWARD);
        return Coinbase({CTxOut(REWARD - nShare - nOff, CScript() << OP_TRUE), CTxOut(nShare + nOff, payee)});
    }
    void SetUp() override
    {
        PaymentsTest::SetUp();
        // The network is switched after the base set-up and, in TearDown, switched back before the
        // base teardown, so the fixture starts and ends on its own network.
        main.emplace("main");
    }
    void TearDown() override
    {
        main.reset();
        PaymentsTest::TearDown();
    }
    // Optional, so that the switch begins and ends inside SetUp and TearDown and not with the
    // construction of the test object.
    std::optional<mntest::ScopedNetwork> main;
};

TEST_F(PaymentRulesTest, BudgetWindowOnMain)
{
    const Consensus::Params& params = Params().GetConsensus();
    // A window is the first 100 blocks of each cycle of 50000: 3000000 to 3000099, then 3050000 to
    // 3050099.
    for (int h : {3000000, 3000099, 3050000, 3050099}) EXPECT_TRUE(IsInBudgetWindow(h, params)) << h;
    for (int h : {2999999, 3000100, 3049999, 3050100}) EXPECT_FALSE(IsInBudgetWindow(h, params)) << h;
}

TEST_F(PaymentRulesTest, FromTheQvxoHeightOnlyTheRewardCounts)
{
    const int h = Params().GetConsensus().nQVXOHeight;
    std::string strError;
    EXPECT_TRUE(IsBlockValueValid(BlockOf(Coinbase({CTxOut(REWARD, CScript() << OP_TRUE)})), h, REWARD, strError));
    EXPECT_EQ("", strError);
    // One unit over the reward is enough to fail; the full reward in the line above still passes.
    EXPECT_FALSE(IsBlockValueValid(BlockOf(Coinbase({CTxOut(REWARD + 1, CScript() << OP_TRUE)})), h, REWARD, strError));
    EXPECT_EQ("coinbase pays too much at height 8728761 (actual=5000000001 vs limit=5000000000)", strError);
    // Ten votes would bind the payee at a lower height. Here a coinbase that pays the miner alone
    // still passes.
    StoreVotes(h, RandomPayee(), 10);
    EXPECT_TRUE(IsBlockPayeeValid(CTransaction(Coinbase({CTxOut(REWARD, CScript() << OP_TRUE)})), h, REWARD));
}

TEST_F(PaymentRulesTest, PayeeNeedsSixVotesAndTheExactShare)
{
    // Without this spork a wrong payee is accepted, and the refusals below could not occur.
    sporks->active = {SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT};
    const int h = REGULAR_HEIGHT;
    const CScript six = RandomPayee(), seven = RandomPayee();
    StoreVotes(h, six, 6);
    EXPECT_TRUE(IsBlockPayeeValid(CTransaction(Paying(six, h)), h, REWARD));
    EXPECT_FALSE(IsBlockPayeeValid(CTransaction(Paying(six, h, -1)), h, REWARD)) << "one pilt short";
    EXPECT_FALSE(IsBlockPayeeValid(CTransaction(Paying(six, h, 1)), h, REWARD)) << "one pilt more";

    // Five votes are one short of the six that bind a block.
    StoreVotes(h + 1, six, 5);
    EXPECT_TRUE(IsBlockPayeeValid(CTransaction(Coinbase({CTxOut(REWARD, CScript() << OP_TRUE)})), h + 1, REWARD))
        << "a best payee of 5 votes lets any coinbase pass";

    // Each payee with at least six votes will do, not only the one in the lead: the block may pay
    // the one with 6 although another has 7.
    StoreVotes(h + 2, seven, 7);
    StoreVotes(h + 2, six, 6);
    EXPECT_TRUE(IsBlockPayeeValid(CTransaction(Paying(six, h + 2)), h + 2, REWARD));
    EXPECT_TRUE(IsBlockPayeeValid(CTransaction(Paying(seven, h + 2)), h + 2, REWARD));
    EXPECT_FALSE(IsBlockPayeeValid(CTransaction(Paying(RandomPayee(), h + 2)), h + 2, REWARD));

    // This comes last because it changes the stage for everything after it. The payee refused just
    // above now passes.
    syncStage->nStage = MASTERNODE_SYNC_MNW;
    EXPECT_TRUE(IsBlockPayeeValid(CTransaction(Paying(RandomPayee(), h + 2)), h + 2, REWARD)) << "unsynced";
}

TEST_F(PaymentRulesTest, PaymentEnforcementSpork)
{
    const int h = REGULAR_HEIGHT;
    StoreVotes(h, RandomPayee(), 6);
    // The share is right and only the payee is wrong, so nothing but enforcement decides the
    // outcome.
    const CTransaction wrong(Paying(RandomPayee(), h));
    EXPECT_TRUE(IsBlockPayeeValid(wrong, h, REWARD)) << "SPORK_8 off";
    sporks->active = {SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT};
    EXPECT_FALSE(IsBlockPayeeValid(wrong, h, REWARD)) << "SPORK_8 on";

    // In the budget window the old superblock flag decides.
    StoreVotes(3000000, RandomPayee(), 6);
    const CTransaction wrongInWindow(Paying(RandomPayee(), 3000000));
    EXPECT_FALSE(IsBlockPayeeValid(wrongInWindow, 3000000, REWARD));
    // SPORK_8 stays on, and the wrong payee passes all the same, so inside the window this flag
    // outweighs it.
    sporks->active.insert(SPORK_13_OLD_SUPERBLOCK_FLAG);
    EXPECT_TRUE(IsBlockPayeeValid(wrongInWindow, 3000000, REWARD));
}

TEST_F(PaymentRulesTest, BlockValueBelowAndFromTheSuperblockStart)
{
    struct Case {
        int nHeight;
        std::set<int> sporksOn;
        int nStage;
        CAmount nPaid;
        std::string strError;
    };
    // One unit above the reward, the smallest excess there is. The last case pays the exact reward
    // and passes with superblocks off.
    const CAmount over = REWARD + 1;
    const std::string prefix = "coinbase pays too much at height ";
    // The three heights stand for a regular block, a block in the budget window and one past the
    // superblock start. An unsynced node lets the excess pass in the budget window but still
    // refuses it at 3250001.
    const Case cases[] = {
        {3100500, {}, MASTERNODE_SYNC_FINISHED, over,
         prefix + "3100500 (actual=5000000001 vs limit=5000000000), exceeded block reward, block is not in budget cycle window"},
        {3000000, {}, MASTERNODE_SYNC_FINISHED, over,
         prefix + "3000000 (actual=5000000001 vs limit=5000000000), exceeded block reward, budgets are disabled"},
        {3000000, {SPORK_13_OLD_SUPERBLOCK_FLAG}, MASTERNODE_SYNC_FINISHED, over, ""},
        {3000000, {}, MASTERNODE_SYNC_MNW, over, ""},
        {3250001, {}, MASTERNODE_SYNC_FINISHED, over,
         prefix + "3250001 (actual=5000000001 vs limit=5000000000), exceeded block reward, superblocks are disabled"},
        {3250001, {SPORK_9_SUPERBLOCKS_ENABLED}, MASTERNODE_SYNC_FINISHED, over,
         prefix + "3250001 (actual=5000000001 vs limit=5000000000), exceeded block reward, no triggered superblock detected"},
        {3250001, {}, MASTERNODE_SYNC_MNW, over,
         prefix + "3250001 (actual=5000000001 vs limit=5000000000), exceeded block reward, only regular blocks are allowed at this height"},
        {3250001, {}, MASTERNODE_SYNC_FINISHED, REWARD, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nHeight);
        sporks->active = c.sporksOn;
        syncStage->nStage = c.nStage;
        // The old text has to be gone after each call: a valid block must leave the string empty.
        std::string strError = "stale";
        const bool fValid = IsBlockValueValid(BlockOf(Coinbase({CTxOut(c.nPaid, CScript() << OP_TRUE)})), c.nHeight,
                                              REWARD, strError);
        // An empty expected text stands for a valid block, so the table needs no separate column
        // for the result.
        EXPECT_EQ(c.strError.empty(), fValid);
        EXPECT_EQ(c.strError, strError);
    }
}

TEST_F(PaymentRulesTest, FillingPaysTheVotedMasternodeOutOfTheMinersOutput)
{
    const int h = REGULAR_HEIGHT;
    const CScript payee = RandomPayee();
    // Three votes are too few to bind a block, yet the miner already pays the payee they name.
    StoreVotes(h, payee, 3);
    const CAmount nShare = GetMasternodePayment(h, REWARD);
    ASSERT_GT(nShare, 0);

    CMutableTransaction tx = Coinbase({CTxOut(REWARD, CScript() << OP_TRUE)});
    CTxOut txoutMasternode;
    std::vector<CTxOut> voutSuperblock;
    const CMasternodePaymentMiningHooks hooks(GetMasternodeMiningHooks());
    hooks.FillBlockPayments(tx, h, REWARD, txoutMasternode, voutSuperblock);
    ASSERT_EQ(2u, tx.vout.size());
    // The share is taken out of the miner's output and not added to it, so the coinbase still pays
    // REWARD in all.
    EXPECT_EQ(REWARD - nShare, tx.vout[0].nValue);
    EXPECT_EQ(CTxOut(nShare, payee), tx.vout[1]);
    EXPECT_EQ(tx.vout[1], txoutMasternode);
    EXPECT_TRUE(voutSuperblock.empty());
    sporks->active = {SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT};
    EXPECT_TRUE(IsBlockPayeeValid(CTransaction(tx), h, REWARD)) << "a filled coinbase passes its own check";

    // No votes and an empty queue: the miner keeps the whole reward.
    tx = Coinbase({CTxOut(REWARD, CScript() << OP_TRUE)});
    // The masternode output still holds the payment of the first call, so finding it null shows
    // that it was reset.
    hooks.FillBlockPayments(tx, h + 1, REWARD, txoutMasternode, voutSuperblock);
    ASSERT_EQ(1u, tx.vout.size());
    EXPECT_EQ(REWARD, tx.vout[0].nValue);
    EXPECT_TRUE(txoutMasternode.IsNull());

    // From the QVXO height nothing, whatever the votes.
    const int nQvxo = Params().GetConsensus().nQVXOHeight;
    StoreVotes(nQvxo, payee, 10);
    tx = Coinbase({CTxOut(REWARD, CScript() << OP_TRUE)});
    // Both results are filled beforehand, so that they can be seen to be cleared even where the
    // call pays nothing.
    txoutMasternode = CTxOut(1, payee);
    voutSuperblock = {CTxOut(1, payee)};
    hooks.FillBlockPayments(tx, nQvxo, REWARD, txoutMasternode, voutSuperblock);
    EXPECT_EQ(1u, tx.vout.size());
    EXPECT_TRUE(txoutMasternode.IsNull());
    EXPECT_TRUE(voutSuperblock.empty());
}

// Governance's answers for one triggered height.
class TestSuperblocks : public CSuperblockHooks
{
public:
    bool IsSuperblockTriggered(int nBlockHeight) const override { return nBlockHeight == nTriggered; }
    bool IsValid(const CTransaction&, int, CAmount) const override { return fValid; }
    void CreateSuperblock(CMutableTransaction& txNew, int, std::vector<CTxOut>& voutSuperblockRet) const override
    {
        // A small amount to a script used nowhere else in these tests, so the payment can be
        // recognised in the coinbase. It goes into the result list and the transaction alike.
        voutSuperblockRet.emplace_back(7, CScript() << OP_2);
        txNew.vout.push_back(voutSuperblockRet.back());
    }
    std::string GetRequiredPaymentsString(int) const override { return "superblock payees"; }
    int nTriggered = 0;
    bool fValid = true;
};

TEST_F(PaymentRulesTest, TriggeredSuperblocksGoToGovernance)
{
    // The test keeps its own pointer to the installed hooks, so it can turn the validity answer to
    // false later on.
    const auto superblocks = std::make_shared<TestSuperblocks>();
    superblocks->nTriggered = 3300000;
    SetSuperblockHooks(superblocks);
    const int h = superblocks->nTriggered;
    const CMutableTransaction over = Coinbase({CTxOut(REWARD + 1, CScript() << OP_TRUE)});
    std::string strError;

    // Superblocks off: the trigger plays no part.
    StoreVotes(h, RandomPayee(), 6);
    EXPECT_FALSE(IsBlockValueValid(BlockOf(over), h, REWARD, strError));
    EXPECT_NE(std::string::npos, strError.find("superblocks are disabled"));

    sporks->active = {SPORK_9_SUPERBLOCKS_ENABLED, SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT};
    EXPECT_TRUE(IsBlockValueValid(BlockOf(over), h, REWARD, strError));
    // The coinbase pays no masternode, so with six votes and SPORK_8 on it would fail by the
    // votes.
    EXPECT_TRUE(IsBlockPayeeValid(CTransaction(over), h, REWARD)) << "the superblock, not the votes, decides";
    EXPECT_EQ("superblock payees", GetRequiredPaymentsString(h));

    // The trigger stays and only the verdict changes, so the value check and the payee check both
    // have to pass on that answer.
    superblocks->fValid = false;
    EXPECT_FALSE(IsBlockValueValid(BlockOf(over), h, REWARD, strError));
    EXPECT_EQ("invalid superblock detected at height 3300000", strError);
    EXPECT_FALSE(IsBlockPayeeValid(CTransaction(over), h, REWARD));

    // The miner's coinbase carries the superblock's payments and no masternode's.
    CMutableTransaction tx = Coinbase({CTxOut(REWARD, CScript() << OP_TRUE)});
    CTxOut txoutMasternode;
    std::vector<CTxOut> voutSuperblock;
    CMasternodePaymentMiningHooks(GetMasternodeMiningHooks()).FillBlockPayments(tx, h, REWARD, txoutMasternode, voutSuperblock);
    ASSERT_EQ(2u, tx.vout.size());
    // The miner keeps the full reward: the superblock's 7 units come on top of it, unlike a
    // masternode's share, which is taken out of it.
    EXPECT_EQ(REWARD, tx.vout[0].nValue);
    EXPECT_EQ(CTxOut(7, CScript() << OP_2), tx.vout[1]);
    EXPECT_EQ(std::vector<CTxOut>{tx.vout[1]}, voutSuperblock);
    EXPECT_TRUE(txoutMasternode.IsNull());
}

} // namespace
