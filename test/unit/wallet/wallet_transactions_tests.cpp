// Wallet transactions entering and merging into a wallet with a file: smart times, merges,
// malleated copies, conflicts from blocks, abandoning, loading, and "-walletnotify".
#include "armed_db_syncs.h"
#include "chain/log_capture.h"
#include "wallet_db_test_util.h"
#include "wallet_test_util.h"

#include "primitives/block.h"
#include "util/arguments.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"
#include "wallet/walletdb.h"

#include <boost/filesystem/fstream.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace wallettest;

// The SetUp handle, each wallet and the read-backs all open this one name, so they share a single
// file.
const std::string WALLET_FILE = "wallet.dat";

// Runs wallets backed by a real database file against a synthetic chain whose tip is chain[10],
// under a mocked clock. Add() is the live route, which may write and notify; Load() files a record
// silently, as a start would. Get() shows the record the wallet then holds, and vNotified what it
// told its listeners.
class WalletTransactionsTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        // The order matters: the base sets up first, "cr+" creates the file, and only then does
        // NewWallet() open it. The mock time must stand before a test adds anything, as receive
        // times come from it.
        WalletDbTest::SetUp();
        CWalletDB create(WALLET_FILE, "cr+");
        LOCK(cs_main);
        chain = fixture.Activate(10);
        // 1000 seconds past the tip, so a block normally predates the receipt. An offset of -2000
        // turns this round and puts the receipt 1000 seconds before the tip.
        nNow = chain[10]->GetBlockTime() + 1000;
        SetMockTime(nNow);
        NewWallet();
    }
    void TearDown() override
    {
        // The wallet's signal handler captures this fixture, so the wallet goes first, while the
        // fixture is still whole. The clock and the argument are process-wide and would otherwise
        // leak into later tests.
        wallet.reset();
        SetMockTime(0);
        ForceRemoveArg("-walletnotify");
        WalletDbTest::TearDown();
    }

    // Replaces the wallet with an empty one that knows only key a. The file is neither recreated
    // nor loaded, so records of the previous wallet stay on disk but not in mapWallet. vNotified
    // is not cleared either, and references from Get() die with the old wallet.
    void NewWallet()
    {
        wallet = std::make_unique<CWallet>(WALLET_FILE);
        LOCK(wallet->cs_wallet);
        wallet->AddKey(a);
        wallet->NotifyTransactionChanged.connect(
            [this](CWallet*, const uint256& hash, ChangeType status) { vNotified.emplace_back(hash, status); });
    }

    // cs_main is taken before cs_wallet, the same order as in Load(). The false marks a live
    // transaction rather than one read from the file, so times, order position, merging and
    // notification all apply.
    bool Add(const CWalletTx& wtx)
    {
        LOCK2(cs_main, wallet->cs_wallet);
        CWalletDB walletdb(WALLET_FILE);
        return wallet->AddToWallet(wtx, false, &walletdb);
    }

    // Returns the wallet's own record, not a copy, so later merges show through the reference. An
    // unknown transaction makes at() throw, which fails the test.
    const CWalletTx& Get(const CTransaction& tx) { return wallet->mapWallet.at(tx.GetHash()); }

    chaintest::ActiveChainFixture fixture;
    std::vector<CBlockIndex*> chain;
    int64_t nNow = 0;
    std::unique_ptr<CWallet> wallet;
    // In order of arrival; tests that count notifications clear it after their preparations.
    std::vector<std::pair<uint256, ChangeType>> vNotified;
    // Key a goes into each wallet; foreign never does, so outputs paid to it belong to someone
    // else.
    const CKey a = NewKey(), foreign = NewKey();
};

TEST_F(WalletTransactionsTest, SmartTimeKeepsTheHistoryInOrder)
{
    struct Case {
        std::string name;
        // Given as seconds relative to the receive time: -50 is stored as now - 50.
        std::vector<int64_t> history; // display times of the items already there, by order position
        int nHeight;                  // of the block; -1: a block the index does not hold
        int64_t nNowOffset;           // the receive time, from the tip's time plus 1000
        std::function<int64_t(int64_t now, int64_t block)> expected;
    };
    // The expected time is the block's, but no later than the receipt and no earlier than the
    // latest history item that counts. With items at -50 and +300 the answer is now + 300; at +301
    // that item is ignored and the one at -50 decides, giving now - 50.
    const std::vector<Case> cases{
        {"block not in index", {}, -1, 0, [](int64_t now, int64_t) { return now; }},
        {"empty history", {}, 5, 0, [](int64_t, int64_t block) { return block; }},
        {"block after the receive time", {}, 10, -2000, [](int64_t now, int64_t) { return now; }},
        {"block before the latest item", {-50}, 5, 0, [](int64_t now, int64_t) { return now - 50; }},
        {"an item 300 s ahead still counts", {-50, 300}, 5, 0, [](int64_t now, int64_t) { return now + 300; }},
        {"an item 301 s ahead is passed over", {-50, 301}, 5, 0, [](int64_t now, int64_t) { return now - 50; }},
    };
    // Runs on across the cases, so no two payments share a txid, even in the file they have in
    // common.
    uint32_t n = 100;
    for (const Case& c : cases) {
        // A fresh wallet keeps one case's history from deciding the next one's time.
        NewWallet();
        const int64_t now = nNow + c.nNowOffset;
        SetMockTime(now);
        for (size_t i = 0; i < c.history.size(); ++i) {
            CWalletTx item = RecordIn(*wallet, PayTx(P2PKH(a), 1, ++n), nullptr);
            item.nOrderPosition = static_cast<int64_t>(i);
            item.nSmartTime = static_cast<uint32_t>(now + c.history[i]);
            Load(*wallet, item);
        }
        // The history was given its positions by hand, so the counter is moved past it: after
        // items at 0 and 1 the new transaction takes 2.
        wallet->nNextOrderPos = static_cast<int64_t>(c.history.size());

        const CTransaction tx = PayTx(P2PKH(a), 1, ++n);
        CWalletTx wtx(wallet.get(), tx);
        wtx.nPosInBlock = 0;
        // Set by hand because RecordIn() needs a block index entry, which the first case must
        // lack.
        wtx.hashInBlock = c.nHeight < 0 ? chaintest::TestHash(999) : chain[c.nHeight]->GetBlockHash();
        LogCapture log;
        ASSERT_TRUE(Add(wtx)) << c.name;
        const std::string text = log.Take();

        const int64_t nBlockTime = c.nHeight < 0 ? 0 : chain[c.nHeight]->GetBlockTime();
        EXPECT_EQ(Get(tx).nSmartTime, c.expected(now, nBlockTime)) << c.name;
        EXPECT_EQ(Get(tx).nReceivedTime, now) << c.name;
        // Compared in both directions below: the message must appear for the unknown block and
        // stay out of the log for known ones.
        const bool fNotInIndexLogged =
            text.find("AddToWallet(): found " + tx.GetHash().ToString() + " in block " + wtx.hashInBlock.ToString() +
                      " not in index") != std::string::npos;
        EXPECT_EQ(fNotInIndexLogged, c.nHeight < 0) << c.name;
    }
}

TEST_F(WalletTransactionsTest, AMergeWithNothingNewNotifiesButWritesNothing)
{
    const CTransaction tx = PayTx(P2PKH(a), 1000, 1);
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), tx)));
    EXPECT_EQ(Get(tx).nOrderPosition, 0);
    // Fills the memoized credit, so that finding it unset after the merge proves the merge dropped
    // it.
    Get(tx).GetCredit(OWN_ALL);
    ASSERT_TRUE(Get(tx).fMemoCredit);

    // The first add has already raised this counter, so only its change is meaningful.
    const unsigned int nWrites = nWalletDbUpdateCount;
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), tx)));
    EXPECT_EQ(nWalletDbUpdateCount, nWrites);
    EXPECT_FALSE(Get(tx).fMemoCredit);
    EXPECT_EQ(vNotified, (std::vector<std::pair<uint256, ChangeType>>{{tx.GetHash(), CT_NEW}, {tx.GetHash(), CT_UPDATED}}));

    // What the chain tells is merged and written; an abandoned record seen again unconfirmed
    // is unconfirmed once more.
    CWalletTx confirmed = RecordIn(*wallet, tx, chain[7], 3);
    ASSERT_TRUE(Add(confirmed));
    EXPECT_GT(nWalletDbUpdateCount, nWrites);
    EXPECT_EQ(Get(tx).hashInBlock, chain[7]->GetBlockHash());
    EXPECT_EQ(Get(tx).nPosInBlock, 3);

    // Set directly in memory, since AbandonTransaction() refuses a record that is in a block.
    wallet->mapWallet.at(tx.GetHash()).hashInBlock = ABANDON_HASH;
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), tx)));
    EXPECT_TRUE(Get(tx).hashInBlock.IsNull());
}

TEST_F(WalletTransactionsTest, MalleatedCopiesShareTheFirstOnesMetadata)
{
    const CTransaction parent = PayTx(P2PKH(a), 1000, 1);
    ASSERT_TRUE(Add(RecordIn(*wallet, parent, chain[5])));
    CMutableTransaction spend;
    spend.vin.emplace_back(COutPoint(parent.GetHash(), 0), CScript() << OP_1);
    spend.vout.emplace_back(900, P2PKH(foreign));
    const CTransaction first(spend);
    // Only the scriptSig changes: the same coin and outputs under another txid. first was built as
    // its own transaction beforehand and keeps OP_1.
    spend.vin[0].scriptSig = CScript() << OP_2;
    const CTransaction second(spend);
    ASSERT_NE(first.GetHash(), second.GetHash());

    CWalletTx wtxFirst(wallet.get(), first);
    wtxFirst.mapTxValues["comment"] = "rent";
    wtxFirst.vOrderFormEntries.emplace_back("Message", "March");
    wtxFirst.fCreatedHere = true;
    wtxFirst.strSourceAccount = "home";
    ASSERT_TRUE(Add(wtxFirst));
    // Ten minutes apart, so a copied smart time can be told from the copy's own receive time.
    SetMockTime(nNow + 600);
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), second)));

    const CWalletTx& copy = Get(second);
    EXPECT_EQ(copy.mapTxValues, Get(first).mapTxValues);
    EXPECT_EQ(copy.vOrderFormEntries, Get(first).vOrderFormEntries);
    EXPECT_TRUE(copy.fCreatedHere);
    EXPECT_EQ(copy.strSourceAccount, "home");
    EXPECT_EQ(copy.nSmartTime, Get(first).nSmartTime);
    // Its own times and place in the history stay.
    EXPECT_EQ(copy.nReceivedTime, nNow + 600);
    EXPECT_NE(copy.nOrderPosition, Get(first).nOrderPosition);
    // The wallet's answer includes the transaction asked about; the record's own answer leaves it
    // out.
    EXPECT_EQ(wallet->GetConflicts(first.GetHash()), (std::set<uint256>{first.GetHash(), second.GetHash()}));
    EXPECT_EQ(Get(first).GetConflicts(), std::set<uint256>{second.GetHash()});
}

TEST_F(WalletTransactionsTest, ABlockSpendingACoinDifferentlyConflictsTheSpendAndItsDescendants)
{
    const CTransaction parent = PayTx(P2PKH(a), 1000, 1);
    ASSERT_TRUE(Add(RecordIn(*wallet, parent, chain[5])));
    const CTransaction spend = SpendTx({COutPoint(parent.GetHash(), 0)}, {CTxOut(900, P2PKH(a))});
    // Does not touch the contested coin itself; it can become conflicted only through spend.
    const CTransaction child = SpendTx({COutPoint(spend.GetHash(), 0)}, {CTxOut(800, P2PKH(foreign))});
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), spend)));
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), child)));

    // A block off the active chain conflicts nothing.
    CBlockIndex* fork = fixture.tree.Extend(chain[8], 1);
    // The fork block sits at height 9 beside chain[9]. Depth 0 afterwards means still unconfirmed;
    // a conflict would be negative.
    wallet->MarkConflicted(fork->GetBlockHash(), spend.GetHash());
    EXPECT_EQ(Get(spend).GetDepthInMainChain(), 0);

    const CTransaction doubleSpend = SpendTx({COutPoint(parent.GetHash(), 0)}, {CTxOut(990, P2PKH(foreign))}, 1);
    // Reusing the header gives the block the hash of chain[9], so the wallet finds it in the
    // active chain.
    CBlock block(chain[9]->GetBlockHeader());
    // The empty transaction fills the coinbase's place, which puts doubleSpend at index 1, the
    // position checked below.
    block.vtx = {CTransaction(), doubleSpend};
    LogCapture log;
    {
        LOCK2(cs_main, wallet->cs_wallet);
        // Pays only the foreign key, so it concerns the wallet solely by spending the parent's
        // output.
        EXPECT_TRUE(wallet->AddToWalletIfInvolvingMe(doubleSpend, &block, true));
    }
    const std::string text = log.Take();
    EXPECT_NE(text.find("Transaction " + doubleSpend.GetHash().ToString() + " (in block " +
                        block.GetHash().ToString() + ") conflicts with wallet transaction " +
                        spend.GetHash().ToString() + " (both spend " + parent.GetHash().ToString() + ":0)"),
              std::string::npos);

    LOCK(cs_main);
    EXPECT_EQ(Get(doubleSpend).GetDepthInMainChain(), 2);
    EXPECT_EQ(Get(doubleSpend).nPosInBlock, 1);
    for (const CTransaction* tx : {&spend, &child}) {
        // A conflicted record counts the conflicting block's depth negatively: blocks 9 and 10
        // make 2, hence -2.
        EXPECT_EQ(Get(*tx).GetDepthInMainChain(), -2);
        EXPECT_EQ(Get(*tx).hashInBlock, chain[9]->GetBlockHash());
    }
    EXPECT_FALSE(wallet->IsSpent(spend.GetHash(), 0)); // its spender is conflicted too
    EXPECT_TRUE(wallet->IsSpent(parent.GetHash(), 0)); // by the block's transaction

    // Loaded from the file, a child of a conflicted record is conflicted by the same block.
    NewWallet();
    Load(*wallet, RecordIn(*wallet, parent, chain[5]));
    // A block hash with position -1 is how a conflict is stored. The spend is loaded before the
    // child, which carries no block of its own and takes the conflict from it.
    CWalletTx storedSpend = RecordIn(*wallet, spend, chain[9], -1);
    Load(*wallet, storedSpend);
    Load(*wallet, CWalletTx(wallet.get(), child));
    EXPECT_EQ(Get(child).GetDepthInMainChain(), -2);
}

TEST_F(WalletTransactionsTest, AbandoningFollowsTheWalletDescendants)
{
    const CTransaction first = PayTx(P2PKH(a), 1000, 1);
    const CTransaction second = SpendTx({COutPoint(first.GetHash(), 0)}, {CTxOut(900, P2PKH(a))});
    const CTransaction third = SpendTx({COutPoint(second.GetHash(), 0)}, {CTxOut(800, P2PKH(a))});
    const CTransaction confirmed = PayTx(P2PKH(a), 1000, 2);
    for (const CTransaction* tx : {&first, &second, &third}) ASSERT_TRUE(Add(CWalletTx(wallet.get(), *tx)));
    ASSERT_TRUE(Add(RecordIn(*wallet, confirmed, chain[4])));
    vNotified.clear();

    EXPECT_FALSE(wallet->AbandonTransaction(confirmed.GetHash()));
    EXPECT_FALSE(wallet->AbandonTransaction(chaintest::TestHash(77))); // not in the wallet
    EXPECT_TRUE(vNotified.empty());

    EXPECT_TRUE(wallet->AbandonTransaction(first.GetHash()));
    // One for each record in the chain of spends, though only the first was named.
    EXPECT_EQ(vNotified.size(), 3u);
    for (const auto& notified : vNotified) EXPECT_EQ(notified.second, CT_UPDATED);
    for (const CTransaction* tx : {&first, &second, &third}) EXPECT_TRUE(Get(*tx).IsMarkedAbandoned());
    // An abandoned spender no longer holds the coin, so first's output is free again.
    EXPECT_FALSE(wallet->IsSpent(first.GetHash(), 0));

    // Abandoned already: nothing more to do or tell.
    vNotified.clear();
    EXPECT_TRUE(wallet->AbandonTransaction(first.GetHash()));
    EXPECT_TRUE(vNotified.empty());
}

// The caller is told the payment will not go out: its abandoned records are synced before the
// answer, and a sync that fails makes the answer false and is noted for the call.
TEST_F(WalletTransactionsTest, AnAbandonIsSyncedBeforeItAnswers)
{
    struct Case {
        int nErr;
        bool fAnswer;
    };
    // The failing sync last: the first failure stops the node.
    for (const Case& c : {Case{0, true}, Case{EIO, false}}) {
        SCOPED_TRACE(c.nErr);
        // Both rounds use the same wallet; adding the error code gives each its own payment.
        const CTransaction payment = PayTx(P2PKH(a), 1000, 10 + c.nErr);
        const CTransaction spend = SpendTx({COutPoint(payment.GetHash(), 0)}, {CTxOut(900, P2PKH(foreign))});
        for (const CTransaction* tx : {&payment, &spend}) ASSERT_TRUE(Add(CWalletTx(wallet.get(), *tx)));

        ArmedDbSyncs syncs(c.nErr);
        // Armed only after the adds, so the syncs counted or failed are those of the abandon.
        syncs.Arm();
        const CDBWriteFailureWatch watch;
        EXPECT_EQ(wallet->AbandonTransaction(payment.GetHash()), c.fAnswer);
        EXPECT_GE(syncs.Count(), 1);
        EXPECT_EQ(watch.Met(), !c.fAnswer);
        // Held abandoned either way until the next start reads what the file holds.
        for (const CTransaction* tx : {&payment, &spend}) EXPECT_TRUE(Get(*tx).IsMarkedAbandoned());
        CWalletTx stored;
        // Reads the descendant through a new handle: its abandoned state was written even in the
        // round whose sync fails.
        ASSERT_TRUE(CWalletDB(WALLET_FILE).Read(std::make_pair(std::string("tx"), spend.GetHash()), stored));
        EXPECT_TRUE(stored.IsMarkedAbandoned());
    }
}

TEST_F(WalletTransactionsTest, WalletNotifyGetsTheTxidInEveryPlaceholder)
{
    const boost::filesystem::path out = Dir() / "notified";
    // Two placeholders show that each is replaced, not just the first. The quotes keep the path
    // one word for the shell.
    ForceSetArg("-walletnotify", "echo %s %s >> '" + out.string() + "'");
    const CTransaction tx = PayTx(P2PKH(a), 1000, 1);
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), tx)));

    const std::string expected = tx.GetHash().GetHex() + " " + tx.GetHash().GetHex();
    std::string line;
    // The command's output may arrive after Add() returns, so the file is reopened every 100 ms,
    // up to 600 times or about a minute. While it is missing or empty, line stays empty and the
    // wait goes on.
    for (int i = 0; i < 600 && line.empty(); ++i) {
        boost::filesystem::ifstream file(out);
        std::getline(file, line);
        if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(line, expected);
}

} // namespace
