// What the wallet answers for mixing on a synthetic chain: the CloakPay balances and rounds, the
// collateral transaction, the cached per-destination grouping and the balances built on it, the
// session inputs, and the masternode collateral keys.
#include "chain/db_test_util.h"
#include "chain/log_capture.h"
#include "wallet_db_test_util.h"
#include "wallet_test_util.h"

#include "chain/chain_settings.h"
#include "script/script_flags.h"
#include "script/sighash.h"
#include "script/sigchecker.h"
#include "script/verify.h"
#include "textforms/base58_address.h"
#include "util/process_settings.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/masternode_collateral_test.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wallettest;

constexpr CAmount QVX = PILTS_PER_COIN;
const CAmount D10 = 10 * QVX + 10000;
const CAmount D1 = QVX + 1000;
const CAmount D01 = QVX / 10 + 100;
const std::string WALLET_FILE = "wallet.dat";

// Tip at height 20; a file-backed wallet holding keys a and b.
class CloakPayWalletTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        ForceSetArg("-keypool", "2");
        CWalletDB create(WALLET_FILE, "cr+");
        wallet = std::make_unique<CWallet>(WALLET_FILE);
        LOCK2(cs_main, wallet->cs_wallet);
        chain = fixture.Activate(20);
        wallet->AddKey(a);
        wallet->AddKey(b);
        wallet->AddKey(c);
    }
    void TearDown() override
    {
        wallet.reset();
        fLiteMode = false;
        fMasternodeMode = false;
        fReindex = false;
        mixingClientSettings.nRounds = DEFAULT_MIXING_ROUNDS;
        mixingClientSettings.nAmount = DEFAULT_MIXING_AMOUNT;
        WipeArg("-keypool");
        WalletDbTest::TearDown();
    }

    static CTxOut To(const CKey& key, CAmount value) { return CTxOut(value, P2PKH(key)); }
    std::vector<CTxOut> ToA(const std::vector<CAmount>& values) const
    {
        std::vector<CTxOut> outputs;
        for (const CAmount v : values) outputs.push_back(To(a, v));
        return outputs;
    }

    // A confirmed payment from outside; its depth is 21 - nHeight.
    const CWalletTx& Receive(const std::vector<CTxOut>& outputs, int nHeight = 10)
    {
        return Track(RecordIn(*wallet, SpendTx({COutPoint(chaintest::TestHash(++nForeign), 0)}, outputs),
                              chain[nHeight]));
    }
    // A confirmed spend of own outpoints: a mixing round when all its outputs are denominations.
    const CWalletTx& Spend(const std::vector<COutPoint>& prevouts, const std::vector<CTxOut>& outputs, int nHeight)
    {
        return Track(RecordIn(*wallet, SpendTx(prevouts, outputs, ++nForeign), chain[nHeight]));
    }
    static std::vector<COutPoint> AllOf(const CWalletTx& wtx)
    {
        std::vector<COutPoint> outpoints;
        for (unsigned int i = 0; i < wtx.vout.size(); i++) outpoints.emplace_back(wtx.GetHash(), i);
        return outpoints;
    }

    // Loads the record and lists its own unspent outputs as start-up does after loading.
    const CWalletTx& Track(const CWalletTx& wtx)
    {
        CWalletTx& stored = Load(*wallet, wtx);
        LOCK2(cs_main, wallet->cs_wallet);
        for (unsigned int i = 0; i < stored.vout.size(); i++) {
            if (wallet->IsMineOutput(stored.vout[i]) != OWN_NONE && !wallet->IsSpent(stored.GetHash(), i)) {
                wallet->setOwnUnspent.insert(COutPoint(stored.GetHash(), i));
            }
        }
        return stored;
    }

    chaintest::ActiveChainFixture fixture;
    std::vector<CBlockIndex*> chain;
    std::unique_ptr<CWallet> wallet;
    const CKey a = NewKey(), b = NewKey(), c = NewKey(), foreign = NewKey();
    uint32_t nForeign = 0;
};

TEST_F(CloakPayWalletTest, BalancesAndAverageRounds)
{
    // Own unspent denominations of 0, 1 and 2 rounds, and coins that are none.
    const CWalletTx& r0 = Receive(ToA({D1, D01, 5 * QVX, 300000}));
    const CWalletTx& r1 = Spend({COutPoint(r0.GetHash(), 0)}, ToA({D01, D01}), 11);
    const CWalletTx& r2 = Spend({COutPoint(r1.GetHash(), 0)}, ToA({D01}), 12);
    LOCK2(cs_main, wallet->cs_wallet);
    ASSERT_EQ(wallet->GetCappedOutpointCloakPayRounds(COutPoint(r2.GetHash(), 0)), 2);

    EXPECT_EQ(wallet->GetDenominatedBalance(false), 3 * D01);
    EXPECT_EQ(wallet->GetDenominatedBalance(true), 0); // nothing trusted at depth 0
    EXPECT_EQ(wallet->GetAnonymizedBalance(), D01);
    // D01 * 0/2 + D01 * 1/2 + D01 * 2/2, each term truncated.
    EXPECT_EQ(wallet->GetNormalizedAnonymizedBalance(), D01 / 2 + D01);
    EXPECT_FLOAT_EQ(wallet->GetAverageAnonymizedRounds(), 1.0f);
    EXPECT_EQ(wallet->CountInputsWithAmount(D01), 3);
    EXPECT_EQ(wallet->CountInputsWithAmount(D1), 0);      // spent
    EXPECT_EQ(wallet->CountInputsWithAmount(5 * QVX), 0); // no denomination
    EXPECT_TRUE(wallet->IsDenominated(COutPoint(r1.GetHash(), 1)));
    EXPECT_FALSE(wallet->IsDenominated(COutPoint(r0.GetHash(), 2)));
    EXPECT_FALSE(wallet->IsDenominated(COutPoint(r0.GetHash(), 9)));
    EXPECT_FALSE(wallet->IsDenominated(COutPoint(chaintest::TestHash(999), 0)));

    // The credit stays cached until the amounts are forgotten; one round then counts as mixed.
    mixingClientSettings.nRounds = 1;
    EXPECT_EQ(wallet->GetAnonymizedBalance(), D01);
    wallet->MarkAllDirty();
    EXPECT_EQ(wallet->GetAnonymizedBalance(), 2 * D01);
    // No rounds configured: every denomination counts whole, nothing divides by zero.
    mixingClientSettings.nRounds = 0;
    EXPECT_EQ(wallet->GetNormalizedAnonymizedBalance(), 3 * D01);

    fLiteMode = true;
    EXPECT_EQ(wallet->GetDenominatedBalance(false), 0);
    EXPECT_EQ(wallet->GetAnonymizedBalance(), 0);
    EXPECT_EQ(wallet->GetNormalizedAnonymizedBalance(), 0);
    EXPECT_EQ(wallet->GetAverageAnonymizedRounds(), 0.0f);
}

TEST_F(CloakPayWalletTest, NoDenominationsAverageZeroRounds)
{
    Receive(ToA({5 * QVX}));
    EXPECT_EQ(wallet->GetAverageAnonymizedRounds(), 0.0f);
    EXPECT_EQ(wallet->GetNormalizedAnonymizedBalance(), 0);
}

TEST_F(CloakPayWalletTest, CollateralTransaction)
{
    CMutableTransaction tx;
    std::string strReason;
    EXPECT_FALSE(wallet->HasCollateralInputs());
    tx.vout.emplace_back(1, P2PKH(a));
    EXPECT_FALSE(wallet->CreateCollateralTransaction(tx, strReason));
    EXPECT_EQ(strReason, "CloakPay requires a collateral transaction and could not locate an acceptable input!");
    EXPECT_TRUE(tx.vout.empty());

    const CWalletTx& coins = Receive(ToA({5 * QVX, 300000}));
    EXPECT_TRUE(wallet->HasCollateralInputs());
    CMixTxIn txin;
    CAmount nValue = 0;
    ASSERT_TRUE(wallet->GetCollateralTxIn(txin, nValue));
    EXPECT_EQ(txin.prevout, COutPoint(coins.GetHash(), 1));
    EXPECT_EQ(txin.scriptPrevOut, P2PKH(a));
    EXPECT_EQ(txin.nSequence, 0xFFFFFFFFu);
    EXPECT_TRUE(txin.scriptSig.empty());
    EXPECT_FALSE(txin.fSigned);
    EXPECT_EQ(nValue, 300000);

    ASSERT_TRUE(wallet->TopUpKeyPool());
    const size_t nPoolBefore = wallet->KeypoolCountExternalKeys();
    ASSERT_TRUE(wallet->CreateCollateralTransaction(tx, strReason));
    ASSERT_EQ(tx.vin.size(), 1u);
    ASSERT_EQ(tx.vout.size(), 1u);
    EXPECT_EQ(tx.vin[0].prevout, COutPoint(coins.GetHash(), 1));
    EXPECT_EQ(tx.vout[0].nValue, 200000);
    // The change key is the wallet's and is used for good.
    EXPECT_EQ(wallet->IsMineOutput(tx.vout[0]), OWN_SPENDABLE);
    EXPECT_EQ(wallet->KeypoolCountExternalKeys(), nPoolBefore - 1);
    // Signed with all | anyone-can-pay (the signer adds the fork-id bit), and valid: a session adds
    // the others' inputs beside it.
    std::vector<unsigned char> vchSig;
    CScript::const_iterator pc = tx.vin[0].scriptSig.begin();
    opcodetype opcode;
    ASSERT_TRUE(tx.vin[0].scriptSig.GetOp(pc, opcode, vchSig));
    ASSERT_FALSE(vchSig.empty());
    EXPECT_EQ(vchSig.back() & ~SIGHASH_FORKID, SIGHASH_ALL | SIGHASH_ANYONECANPAY);
    EXPECT_TRUE(VerifyScript(tx.vin[0].scriptSig, P2PKH(a), STANDARD_SCRIPT_VERIFY_FLAGS,
                             MutableTransactionSignatureChecker(&tx, 0)));

    // 200000 gives 100000, which is no collateral value itself.
    LOCK2(cs_main, wallet->cs_wallet);
    wallet->LockCoin(COutPoint(coins.GetHash(), 1));
    Receive(ToA({200000}));
    ASSERT_TRUE(wallet->CreateCollateralTransaction(tx, strReason));
    EXPECT_EQ(tx.vout[0].nValue, 100000);
    EXPECT_FALSE(IsCollateralValue(tx.vout[0].nValue));
}

TEST_F(CloakPayWalletTest, ConvertListAppendsWhatItFinds)
{
    const CWalletTx& coins = Receive(ToA({D1, 5 * QVX}));
    const std::vector<CTxIn> inputs{CTxIn(COutPoint(coins.GetHash(), 1)), CTxIn(COutPoint(chaintest::TestHash(999), 0)),
                                    CTxIn(COutPoint(coins.GetHash(), 7)), CTxIn(COutPoint(coins.GetHash(), 0))};
    std::vector<CAmount> amounts{42};
    LogCapture log;
    LOCK(wallet->cs_wallet);
    EXPECT_TRUE(wallet->ConvertList(inputs, amounts));
    EXPECT_EQ(amounts, (std::vector<CAmount>{42, 5 * QVX, D1}));
    EXPECT_NE(log.Take().find("CWallet::ConvertList -- Couldn't find transaction\n"), std::string::npos);
}

TEST_F(CloakPayWalletTest, GroupingFiltersAndCache)
{
    // a: plain coins, a denomination, a collateral value, a coin of 2 rounds and dust; b: only
    // 0.005 QVX; c: 100001 pilts (never counted) and 1000009, together below the smallest
    // denomination.
    const CWalletTx& r0 = Receive({To(a, 5 * QVX), To(a, 3 * QVX), To(a, D1), To(a, 300000), To(a, 100001),
                                   To(b, QVX / 200), To(c, 100001), To(c, 1000009), To(foreign, 7 * QVX)});
    const CWalletTx& r1 = Spend({COutPoint(r0.GetHash(), 2)}, ToA({D01}), 11);
    Spend({COutPoint(r1.GetHash(), 0)}, ToA({D01, D01}), 12);
    dbtest::DebugCategories debug({"selectcoins"});
    LOCK2(cs_main, wallet->cs_wallet);

    std::vector<CAddressTallyItem> vecTally;
    {
        LogCapture log;
        ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(vecTally, true, true, true));
        const std::string text = log.Take();
        EXPECT_EQ(text.find("using cache"), std::string::npos);
        EXPECT_NE(text.find("SelectCoinsGrouppedByAddresses - vecTallyRet:\n  " + CFerroxAddress(a.GetPubKey().GetID()).ToString() + " 8.000000\n"),
                  std::string::npos);
    }
    ASSERT_EQ(vecTally.size(), 1u);
    EXPECT_EQ(vecTally[0].txdest, CTxDestination(a.GetPubKey().GetID()));
    EXPECT_EQ(vecTally[0].nAmount, 8 * QVX);
    ASSERT_EQ(vecTally[0].vecTxIn.size(), 2u);
    EXPECT_EQ(vecTally[0].vecTxIn[0].prevout, COutPoint(r0.GetHash(), 0));
    EXPECT_EQ(vecTally[0].vecTxIn[0].nSequence, 0xFFFFFFFFu);

    // The second call reads the cache; a lock in between makes the next one walk again.
    {
        LogCapture log;
        std::vector<CAddressTallyItem> vecCached;
        ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(vecCached, true, true, true));
        EXPECT_NE(log.Take().find("SelectCoinsGrouppedByAddresses - using cache for non-denom inputs 1\n"),
                  std::string::npos);
        EXPECT_EQ(vecCached.size(), 1u);
    }
    wallet->LockCoin(COutPoint(r0.GetHash(), 1));
    {
        LogCapture log;
        ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(vecTally, true, true, true));
        EXPECT_EQ(log.Take().find("using cache"), std::string::npos);
        EXPECT_EQ(vecTally[0].nAmount, 5 * QVX);
    }
    // Without skipping unconfirmed coins the cache is neither read nor filled.
    wallet->MarkAllDirty();
    {
        LogCapture log;
        ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(vecTally, true, true, false));
        ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(vecTally, true, true, false));
        EXPECT_EQ(log.Take().find("using cache"), std::string::npos);
        EXPECT_FALSE(wallet->fTallyCacheNonDenomValid);
    }

    // With denominations, the coins still short of the configured rounds join; not anonymizable:
    // every spendable unlocked coin, smallest amount first.
    ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(vecTally, false, true, true));
    ASSERT_EQ(vecTally.size(), 1u);
    EXPECT_EQ(vecTally[0].nAmount, 5 * QVX); // the two coins of 2 rounds are mixed already
    mixingClientSettings.nRounds = 3;
    wallet->MarkAllDirty();
    ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(vecTally, false, true, true));
    EXPECT_EQ(vecTally[0].nAmount, 5 * QVX + 2 * D01);
    ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(vecTally, false, false, true));
    ASSERT_EQ(vecTally.size(), 3u);
    EXPECT_EQ(vecTally[0].nAmount, QVX / 200);
    EXPECT_EQ(vecTally[1].nAmount, 100001 + 1000009);
    EXPECT_EQ(vecTally[2].nAmount, 5 * QVX + 2 * D01 + 300000 + 100001);
}

TEST_F(CloakPayWalletTest, MasternodeCollateralStaysOutOfMixing)
{
    const CWalletTx& coins = Receive(ToA({10000 * QVX, 5 * QVX, 3 * QVX, QVX / 2, 300000}));
    LOCK2(cs_main, wallet->cs_wallet);
    fMasternodeMode = true;
    std::vector<CAddressTallyItem> vecTally;
    ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(vecTally, true, true, false));
    EXPECT_EQ(vecTally[0].nAmount, 8 * QVX + QVX / 2);

    // By priority, the largest coins first; the collateral never, whatever the maximum.
    std::vector<CTxIn> vecTxIn;
    CAmount nValue = 0;
    ASSERT_TRUE(wallet->SelectCoinsForMixing(QVX, 84 * QVX / 10, vecTxIn, nValue, -2, 0));
    EXPECT_EQ(nValue, 8 * QVX);
    ASSERT_EQ(vecTxIn.size(), 2u);
    EXPECT_EQ(vecTxIn[0].prevout, COutPoint(coins.GetHash(), 1));
    EXPECT_EQ(vecTxIn[1].prevout, COutPoint(coins.GetHash(), 2));
    ASSERT_TRUE(wallet->SelectCoinsForMixing(QVX, MAX_MONEY, vecTxIn, nValue, -2, 0));
    EXPECT_EQ(nValue, 8 * QVX + QVX / 2);
    // Coins below a tenth of the minimum are left out.
    EXPECT_FALSE(wallet->SelectCoinsForMixing(10 * QVX, MAX_MONEY, vecTxIn, nValue, -2, 0));
    EXPECT_EQ(nValue, 8 * QVX);

    // Not a masternode: the coin is just a large one, taken first.
    fMasternodeMode = false;
    ASSERT_TRUE(wallet->SelectCoinsForMixing(QVX, MAX_MONEY, vecTxIn, nValue, -2, 0));
    EXPECT_EQ(vecTxIn[0].prevout, COutPoint(coins.GetHash(), 0));
}

TEST_F(CloakPayWalletTest, NeedsToBeAnonymizedBalance)
{
    struct Case {
        const char* name;
        CAmount nPlain;     // one non-denominated coin
        int nMixedD10;      // denominations of 10 QVX with 2 rounds
        CAmount nMin;
        CAmount nExpected;
    };
    const std::vector<Case> cases{
        // 1000 - 1200.012 + 1 QVX, left as it is: only the two caps lower it.
        {"more mixed than configured", 50 * QVX, 120, QVX, 1000 * QVX - 120 * D10 + QVX},
        {"cut to the anonymizable balance", 50 * QVX, 0, QVX, 50 * QVX},
        {"cut to the pool maximum", 200 * QVX, 0, QVX, 9 * D10},
        {"anonymizable below the minimum", 200 * QVX, 0, 300 * QVX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wallet = std::make_unique<CWallet>(WALLET_FILE);
        {
            LOCK(wallet->cs_wallet);
            wallet->AddKey(a);
        }
        Receive(ToA({c.nPlain}));
        if (c.nMixedD10 > 0) {
            const CWalletTx& r0 = Receive(ToA(std::vector<CAmount>(c.nMixedD10, D10)));
            const CWalletTx& r1 = Spend(AllOf(r0), ToA(std::vector<CAmount>(c.nMixedD10, D10)), 11);
            Spend(AllOf(r1), ToA(std::vector<CAmount>(c.nMixedD10, D10)), 12);
        }
        EXPECT_EQ(wallet->GetAnonymizedBalance(), c.nMixedD10 * D10);
        EXPECT_EQ(wallet->GetNeedsToBeAnonymizedBalance(c.nMin), c.nExpected);
    }
    fLiteMode = true;
    EXPECT_EQ(wallet->GetNeedsToBeAnonymizedBalance(QVX), 0);
    EXPECT_EQ(wallet->GetAnonymizableBalance(), 0);
}

TEST_F(CloakPayWalletTest, AnonymizableBalance)
{
    // a: 2 QVX plain; b: exactly one denomination; c: a plain amount short of a smallest
    // denomination and the collateral charge.
    Receive({To(a, 2 * QVX), To(b, D1), To(c, GetSmallestDenomination() + 50000)});
    EXPECT_EQ(wallet->GetAnonymizableBalance(false, true), 2 * QVX + D1);
    EXPECT_EQ(wallet->GetAnonymizableBalance(true, true), 2 * QVX);
}

TEST_F(CloakPayWalletTest, SelectCoinsByDenominations)
{
    const CWalletTx& coins = Receive(ToA({D1, D1, D01, D01, D10}));
    const int nD1 = 1 << 1, nD01 = 1 << 2;
    LOCK2(cs_main, wallet->cs_wallet);
    std::vector<CMixTxIn> vecTxIn;
    std::vector<COutput> vCoins;
    CAmount nValue = 0;

    // Both asked denominations up to the maximum (a minimum reached earlier would let the walk
    // stop at random); every input carries its script.
    ASSERT_TRUE(wallet->SelectCoinsByDenominations(nD1 | nD01, 2 * D1 + 2 * D01, 2 * D1 + 2 * D01, vecTxIn, vCoins,
                                                   nValue, 0, 2));
    EXPECT_EQ(nValue, 2 * D1 + 2 * D01);
    ASSERT_EQ(vecTxIn.size(), vCoins.size());
    std::set<CAmount> values;
    for (size_t i = 0; i < vecTxIn.size(); i++) {
        EXPECT_EQ(vecTxIn[i].prevout.hash, coins.GetHash());
        EXPECT_EQ(vecTxIn[i].scriptPrevOut, P2PKH(a));
        EXPECT_EQ(vecTxIn[i].nSequence, 0xFFFFFFFFu);
        values.insert(vCoins[i].tx->vout[vCoins[i].i].nValue);
    }
    EXPECT_EQ(values, (std::set<CAmount>{D1, D01}));

    struct Failure {
        const char* name;
        int nDenom;
        CAmount nMin, nMax;
        int nRoundsMin, nRoundsMax;
    };
    const std::vector<Failure> failures{
        {"rounds out of range", nD1, D1, 10 * D1, 1, 2},
        {"no such denomination bit", 1 << 4, 1, 10 * D1, 0, 2},
        {"a maximum below any coin", nD1, 0, 4, 0, 2},
        {"the minimum out of reach", nD01, 3 * D01, 10 * D1, 0, 2},
    };
    for (const Failure& f : failures) {
        EXPECT_FALSE(wallet->SelectCoinsByDenominations(f.nDenom, f.nMin, f.nMax, vecTxIn, vCoins, nValue,
                                                        f.nRoundsMin, f.nRoundsMax))
            << f.name;
    }
}

bool Logged(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

// What the call wrote to the log.
template <typename Call>
std::string LogOf(Call call)
{
    LogCapture log;
    call();
    return log.Take();
}

TEST_F(CloakPayWalletTest, MasternodeOutpointAndKeys)
{
    COutPoint outpoint;
    CPubKey pubkey;
    CKey key;
    const auto lookup = [&](const std::string& strHash, const std::string& strIndex) {
        bool fFound = true;
        const std::string text =
            LogOf([&] { fFound = wallet->GetMasternodeOutpointAndKeys(outpoint, pubkey, key, strHash, strIndex); });
        return fFound ? std::string("found") : text;
    };
    EXPECT_TRUE(Logged(lookup("", ""), "CWallet::GetMasternodeOutpointAndKeys -- Could not locate any valid masternode vin\n"));

    const CWalletTx& coins = Receive(ToA({QVX, 10000 * QVX}));
    {
        LOCK(wallet->cs_wallet);
        wallet->LockCoin(COutPoint(coins.GetHash(), 1)); // a locked collateral is still found
    }
    const std::string strHash = coins.GetHash().GetHex();
    ASSERT_EQ(lookup("", ""), "found");
    EXPECT_EQ(outpoint, COutPoint(coins.GetHash(), 1));
    EXPECT_EQ(pubkey, a.GetPubKey());
    EXPECT_EQ(key.GetPrivKey(), a.GetPrivKey());
    EXPECT_EQ(lookup(strHash, "1"), "found");
    // "abc" reads as index 0, which is no collateral; digits beyond an int match nothing.
    const std::string strNotFound = "CWallet::GetMasternodeOutpointAndKeys -- Could not locate specified masternode vin\n";
    EXPECT_TRUE(Logged(lookup(strHash, "abc"), strNotFound));
    EXPECT_TRUE(Logged(lookup(strHash, "99999999999999999999"), strNotFound));

    // A watched collateral has no private key; one paid to a script refers to no key.
    EXPECT_TRUE(wallet->AddWatchOnly(P2PKH(foreign)));
    const CWalletTx& watched = Receive({To(foreign, 10000 * QVX)});
    EXPECT_TRUE(Logged(lookup(watched.GetHash().GetHex(), "0"),
                       "CWallet::GetOutpointAndKeysFromOutput -- Private key for address is not known\n"));
    EXPECT_TRUE(wallet->AddWatchOnly(CScript() << OP_TRUE));
    const CWalletTx& scripted = Receive({CTxOut(10000 * QVX, CScript() << OP_TRUE)});
    EXPECT_TRUE(Logged(lookup(scripted.GetHash().GetHex(), "0"),
                       "CWallet::GetOutpointAndKeysFromOutput -- Address does not refer to a key\n"));

    // While reindexing both lookups refuse silently.
    fReindex = true;
    EXPECT_EQ(lookup("", ""), "");
    LOCK2(cs_main, wallet->cs_wallet);
    std::vector<COutput> vCoins;
    wallet->AvailableCoins(vCoins, true, nullptr, false, ONLY_MASTERNODE_COLLATERAL);
    ASSERT_FALSE(vCoins.empty());
    bool fFound = true;
    EXPECT_EQ(LogOf([&] { fFound = wallet->GetOutpointAndKeysFromOutput(vCoins[0], outpoint, pubkey, key); }), "");
    EXPECT_FALSE(fFound);
}

// An installed collateral test decides what the collateral search takes; every other reader of
// the wallet's coins keeps the real values.
TEST_F(CloakPayWalletTest, InstalledCollateralTestDecidesTheCollateralSearch)
{
    const CWalletTx& coins = Receive(ToA({QVX, 2 * QVX}));
    const COutPoint chosen(coins.GetHash(), 1);
    SetMasternodeCollateralTest([&](const COutPoint& outpoint, const CTxOut&) { return outpoint == chosen; });
    COutPoint outpoint;
    CPubKey pubkey;
    CKey key;
    const bool fFound = wallet->GetMasternodeOutpointAndKeys(outpoint, pubkey, key);
    SetMasternodeCollateralTest(nullptr);
    ASSERT_TRUE(fFound);
    EXPECT_EQ(outpoint, chosen);
    EXPECT_EQ(pubkey, a.GetPubKey());
    EXPECT_EQ(wallet->GetBalance(), 3 * QVX);
    EXPECT_FALSE(wallet->GetMasternodeOutpointAndKeys(outpoint, pubkey, key));
}

} // namespace
