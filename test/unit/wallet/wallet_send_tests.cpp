// Rescanning, creating, committing, funding and rebroadcasting wallet transactions in process, on
// the committed regtest chain and the node's pool, with the chain's coinbase key in the wallet.
#include "armed_db_syncs.h"
#include "chain/log_capture.h"
#include "validation/node_fixture.h"
#include "wallet_db_test_util.h"

#include "chain/chain_settings.h"
#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "net/connman.h"
#include "util/datadir.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "wallet/reserve_key.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr CAmount QVX = PILTS_PER_COIN;
const char* const WALLET_FILE = "wallet.dat";

CScript P2PKHOf(const CKey& key) { return GetScriptForDestination(key.GetPubKey().GetID()); }

CKey FreshKey()
{
    CKey key;
    key.MakeNewKey(true);
    return key;
}

class WalletSendTest : public nodetest::NodeTest
{
protected:
    WalletSendTest() : NodeTest(true, {"-keypool=3"}) {}

    void SetUp() override
    {
        NodeTest::SetUp();
        LoadFixture();
        { CWalletDB create(WALLET_FILE, "cr+"); }
        wallet = std::make_unique<CWallet>(WALLET_FILE);
        {
            LOCK(wallet->cs_wallet);
            ASSERT_TRUE(wallet->AddKeyPubKey(signer.key.key, signer.key.pubkey));
            wallet->nFirstKeyTime = 0;
        }
        wallet->SetBroadcastTransactions(true);
        RegisterValidationInterface(wallet.get());
        saved = {payTxFee, minTxFee, maxTxFee, minRelayTxFee};
    }

    void TearDown() override
    {
        payTxFee = saved.payTxFee;
        minTxFee = saved.minTxFee;
        maxTxFee = saved.maxTxFee;
        minRelayTxFee = saved.minRelayTxFee;
        UnregisterValidationInterface(wallet.get());
        wallet.reset();
        wallettest::ResetBitdb();
        NodeTest::TearDown();
    }

    // The fixture's coins in the wallet: a rescan from genesis.
    int Rescan(const CBlockIndex** ppUnread = nullptr)
    {
        const CBlockIndex* genesis;
        {
            LOCK(cs_main);
            genesis = chainActive.Genesis();
        }
        return wallet->ScanForWalletTransactions(genesis, true, ppUnread);
    }

    // Creates a payment of the recipients; on failure the reason.
    std::string Create(const std::vector<CRecipient>& vecSend, CWalletTx& wtx, CReserveKey& key,
                       const CCoinControl* control = nullptr, bool fSwiftLock = false, bool fSign = true)
    {
        std::string strReason;
        nFee = -1;
        nChangePos = -5;
        if (wallet->CreateTransaction(vecSend, wtx, key, nFee, nChangePos, strReason, control, fSign, ALL_COINS,
                                      fSwiftLock)) {
            return "";
        }
        return strReason.empty() ? "(no reason)" : strReason;
    }

    std::unique_ptr<CWallet> wallet;
    CAmount nFee = 0;
    int nChangePos = 0;
    struct Fees {
        CFeeRate payTxFee, minTxFee;
        CAmount maxTxFee;
        CFeeRate minRelayTxFee;
    } saved;
};

TEST_F(WalletSendTest, RescanFindsTheFixtureCoinsFromTheFirstKeyTime)
{
    const std::vector<CBlock>& blocks = nodetest::FixtureBlocks();
    int nPaying = 0;
    for (const CBlock& block : blocks) {
        for (const CTransaction& tx : block.vtx) {
            if (std::any_of(tx.vout.begin(), tx.vout.end(),
                            [&](const CTxOut& out) { return out.scriptPubKey == signer.key.script; })) {
                nPaying++;
            }
        }
    }
    ASSERT_GT(nPaying, 100);

    std::vector<int> progress;
    wallet->ShowProgress.connect([&](const std::string& title, int n) {
        EXPECT_EQ(title, "Rescanning...");
        progress.push_back(n);
    });
    EXPECT_EQ(Rescan(), nPaying);
    EXPECT_EQ(wallet->mapWallet.size(), static_cast<size_t>(nPaying));
    // (The regtest chain's progress estimate may stay flat: then no step lies between.)
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    for (size_t i = 1; i + 1 < progress.size(); i++) {
        EXPECT_GE(progress[i], 1);
        EXPECT_LE(progress[i], 99);
    }

    // Blocks more than two hours older than the first key are skipped: with a first key over two
    // hours after the tip nothing is read, and progress is 0 and 100 alone.
    const auto rescanWithFirstKeyTime = [&](int64_t nTime) {
        {
            LOCK(wallet->cs_wallet);
            wallet->nFirstKeyTime = nTime;
        }
        return Rescan();
    };
    EXPECT_EQ(rescanWithFirstKeyTime(Tip()->GetBlockTime() + 7200), 1);
    progress.clear();
    EXPECT_EQ(rescanWithFirstKeyTime(Tip()->GetBlockTime() + 7200 + 1), 0);
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
}

TEST_F(WalletSendTest, AnUnreadableBlockIsReportedAndKeepsTheStoredBestBlock)
{
    CBlockIndex* pindexBad;
    {
        LOCK(cs_main);
        pindexBad = chainActive[40];
    }
    const int32_t nFileSaved = pindexBad->nFile;
    pindexBad->nFile = 999; // no such block file

    const CBlockIndex* pUnread = nullptr;
    LogCapture log;
    const int nFound = Rescan(&pUnread);
    EXPECT_NE(log.Take().find("cannot read block 40"), std::string::npos);
    EXPECT_EQ(pUnread, pindexBad);
    EXPECT_EQ(wallet->GetWalletTx(nodetest::FixtureBlocks()[40].vtx[0].GetHash()), nullptr);

    // The chain's flushes now store nothing, so the next start scans the block again.
    CBlockLocator before;
    {
        LOCK(cs_main);
        wallet->SetBestChain(chainActive.GetLocator(pindexBad->pprev));
        wallet->SetBestChain(chainActive.GetLocator());
    }
    CWalletDB(WALLET_FILE).ReadBestBlock(before);
    EXPECT_TRUE(before.vHave.empty());

    // A later scan that reads it lifts the hold.
    pindexBad->nFile = nFileSaved;
    pUnread = pindexBad;
    EXPECT_EQ(Rescan(&pUnread), nFound + 1);
    EXPECT_EQ(pUnread, nullptr);
    EXPECT_NE(wallet->GetWalletTx(nodetest::FixtureBlocks()[40].vtx[0].GetHash()), nullptr);
    CBlockLocator after;
    {
        LOCK(cs_main);
        wallet->SetBestChain(chainActive.GetLocator());
    }
    ASSERT_TRUE(CWalletDB(WALLET_FILE).ReadBestBlock(after));
    EXPECT_EQ(after.vHave.front(), Tip()->GetBlockHash());
}

TEST_F(WalletSendTest, CreateTransactionFailures)
{
    Rescan();
    const CScript to = P2PKHOf(FreshKey());
    const std::string swiftLockDepth = "SwiftLock requires inputs with at least 6 confirmations, you might need to wait a "
                                 "few minutes and try again.";
    struct Case {
        const char* name;
        std::vector<CRecipient> vecSend;
        bool fSwiftLock;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"none", {}, false, "Transaction amounts must be positive"},
        {"negative", {{to, QVX, false}, {to, -1, false}}, false, "Transaction amounts must be positive"},
        {"above money", {{to, MAX_MONEY + 1, false}}, false, "Transaction amounts out of range"},
        {"sum above money", {{to, MAX_MONEY, false}, {to, MAX_MONEY, false}}, false,
         "Transaction amounts out of range"},
        {"dust", {{to, 100, false}}, false, "Transaction amount too small"},
        {"fee leaves dust", {{to, 600, true}}, false,
         "The transaction amount is too small to send after the fee has been deducted"},
        {"fee above amount", {{to, 600, true}}, true, "The transaction amount is too small to pay the fee"},
        {"too much", {{to, 100000 * QVX, false}}, false, "Insufficient funds."},
        {"too much, SwiftLock", {{to, 100000 * QVX, false}}, true, "Insufficient funds. " + swiftLockDepth},
    };
    for (const Case& c : cases) {
        CWalletTx wtx;
        CReserveKey key(wallet.get());
        EXPECT_EQ(Create(c.vecSend, wtx, key, nullptr, c.fSwiftLock), c.reason) << c.name;
    }

    // Coins worth more than SwiftLock's limit (a spork of 1 QVX here) cannot go as a lock request.
    struct LowLimit : CMasternodeLayerHooks {
        int64_t GetSporkValue(int nSporkID) const override
        {
            return nSporkID == SPORK_5_SWIFTLOCK_MAX_VALUE ? 1 : CMasternodeLayerHooks::GetSporkValue(nSporkID);
        }
    };
    SetMasternodeLayerHooks(std::make_shared<LowLimit>());
    {
        CCoinControl control;
        control.fAllowOtherInputs = true;
        control.Select(FixtureCoinbase(7));
        CWalletTx wtx;
        CReserveKey key(wallet.get());
        EXPECT_EQ(Create({{to, QVX / 2, false}}, wtx, key, &control, true),
                  " SwiftLock doesn't support sending values that high yet. Transactions are currently limited to 1 "
                  "QVX.");
    }
    SetMasternodeLayerHooks(nullptr);

    // An OP_RETURN output of 0 is no dust.
    CWalletTx wtx;
    CReserveKey key(wallet.get());
    EXPECT_EQ(Create({{CScript() << OP_RETURN, 0, false}}, wtx, key), "");

    // "-maxtxfee" below the relay fee of the size.
    maxTxFee = 1;
    EXPECT_EQ(Create({{to, QVX, false}}, wtx, key), "Transaction too large for fee policy");
}

TEST_F(WalletSendTest, ALockedWalletWithoutPoolKeysCannotMakeChange)
{
    { CWalletDB create("locked.dat", "cr+"); }
    CWallet locked("locked.dat");
    {
        LOCK(locked.cs_wallet);
        // An encrypted copy of the key that no master key opens: the coins are the wallet's, the
        // pool cannot be filled.
        ASSERT_TRUE(locked.AddCryptedKey(signer.key.pubkey, std::vector<unsigned char>(48, 1)));
        ASSERT_TRUE(locked.IsLocked());
    }
    const CBlockIndex* genesis;
    {
        LOCK(cs_main);
        genesis = chainActive.Genesis();
    }
    ASSERT_GT(locked.ScanForWalletTransactions(genesis, true), 100);
    CWalletTx wtx;
    CReserveKey key(&locked);
    std::string strReason;
    EXPECT_FALSE(locked.CreateTransaction({{P2PKHOf(FreshKey()), QVX / 3, false}}, wtx, key, nFee, nChangePos, strReason));
    EXPECT_EQ(strReason, "Keypool ran out, please call keypoolrefill first");
}

TEST_F(WalletSendTest, FeesAndOutputs)
{
    Rescan();
    const CKey k1 = FreshKey(), k2 = FreshKey(), k3 = FreshKey();

    // A fee of 10 taken from three payments: 4, 3 and 3, in recipient order.
    {
        minRelayTxFee = CFeeRate(10);
        maxTxFee = 10;
        CWalletTx wtx;
        CReserveKey key(wallet.get());
        ASSERT_EQ(Create({{P2PKHOf(k1), QVX, true}, {P2PKHOf(k2), QVX, true}, {P2PKHOf(k3), QVX, true}}, wtx, key),
                  "");
        EXPECT_EQ(nFee, 10);
        const auto valueTo = [&](const CKey& k) {
            for (const CTxOut& out : wtx.vout) {
                if (out.scriptPubKey == P2PKHOf(k)) return out.nValue;
            }
            return CAmount(-1);
        };
        EXPECT_EQ(valueTo(k1), QVX - 4);
        EXPECT_EQ(valueTo(k2), QVX - 3);
        EXPECT_EQ(valueTo(k3), QVX - 3);
        minRelayTxFee = saved.minRelayTxFee;
        maxTxFee = saved.maxTxFee;
    }

    // Dust change goes to the fee, and its key back to the pool.
    {
        CCoinControl control;
        const COutPoint coin = FixtureCoinbase(10);
        const CAmount nCoin = FixtureCoinbaseValue(10);
        control.Select(coin);
        ASSERT_TRUE(wallet->TopUpKeyPool());
        const size_t nPool = wallet->KeypoolCountExternalKeys();
        CWalletTx wtx;
        CReserveKey key(wallet.get());
        ASSERT_EQ(Create({{P2PKHOf(k1), nCoin - 400, false}}, wtx, key, &control), "");
        EXPECT_EQ(nChangePos, -1);
        EXPECT_EQ(wtx.vout.size(), 1u);
        EXPECT_EQ(nFee, 400);
        EXPECT_EQ(wallet->KeypoolCountExternalKeys(), nPool);
    }

    // Equal values: the 23-byte script-hash script before the 25-byte key-hash one. Without the
    // sign flag the inputs are empty, yet the fee is that of the signed size.
    {
        const CScript p2sh = GetScriptForDestination(CScriptID(P2PKHOf(k2)));
        ASSERT_EQ(p2sh.size(), 23u);
        CWalletTx wtx;
        CReserveKey key(wallet.get());
        ASSERT_EQ(Create({{P2PKHOf(k1), QVX, false}, {p2sh, QVX, false}}, wtx, key, nullptr, false, false), "");
        std::vector<size_t> sizes;
        for (const CTxOut& out : wtx.vout) {
            if (out.nValue == QVX) sizes.push_back(out.scriptPubKey.size());
        }
        EXPECT_EQ(sizes, (std::vector<size_t>{23, 25}));
        ASSERT_NE(nChangePos, -1);
        EXPECT_NE(wtx.vout[nChangePos].nValue, QVX);
        for (const CTxIn& txin : wtx.vin) EXPECT_TRUE(txin.scriptSig.empty());
        EXPECT_GE(nFee, CWallet::GetRequiredFee(wtx.GetTotalSize() + wtx.vin.size() * 100));
    }

    // SwiftLock: 10000 per input.
    {
        CCoinControl control;
        control.Select(FixtureCoinbase(11));
        control.Select(FixtureCoinbase(12));
        control.Select(FixtureCoinbase(13));
        CWalletTx wtx;
        CReserveKey key(wallet.get());
        ASSERT_EQ(Create({{P2PKHOf(k1), QVX, false}}, wtx, key, &control, true), "");
        EXPECT_EQ(wtx.vin.size(), 3u);
        EXPECT_GE(nFee, 30000);
    }
}

TEST_F(WalletSendTest, CommitFundAndCollateral)
{
    Rescan();
    const CScript to = P2PKHOf(FreshKey());
    CConnman connman;

    CCoinControl control;
    control.Select(FixtureCoinbase(5));
    CWalletTx first, second;
    CReserveKey key1(wallet.get()), key2(wallet.get());
    ASSERT_EQ(Create({{to, QVX, false}}, first, key1, &control), "");
    ASSERT_EQ(Create({{to, QVX / 2, false}}, second, key2, &control), "");

    ASSERT_EQ(wallet->CommitTransaction(first, key1, &connman), CommitResult::COMMITTED);
    EXPECT_TRUE(mempool.HasTransaction(first.GetHash()));
    {
        LOCK2(cs_main, wallet->cs_wallet);
        EXPECT_TRUE(wallet->IsSpent(FixtureCoinbase(5).hash, 0));
        EXPECT_EQ(wallet->mapRequestCounts.at(first.GetHash()), 0);
    }

    // The pool refuses a second spend of the coin: recorded, unrelayed.
    LogCapture log;
    EXPECT_EQ(wallet->CommitTransaction(second, key2, &connman), CommitResult::REFUSED);
    EXPECT_NE(log.Take().find("CommitTransaction(): Error: Transaction not valid\n"), std::string::npos);
    EXPECT_NE(wallet->GetWalletTx(second.GetHash()), nullptr);
    EXPECT_FALSE(mempool.HasTransaction(second.GetHash()));

    // Put back into the pool after it was cleared.
    mempool.Clear();
    wallet->ReacceptWalletTransactions();
    EXPECT_TRUE(mempool.HasTransaction(first.GetHash()));

    // Funding keeps the inputs there are, and their scripts.
    CMutableTransaction raw;
    raw.vin.emplace_back(FixtureCoinbase(6), CScript() << OP_1);
    raw.vout.emplace_back(FixtureCoinbaseValue(6) + QVX, to);
    CAmount nFundFee = 0;
    int nFundChange = -5;
    std::string strReason;
    ASSERT_TRUE(wallet->FundTransaction(raw, nFundFee, nFundChange, strReason, false)) << strReason;
    ASSERT_GE(raw.vin.size(), 2u);
    EXPECT_EQ(raw.vin[0].prevout, FixtureCoinbase(6));
    EXPECT_EQ(raw.vin[0].scriptSig, CScript() << OP_1);
    ASSERT_NE(nFundChange, -1);
    EXPECT_EQ(raw.vout.size(), 2u);
    EXPECT_GT(nFundFee, 0);

    // A governance collateral burns its amount under the object's hash, and pays its change to the
    // key the caller's reservation holds, which a commit then keeps.
    const uint256 hash = GetRandHash();
    CTransaction collateral;
    CReserveKey collateralKey(wallet.get());
    ASSERT_TRUE(wallet->GetBudgetSystemCollateralTX(collateral, collateralKey, hash, QVX / 2, false));
    const CScript burn = CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end());
    EXPECT_TRUE(std::any_of(collateral.vout.begin(), collateral.vout.end(),
                            [&](const CTxOut& out) { return out.scriptPubKey == burn && out.nValue == QVX / 2; }));
    CPubKey change;
    ASSERT_TRUE(collateralKey.GetReservedKey(change, true));
    const CScript changeScript = GetScriptForDestination(change.GetID());
    EXPECT_TRUE(std::any_of(collateral.vout.begin(), collateral.vout.end(),
                            [&](const CTxOut& out) { return out.scriptPubKey == changeScript; }));
}

// A payment whose record cannot be put on the disk leaves the wallet as it was and goes nowhere:
// the wallet might not know it after a restart, and would offer its coins again.
TEST_F(WalletSendTest, APaymentWhoseRecordCannotReachTheDiskIsNotSent)
{
    Rescan();
    CConnman connman;
    CCoinControl control;
    control.Select(FixtureCoinbase(7));
    CWalletTx wtx;
    CReserveKey key(wallet.get());
    ASSERT_EQ(Create({{P2PKHOf(FreshKey()), QVX, false}}, wtx, key, &control), "");
    ASSERT_NE(nChangePos, -1);
    const uint256 txid = wtx.GetHash();
    const auto poolSize = [&] { return wallet->KeypoolCountExternalKeys() + wallet->KeypoolCountInternalKeys(); };
    const size_t nPoolWithoutChange = poolSize();
    CBlockLocator stored;
    {
        LOCK(cs_main);
        stored = chainActive.GetLocator(chainActive.Genesis());
    }
    wallet->SetBestChain(stored);
    size_t nItems;
    {
        LOCK(wallet->cs_wallet);
        nItems = wallet->mapOrderedItems.size();
    }

    {
        const wallettest::FailingDbSyncs failing;
        LogCapture log;
        EXPECT_EQ(wallet->CommitTransaction(wtx, key, &connman), CommitResult::NOT_RECORDED);
        EXPECT_NE(log.Take().find("CommitTransaction(): Error: the transaction could not be recorded, it is not sent"),
                  std::string::npos);
        // The node stops, naming the write that failed.
        EXPECT_TRUE(ShutdownRequested());
        EXPECT_EQ(GetStatusWarning(),
                  "Failed to write to the wallet database (the checkpoint of wallet.dat failed: Input/output error)");

        // Nor does a later block move the stored best block past what the wallet may lack.
        LOCK(cs_main);
        wallet->SetBestChain(chainActive.GetLocator());
    }
    EXPECT_FALSE(mempool.HasTransaction(txid));
    EXPECT_EQ(wallet->GetWalletTx(txid), nullptr);
    EXPECT_EQ(poolSize(), nPoolWithoutChange + 1); // the change key went back
    {
        LOCK2(cs_main, wallet->cs_wallet);
        EXPECT_FALSE(wallet->IsSpent(FixtureCoinbase(7).hash, FixtureCoinbase(7).n));
        EXPECT_EQ(wallet->setOwnUnspent.count(FixtureCoinbase(7)), 1u);
        EXPECT_EQ(wallet->mapOutpointSpends.count(FixtureCoinbase(7)), 0u);
        EXPECT_EQ(wallet->mapOrderedItems.size(), nItems);
        EXPECT_EQ(wallet->mapRequestCounts.count(txid), 0u);
    }
    CBlockLocator after;
    ASSERT_TRUE(CWalletDB(WALLET_FILE).ReadBestBlock(after));
    EXPECT_EQ(after.vHave, stored.vHave);

    // The coin pays again.
    {
        CWalletTx again;
        CReserveKey key2(wallet.get());
        ASSERT_EQ(Create({{P2PKHOf(FreshKey()), QVX, false}}, again, key2, &control), "");
        EXPECT_EQ(again.vin[0].prevout, FixtureCoinbase(7));
    }

    // After a restart (the environment recovers the file from its log) its record, which reached
    // the log marked as not committed, is held as abandoned: nothing sends it, its coin pays.
    UnregisterValidationInterface(wallet.get());
    wallet.reset();
    wallettest::ResetBitdb();
    ASSERT_TRUE(bitdb.Open(GetDataDirectory()));
    wallet = std::make_unique<CWallet>(WALLET_FILE);
    RegisterValidationInterface(wallet.get());
    bool fFirstRun = false;
    {
        LogCapture log;
        ASSERT_EQ(wallet->LoadWallet(fFirstRun), LOAD_OK);
        EXPECT_NE(log.Take().find("LoadWallet: the payment " + txid.ToString() +
                                  " was never committed; it is held as abandoned"),
                  std::string::npos);
    }
    const CWalletTx* pwtx = wallet->GetWalletTx(txid);
    ASSERT_NE(pwtx, nullptr);
    EXPECT_TRUE(pwtx->IsMarkedAbandoned());
    EXPECT_FALSE(pwtx->fCommitPending);
    LOCK2(cs_main, wallet->cs_wallet);
    EXPECT_FALSE(wallet->IsSpent(FixtureCoinbase(7).hash, FixtureCoinbase(7).n));
}

// The caller of a payment the pool refuses is told it failed: it is held as abandoned, synced
// before the answer, so that its coin pays again and no resubmission sends it. A failure of that
// sync is the call's to answer, though the payment had been committed.
TEST_F(WalletSendTest, APaymentThePoolRefusesIsHeldAbandoned)
{
    Rescan();
    CConnman connman;
    CCoinControl control;
    control.Select(FixtureCoinbase(10));
    // The whole fee cap on a payment the relay fee prices at a few hundred pilts: absurd for the pool.
    payTxFee = CFeeRate(100 * QVX);
    struct Case {
        int nErr;
        bool fWriteFailureMet;
    };
    // The failing sync last: the first failure stops the node.
    for (const Case& c : {Case{0, false}, Case{EIO, true}}) {
        SCOPED_TRACE(c.nErr);
        CWalletTx wtx;
        CReserveKey key(wallet.get());
        ASSERT_EQ(Create({{P2PKHOf(FreshKey()), QVX, false}}, wtx, key, &control), "");
        const uint256 txid = wtx.GetHash();
        // The syncs from the moment it is marked abandoned.
        wallettest::ArmedDbSyncs syncs(c.nErr);
        const auto armed = wallet->NotifyTransactionChanged.connect([&](CWallet*, const uint256& hash, ChangeType) {
            const CWalletTx* pwtx = wallet->GetWalletTx(hash);
            if (hash == txid && pwtx && pwtx->IsMarkedAbandoned()) syncs.Arm();
        });
        const CDBWriteFailureWatch watch;
        LogCapture log;
        EXPECT_EQ(wallet->CommitTransaction(wtx, key, &connman), CommitResult::REFUSED);
        armed.disconnect();
        EXPECT_NE(log.Take().find("CommitTransaction(): Error: Transaction not valid\n"), std::string::npos);
        EXPECT_GE(syncs.Count(), 1);
        EXPECT_EQ(watch.Met(), c.fWriteFailureMet);
        EXPECT_EQ(ShutdownRequested(), c.fWriteFailureMet);

        const CWalletTx* pwtx = wallet->GetWalletTx(txid);
        ASSERT_NE(pwtx, nullptr);
        EXPECT_TRUE(pwtx->IsMarkedAbandoned());
        CWalletTx stored;
        ASSERT_TRUE(CWalletDB(WALLET_FILE).Read(std::make_pair(std::string("tx"), txid), stored));
        EXPECT_TRUE(stored.IsMarkedAbandoned());
        {
            LOCK2(cs_main, wallet->cs_wallet);
            EXPECT_FALSE(wallet->IsSpent(FixtureCoinbase(10).hash, FixtureCoinbase(10).n));
        }
        wallet->ReacceptWalletTransactions();
        EXPECT_FALSE(mempool.HasTransaction(txid));
    }
}

TEST_F(WalletSendTest, Rebroadcast)
{
    Rescan();
    CConnman connman;
    const CScript to = P2PKHOf(FreshKey());
    std::vector<uint256> txids;
    for (int h : {20, 21}) {
        CCoinControl control;
        control.Select(FixtureCoinbase(h));
        CWalletTx wtx;
        CReserveKey key(wallet.get());
        ASSERT_EQ(Create({{to, QVX, false}}, wtx, key, &control), "");
        ASSERT_EQ(wallet->CommitTransaction(wtx, key, nullptr), CommitResult::COMMITTED);
        txids.push_back(wtx.GetHash());
    }
    const int64_t nBest = GetTime();
    {
        LOCK(wallet->cs_wallet);
        wallet->mapWallet.at(txids[0]).nReceivedTime = static_cast<uint32_t>(nBest - 240);
        wallet->mapWallet.at(txids[1]).nReceivedTime = static_cast<uint32_t>(nBest - 360);
    }

    // 4 minutes before the block is too recent, 6 minutes is not.
    EXPECT_EQ(wallet->ResendTransactionsBefore(nBest - 300, &connman), (std::vector<uint256>{txids[1]}));
    EXPECT_TRUE(wallet->ResendTransactionsBefore(nBest, nullptr).empty());

    // The count a tick logs as rebroadcast, 0 when it logs none.
    const auto tick = [&](int64_t nBlockTime) {
        LogCapture log;
        LOCK(cs_main);
        wallet->ResendWalletTransactions(nBlockTime, &connman);
        const std::string text = log.Take();
        const std::string prefix = "ResendWalletTransactions: rebroadcast ";
        const size_t nPos = text.find(prefix);
        return nPos == std::string::npos ? 0 : std::stoi(text.substr(nPos + prefix.size()));
    };
    EXPECT_EQ(tick(nBest), 0); // the first tick only schedules
    SetMockTime(GetTime() + 1800);
    EXPECT_EQ(tick(nBest), 1);
    SetMockTime(GetTime() + 1800);
    EXPECT_EQ(tick(nBest - 1), 0); // no block since the last rebroadcast
    SetMockTime(GetTime() + 1800);
    EXPECT_EQ(tick(GetTime()), 2);

    // Broadcasting off: no relay and no resubmission.
    wallet->SetBroadcastTransactions(false);
    SetMockTime(GetTime() + 1800);
    EXPECT_EQ(tick(GetTime()), 0);
    EXPECT_TRUE(wallet->ResendTransactionsBefore(GetTime(), &connman).empty());
    mempool.Clear();
    wallet->ReacceptWalletTransactions();
    EXPECT_FALSE(mempool.HasTransaction(txids[0]));
}

TEST_F(WalletSendTest, NewTipsResubmitWhatLeftThePoolOnceStartUpHasResubmitted)
{
    Rescan();
    CCoinControl control;
    control.Select(FixtureCoinbase(22));
    CWalletTx wtx;
    CReserveKey key(wallet.get());
    ASSERT_EQ(Create({{P2PKHOf(FreshKey()), QVX, false}}, wtx, key, &control), "");
    ASSERT_EQ(wallet->CommitTransaction(wtx, key, nullptr), CommitResult::COMMITTED);
    const uint256 txid = wtx.GetHash();
    mempool.Clear();

    // Before the start-up resubmission, and during initial download, a tip does nothing.
    wallet->UpdatedBlockTip(nullptr, nullptr, false);
    EXPECT_FALSE(mempool.HasTransaction(txid));
    wallet->ResubmitOnNewTips();
    wallet->UpdatedBlockTip(nullptr, nullptr, true);
    EXPECT_FALSE(mempool.HasTransaction(txid));

    wallet->UpdatedBlockTip(nullptr, nullptr, false);
    EXPECT_TRUE(mempool.HasTransaction(txid));
    // Already in the pool: left alone.
    wallet->UpdatedBlockTip(nullptr, nullptr, false);
    EXPECT_TRUE(mempool.HasTransaction(txid));

    mempool.Clear();
    wallet->SetBroadcastTransactions(false);
    wallet->UpdatedBlockTip(nullptr, nullptr, false);
    EXPECT_FALSE(mempool.HasTransaction(txid));
}

} // namespace
