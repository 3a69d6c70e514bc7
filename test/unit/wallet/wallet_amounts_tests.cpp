// The wallet's ownership tests of outputs and inputs, its credits, debits and balances, the spent
// test, locked coins, sent and received lists and address groupings, on a synthetic chain.
#include "chain/log_capture.h"
#include "wallet_test_util.h"

#include "util/amount.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <list>
#include <stdexcept>
#include <string>

namespace {

using namespace wallettest;

// Tip at height 10; the wallet holds key a (and b, c for the tests that need more).
class WalletAmountsTest : public ::testing::Test
{
protected:
    // The locks taken here end with SetUp, so each test takes both again in the same order. The
    // key foreign is deliberately not added: outputs paid to it stand for someone else's.
    // GoogleTest builds a new fixture for each test, so no keys, records or locked coins carry
    // over.
    void SetUp() override
    {
        LOCK2(cs_main, wallet.cs_wallet);
        chain = fixture.Activate(10);
        wallet.AddKey(a);
        wallet.AddKey(b);
        wallet.AddKey(c);
    }

    // Passes only when f throws a std::runtime_error whose text equals the expected one exactly,
    // not merely in part. An exception of another type leaves the helper and fails the test in
    // GoogleTest. A missing error is recorded without ending the test, so the checks after it
    // still run.
    template <typename F>
    void ExpectThrowText(F f, const std::string& text)
    {
        try {
            f();
            ADD_FAILURE() << "no error, expected " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }

    // Declared before the wallet, so it is constructed first and destroyed after it.
    chaintest::ActiveChainFixture fixture;
    std::vector<CBlockIndex*> chain;
    CWallet wallet;
    const CKey a = NewKey(), b = NewKey(), c = NewKey(), foreign = NewKey();
};

TEST_F(WalletAmountsTest, OwnershipOfInputsAndChange)
{
    LOCK2(cs_main, wallet.cs_wallet);
    const CTransaction parent = PayTx(P2PKH(a), 1000, 1);
    Load(wallet, RecordIn(wallet, parent, chain[5]));

    EXPECT_EQ(wallet.IsMineInput(CTxIn(COutPoint(parent.GetHash(), 0))), OWN_SPENDABLE);
    EXPECT_EQ(wallet.IsMineInput(CTxIn(COutPoint(parent.GetHash(), 1))), OWN_NONE); // index out of range
    EXPECT_EQ(wallet.IsMineInput(CTxIn(COutPoint(chaintest::TestHash(9), 0))), OWN_NONE);
    // The two calls look at opposite ends of the same transaction. It has no outputs, so IsMineTx
    // finds nothing to own, while IsFromMe looks at the input, which takes the wallet's 1000.
    EXPECT_FALSE(wallet.IsMineTx(SpendTx({COutPoint(parent.GetHash(), 0)}, {})));
    EXPECT_TRUE(wallet.IsFromMe(SpendTx({COutPoint(parent.GetHash(), 0)}, {})));

    const CScript bareMultisig = GetScriptForMultisig(1, {a.GetPubKey(), b.GetPubKey()});
    // Only a purpose is set, with no label: the mere presence of an entry for b is enough for its
    // output not to count as change.
    wallet.mapAddressBook[b.GetPubKey().GetID()].strPurpose = "send";
    EXPECT_TRUE(wallet.IsChange(CTxOut(1, P2PKH(a))));        // owned, unlabelled
    EXPECT_FALSE(wallet.IsChange(CTxOut(1, P2PKH(b))));       // owned, in the address book
    EXPECT_TRUE(wallet.IsChange(CTxOut(1, bareMultisig)));    // owned, no single destination
    EXPECT_FALSE(wallet.IsChange(CTxOut(1, P2PKH(foreign)))); // not ours
}

TEST_F(WalletAmountsTest, OutOfRangeValuesThrowBeforeOwnershipIsAsked)
{
    LOCK2(cs_main, wallet.cs_wallet);
    // The two values lie just outside the ends of the valid range, 0 to MAX_MONEY.
    for (const CAmount nValue : {CAmount(-1), MAX_MONEY + 1}) {
        // Paying a foreign key is what shows the order of the checks. If ownership came first, the
        // output would simply count as zero and no error would appear.
        const CTxOut txout(nValue, P2PKH(foreign));
        ExpectThrowText([&] { wallet.GetCredit(txout, OWN_ALL); }, "CWallet::GetCredit(): value out of range");
        ExpectThrowText([&] { wallet.GetChange(txout); }, "CWallet::GetChange(): value out of range");
    }
    // Each output within range, their sum not.
    const CTransaction big = SpendTx({COutPoint(chaintest::TestHash(1), 0)},
                                     {CTxOut(MAX_MONEY, P2PKH(a)), CTxOut(1, P2PKH(a))});
    // MAX_MONEY + 1 in total, so the running sum has to be checked as well as each output.
    ExpectThrowText([&] { wallet.GetCredit(big, OWN_ALL); }, "CWallet::GetCredit(): value out of range");
    Load(wallet, RecordIn(wallet, big, chain[5]));
    // The same coin is named twice, so the debit adds MAX_MONEY to MAX_MONEY: each part is in
    // range and the total is not. The transaction is never loaded, so both outputs of big stay
    // unspent for the next check.
    const CTransaction spend = SpendTx({COutPoint(big.GetHash(), 0), COutPoint(big.GetHash(), 0)}, {});
    ExpectThrowText([&] { wallet.GetDebit(spend, OWN_ALL); }, "CWallet::GetDebit(): value out of range");
    ExpectThrowText([&] { wallet.mapWallet.at(big.GetHash()).GetAvailableCredit(); },
                    "CWalletTx::GetAvailableCredit() : value out of range");
}

TEST_F(WalletAmountsTest, ImmatureCoinbaseCountsOnlyAsImmature)
{
    LOCK2(cs_main, wallet.cs_wallet);
    // Placed in the tip block, the coinbase is as young as a confirmed one can be, and so well
    // short of maturity.
    const CWalletTx& coinbase = Load(wallet, RecordIn(wallet, CoinbaseTx(P2PKH(a), 5000), chain[10]));
    EXPECT_GT(coinbase.GetBlocksToMaturity(), 0);
    // The output is owned, yet ordinary credit leaves it out until it matures. The 5000 shows up
    // in the immature figures alone.
    EXPECT_EQ(coinbase.GetCredit(OWN_ALL), 0);
    EXPECT_EQ(coinbase.GetAvailableCredit(), 0);
    EXPECT_EQ(coinbase.GetImmatureCredit(), 5000);
    EXPECT_EQ(wallet.GetImmatureBalance(), 5000);
    EXPECT_EQ(wallet.GetBalance(), 0);

    // A coinbase whose block is off the active chain is not even immature.
    const CWalletTx& offChain = Load(wallet, RecordIn(wallet, CoinbaseTx(P2PKH(b), 7000), nullptr));
    EXPECT_EQ(offChain.GetImmatureCredit(), 0);
    // Still the 5000 of the first coinbase; the 7000 without a block adds nothing to the wallet's
    // total either.
    EXPECT_EQ(wallet.GetImmatureBalance(), 5000);
}

TEST_F(WalletAmountsTest, EitherWatchBitGivesTheDebitOfBothWatchClasses)
{
    LOCK2(cs_main, wallet.cs_wallet);
    const CKey w1 = NewKey(), w2 = NewKey();
    EXPECT_TRUE(wallet.AddWatchOnly(P2PKH(w1))); // unsolvable: the public key is unknown
    EXPECT_TRUE(wallet.AddWatchOnly(P2PKH(w2)));
    EXPECT_TRUE(wallet.AddWatchOnly(GetScriptForRawPubKey(w2.GetPubKey()))); // makes P2PKH(w2) solvable
    // These are assertions because the sums below mean something only if w1 and w2 really fall
    // into different watch classes.
    ASSERT_EQ(wallet.IsMineOutput(CTxOut(1, P2PKH(w1))), OWN_WATCH_UNSOLVABLE);
    ASSERT_EQ(wallet.IsMineOutput(CTxOut(1, P2PKH(w2))), OWN_WATCH_SOLVABLE);

    // The amounts 100, 20 and 3 give a different total for each combination, so a debit tells
    // exactly which outputs were counted.
    const CTransaction parent = SpendTx({COutPoint(chaintest::TestHash(1), 0)},
                                        {CTxOut(100, P2PKH(w1)), CTxOut(20, P2PKH(w2)), CTxOut(3, P2PKH(a))});
    Load(wallet, RecordIn(wallet, parent, chain[5]));
    const CWalletTx& spend = Load(
        wallet, RecordIn(wallet, SpendTx({COutPoint(parent.GetHash(), 0), COutPoint(parent.GetHash(), 1),
                                          COutPoint(parent.GetHash(), 2)}, {CTxOut(100, P2PKH(foreign))}),
                         chain[6]));
    // Only the 100 belongs to the unsolvable class, but asking for either class gives 100 + 20 =
    // 120.
    EXPECT_EQ(spend.GetDebit(OWN_WATCH_UNSOLVABLE), 120);
    EXPECT_EQ(spend.GetDebit(OWN_WATCH_SOLVABLE), 120);
    EXPECT_EQ(spend.GetDebit(OWN_SPENDABLE), 3);
    // 120 + 3: with both watch bits set, the watched coins are still counted once, not 240.
    EXPECT_EQ(spend.GetDebit(OWN_ALL), 123);
    EXPECT_EQ(wallet.GetWatchOnlyBalance(), 0); // all of it spent
}

TEST_F(WalletAmountsTest, OnlyALiveSpenderSpends)
{
    LOCK2(cs_main, wallet.cs_wallet);
    const CTransaction parent = PayTx(P2PKH(a), 1000, 1);
    const CWalletTx& wparent = Load(wallet, RecordIn(wallet, parent, chain[5]));
    EXPECT_FALSE(wallet.IsSpent(parent.GetHash(), 0));
    EXPECT_EQ(wallet.GetBalance(), 1000);

    // Unconfirmed and outside the pool, but not abandoned: spent.
    CWalletTx& spender =
        Load(wallet, RecordIn(wallet, SpendTx({COutPoint(parent.GetHash(), 0)}, {CTxOut(900, P2PKH(foreign))}),
                              nullptr));
    EXPECT_TRUE(wallet.IsSpent(parent.GetHash(), 0));
    EXPECT_EQ(wparent.GetAvailableCredit(false), 0);

    // The test changes the stored record through its reference. The spender stays in the wallet
    // with the same input; only this mark stops it from counting as a spender.
    spender.hashInBlock = ABANDON_HASH;
    EXPECT_FALSE(wallet.IsSpent(parent.GetHash(), 0));
    // The same call gave 0 above, and only the spender's field has changed since, so the sum is
    // worked out afresh here.
    EXPECT_EQ(wparent.GetAvailableCredit(false), 1000);

    // Conflicted by a block of the active chain: not spent either.
    spender.hashInBlock = chain[8]->GetBlockHash();
    // With the hash of an active block, a position of -1 marks a conflict with that block, while
    // the position 1 set below marks inclusion in it. The hash alone does not decide whether the
    // coin is spent.
    spender.nPosInBlock = -1;
    EXPECT_FALSE(wallet.IsSpent(parent.GetHash(), 0));
    spender.nPosInBlock = 1;
    EXPECT_TRUE(wallet.IsSpent(parent.GetHash(), 0));
}

TEST_F(WalletAmountsTest, SentListsHoldDataAndUnknownOutputs)
{
    LOCK2(cs_main, wallet.cs_wallet);
    const CTransaction parent = PayTx(P2PKH(a), 1000, 1);
    Load(wallet, RecordIn(wallet, parent, chain[5]));
    const CScript data = CScript() << OP_RETURN << std::vector<unsigned char>{1, 2};
    // Matches no standard script form, so no destination can be drawn from it. Unlike the
    // OP_RETURN script above, it is reported in the log.
    const CScript unknown = CScript() << OP_1 << OP_ADD;
    // The label does two jobs: it keeps the output to b from being taken for change, and it names
    // the account that the receipt is booked to.
    wallet.mapAddressBook[b.GetPubKey().GetID()].strLabel = "savings";
    CWalletTx wtx = RecordIn(wallet, SpendTx({COutPoint(parent.GetHash(), 0)},
                                             {CTxOut(0, data), CTxOut(100, unknown), CTxOut(800, P2PKH(b)),
                                              CTxOut(50, P2PKH(foreign)), CTxOut(25, P2PKH(c))}),
                             chain[6]);
    wtx.strSourceAccount = "spender";
    const CWalletTx& spend = Load(wallet, wtx);

    std::list<COutputAmountEntry> received, sent;
    CAmount nFee = -1;
    std::string strAccount;
    // Capturing starts right before the call, so messages from loading the records stay out of the
    // text.
    LogCapture log;
    spend.GetAmounts(received, sent, nFee, strAccount, OWN_ALL);
    const std::string text = log.Take();

    // The input of 1000 less the outputs 0 + 100 + 800 + 50 + 25 = 975. The change of 25 counts as
    // an output here even though the sent list omits it.
    EXPECT_EQ(nFee, 25);
    EXPECT_EQ(strAccount, "spender");
    // The change to c is left out; the data and the unknown script have no destination; the
    // labelled own output is both sent and received.
    std::vector<int> vSent;
    for (const COutputAmountEntry& entry : sent) vSent.push_back(entry.vout);
    EXPECT_EQ(vSent, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(sent.front().destination, CTxDestination(CNoDestination()));
    EXPECT_EQ(std::next(sent.begin())->destination, CTxDestination(CNoDestination()));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().amount, 800);
    EXPECT_EQ(received.front().destination, CTxDestination(b.GetPubKey().GetID()));

    const std::string line = "CWalletTx::GetAmounts: Unknown transaction type found, txid " + spend.GetHash().ToString();
    EXPECT_NE(text.find(line), std::string::npos);
    // The first and the last match are at the same position only if the line occurs once.
    EXPECT_EQ(text.find(line), text.rfind(line)); // once: the data output is not logged

    // The account view: sent and fee go to the source account, receipts by label.
    CAmount nReceived = 0, nSent = 0;
    spend.GetAccountAmounts("spender", nReceived, nSent, nFee, OWN_ALL);
    // 0 + 100 + 800 + 50, the four entries of the sent list. The 800 to b is included although it
    // stays in the wallet.
    EXPECT_EQ(nSent, 950);
    EXPECT_EQ(nFee, 25);
    EXPECT_EQ(nReceived, 0);
    // The variables still hold the figures of the call before, so nSent going from 950 to 0 shows
    // that each call sets its results anew rather than adding to them.
    spend.GetAccountAmounts("savings", nReceived, nSent, nFee, OWN_ALL);
    EXPECT_EQ(nReceived, 800);
    EXPECT_EQ(nSent, 0);
}

TEST_F(WalletAmountsTest, LockedCoinsAndTheCachesTheyClear)
{
    LOCK2(cs_main, wallet.cs_wallet);
    const CTransaction parent = PayTx(P2PKH(a), 1000, 1);
    const CWalletTx& wtx = Load(wallet, RecordIn(wallet, parent, chain[5]));
    const COutPoint coin(parent.GetHash(), 0);
    // Fills the credit memo by a real call and raises both tally flags by hand, so that the checks
    // after a lock or unlock can see them being cleared.
    const auto cacheAndTallies = [&] {
        wtx.GetAvailableCredit();
        wallet.fTallyCacheValid = wallet.fTallyCacheNonDenomValid = true;
    };

    cacheAndTallies();
    wallet.LockCoin(coin);
    EXPECT_TRUE(wallet.IsLockedCoin(coin.hash, 0));
    EXPECT_FALSE(wtx.fMemoAvailableCredit);
    EXPECT_FALSE(wallet.fTallyCacheValid || wallet.fTallyCacheNonDenomValid);

    // Starts with an unrelated entry to show that ListLockedCoins appends to the vector and keeps
    // what it held.
    std::vector<COutPoint> listed{COutPoint(chaintest::TestHash(7), 3)};
    wallet.ListLockedCoins(listed);
    EXPECT_EQ(listed, (std::vector<COutPoint>{COutPoint(chaintest::TestHash(7), 3), coin}));

    // Unlocking all clears as unlocking each locked coin does.
    cacheAndTallies();
    wallet.UnlockAllCoins();
    EXPECT_FALSE(wallet.IsLockedCoin(coin.hash, 0));
    EXPECT_FALSE(wtx.fMemoAvailableCredit);
    EXPECT_FALSE(wallet.fTallyCacheValid || wallet.fTallyCacheNonDenomValid);

    // Unlocking a coin that was not locked still clears.
    wallet.UnlockCoin(coin);
    EXPECT_FALSE(wtx.fMemoAvailableCredit);
    EXPECT_FALSE(wallet.fTallyCacheValid || wallet.fTallyCacheNonDenomValid);
}

TEST_F(WalletAmountsTest, GroupingsAndAddressBalances)
{
    LOCK2(cs_main, wallet.cs_wallet);
    // This key is paid but never spent along with another, so it must end up in a group of its
    // own.
    const CKey d = NewKey();
    wallet.AddKey(d);
    const CTransaction toA = PayTx(P2PKH(a), 1000, 1);
    const CTransaction toB = PayTx(P2PKH(b), 2000, 2);
    const CTransaction toD = PayTx(P2PKH(d), 4000, 3);
    for (const CTransaction& tx : {toA, toB, toD}) Load(wallet, RecordIn(wallet, tx, chain[5]));
    // a and b spent together, change to c (no address-book entry).
    Load(wallet, RecordIn(wallet,
                          SpendTx({COutPoint(toA.GetHash(), 0), COutPoint(toB.GetHash(), 0)},
                                  {CTxOut(2500, P2PKH(foreign)), CTxOut(400, P2PKH(c))}),
                          chain[6]));

    const CTxDestination A = a.GetPubKey().GetID(), B = b.GetPubKey().GetID(), C = c.GetPubKey().GetID(),
                         D = d.GetPubKey().GetID();
    // Being inputs of one transaction joins A and B, and its change output brings in C. The
    // foreign destination is left out, as the wallet does not own it.
    EXPECT_EQ(wallet.GetAddressGroupings(), (std::set<std::set<CTxDestination>>{{A, B, C}, {D}}));

    // Spent outputs still give their destination an entry.
    EXPECT_EQ(wallet.GetAddressBalances(), (std::map<CTxDestination, CAmount>{{A, 0}, {B, 0}, {C, 400}, {D, 4000}}));
    // 400 of change plus the untouched 4000, equal to the sum of the address balances above.
    EXPECT_EQ(wallet.GetBalance(), 4400);
}

} // namespace
