// Loading the wallet file: the result of each kind of record problem, the repairs and upgrades a
// clean load writes back, the order positions given to old items, and the whole-file walks of
// transactions and accounting entries.
#include "chain/log_capture.h"
#include "wallet_file_fixture.h"
#include "wallet_records_fixture.h"
#include "wallet_test_util.h"

#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "textforms/base58_address.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "wallet/key_metadata.h"
#include "wallet/key_pool.h"
#include "wallet/master_key.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wallettest;

class WalletLoadTest : public RegtestWalletFileTest
{
protected:
    void TearDown() override
    {
        WipeArg("-rescan");
        RegtestWalletFileTest::TearDown();
    }

    // Writes records through a handle, then loads a fresh wallet from the file.
    WalletLoadResult WriteAndLoad(const std::function<void(CWalletDB&)>& write)
    {
        {
            CWalletDB walletdb(WALLET_FILE);
            write(walletdb);
        }
        wallet = std::make_unique<CWallet>(WALLET_FILE);
        return CWalletDB(WALLET_FILE).LoadWallet(*wallet);
    }

    template <typename T>
    bool ReadRecord(const std::string& strKey, T& value)
    {
        return CWalletDB(WALLET_FILE).Read(strKey, value);
    }

    std::unique_ptr<CWallet> wallet;
};

TEST_F(WalletLoadTest, VersionGates)
{
    EXPECT_EQ(WriteAndLoad([](CWalletDB& db) { EXPECT_TRUE(db.WriteMinVersion(5020201)); }), LOAD_TOO_NEW);
    EXPECT_TRUE(wallet->mapAddressBook.empty());
    EXPECT_EQ(WriteAndLoad([](CWalletDB& db) {
                  EXPECT_TRUE(db.WriteMinVersion(5020200));
                  EXPECT_TRUE(db.WriteName(CFerroxAddress(CScriptID(CScript() << OP_TRUE)).ToString(), "x"));
              }),
              LOAD_OK);
    EXPECT_EQ(wallet->GetVersion(), 5020200);
    EXPECT_EQ(wallet->mapAddressBook.size(), 1u);

    // An old "version" of 10300 counts as 300 and is upgraded by a clean load.
    EXPECT_EQ(WriteAndLoad([](CWalletDB& db) { EXPECT_TRUE(db.WriteVersion(10300)); }), LOAD_OK);
    int nVersion = 0;
    ASSERT_TRUE(ReadRecord("version", nVersion));
    EXPECT_EQ(nVersion, 5020200);
}

TEST_F(WalletLoadTest, KeyRecordsWithAndWithoutCheckValue)
{
    const CKey key = FixedKey(0x21);
    const CPubKey pubkey = key.GetPubKey();
    const CPrivKey privkey = key.GetPrivKey();

    // Without check value the pair is verified and loads.
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  EXPECT_TRUE(db.Write(std::make_pair(std::string("key"), pubkey), privkey));
              }),
              LOAD_OK);
    EXPECT_TRUE(wallet->HaveKey(pubkey.GetID()));
    // A key without metadata dates the wallet from the beginning.
    EXPECT_EQ(wallet->nFirstKeyTime, 1);

    // A wrong check value is corrupt key material: nothing after the walk is written.
    LogCapture log;
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  EXPECT_TRUE(db.Write(std::make_pair(std::string("key"), pubkey),
                                       std::make_pair(privkey, dbtest::Filled(7))));
                  EXPECT_TRUE(db.WriteVersion(10300));
              }),
              LOAD_CORRUPT);
    EXPECT_NE(log.Take().find("Error reading wallet database: CPubKey/CPrivKey corrupt"), std::string::npos);
    int nVersion = 0;
    ASSERT_TRUE(ReadRecord("version", nVersion));
    EXPECT_EQ(nVersion, 10300);
}

TEST_F(WalletLoadTest, ADuplicateMasterKeyIdIsCorruptKeyMaterial)
{
    CWallet scratch;
    CWalletLoadState state;
    CMasterKey masterKey;
    masterKey.vchCryptedKey.assign(48, 1);
    masterKey.vchSalt.assign(8, 2);
    for (int i = 0; i < 2; ++i) {
        CDataStream ssKey(SER_DISK, CLIENT_VERSION);
        CDataStream ssValue(SER_DISK, CLIENT_VERSION);
        ssKey << std::make_pair(std::string("mkey"), uint32_t(7));
        ssValue << masterKey;
        std::string strType;
        std::string strErr;
        LOCK2(cs_main, scratch.cs_wallet);
        EXPECT_EQ(ReadWalletRecord(scratch, ssKey, ssValue, state, strType, strErr), i == 0);
        EXPECT_EQ(strType, "mkey");
        EXPECT_TRUE(IsKeyType(strType));
        if (i == 1) {
            EXPECT_EQ(strErr, "Error reading wallet database: duplicate CMasterKey id 7");
        }
    }
    EXPECT_EQ(scratch.nLastMasterKeyId, 7u);
    EXPECT_FALSE(IsKeyType("hdpubkey"));
}

TEST_F(WalletLoadTest, OtherBadRecordsAreSkippedAndATxAsksForARescan)
{
    CWallet owner;
    const CWalletTx wtx = TxAt(owner, 1, 10, 0);
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  EXPECT_TRUE(db.Write(std::make_pair(std::string("tx"), dbtest::Filled(9)), wtx));
                  EXPECT_TRUE(db.WriteVersion(10300));
              }),
              LOAD_RECORDS_SKIPPED);
    EXPECT_TRUE(wallet->mapWallet.empty());
    EXPECT_TRUE(GetArgBool("-rescan", false));
    int nVersion = 0;
    ASSERT_TRUE(ReadRecord("version", nVersion));
    EXPECT_EQ(nVersion, 10300);

    // An "hdpubkey" under another key is not key material either.
    const CHDPubKey hdPubKey = FixedHDPubKey(FixedChain(false));
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  EXPECT_TRUE(db.EraseTx(dbtest::Filled(9)));
                  EXPECT_TRUE(db.Write(std::make_pair(std::string("hdpubkey"), FixedKey(3).GetPubKey()), hdPubKey));
              }),
              LOAD_RECORDS_SKIPPED);
}

TEST_F(WalletLoadTest, AnOldTransactionLayoutIsRepairedAndWrittenBack)
{
    CWallet owner;
    CWalletTx wtx = TxAt(owner, 1, 10, 0);
    wtx.fReceivedTimeIsTxTime = 31500;
    LogCapture log;
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) { EXPECT_TRUE(db.WriteTx(wtx.GetHash(), wtx)); }), LOAD_OK);
    EXPECT_NE(log.Take().find("LoadWallet() repairing tx ver=31500 " + wtx.GetHash().ToString()), std::string::npos);
    EXPECT_EQ(wallet->mapWallet.at(wtx.GetHash()).fReceivedTimeIsTxTime, 0u);
    CWalletTx stored;
    ASSERT_TRUE(CWalletDB(WALLET_FILE).Read(std::make_pair(std::string("tx"), wtx.GetHash()), stored));
    EXPECT_EQ(stored.fReceivedTimeIsTxTime, 0u);
}

TEST_F(WalletLoadTest, FirstKeyTime)
{
    const CKey a = FixedKey(0x31);
    const CKey b = FixedKey(0x32);
    // Two keys, one with metadata: the other has no birth time.
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  EXPECT_TRUE(db.WriteKey(a.GetPubKey(), a.GetPrivKey(), CKeyMetadata(500)));
                  EXPECT_TRUE(db.Write(std::make_pair(std::string("key"), b.GetPubKey()), b.GetPrivKey()));
              }),
              LOAD_OK);
    EXPECT_EQ(wallet->nFirstKeyTime, 1);

    // A birth time of 0 stays the earliest whatever comes after it.
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  EXPECT_TRUE(db.Erase(std::make_pair(std::string("key"), b.GetPubKey())));
                  EXPECT_TRUE(db.Write(std::make_pair(std::string("keymeta"), a.GetPubKey()), CKeyMetadata(0)));
                  EXPECT_TRUE(db.Write(std::make_pair(std::string("keymeta"), b.GetPubKey()), CKeyMetadata(900)));
              }),
              LOAD_OK);
    EXPECT_EQ(wallet->nFirstKeyTime, 1);

    // Any watched script, whatever its flag, dates the wallet from the beginning.
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  EXPECT_TRUE(db.Write(std::make_pair(std::string("keymeta"), a.GetPubKey()), CKeyMetadata(500)));
                  EXPECT_TRUE(db.Erase(std::make_pair(std::string("keymeta"), b.GetPubKey())));
                  EXPECT_TRUE(db.Write(std::make_pair(std::string("watchs"), CScript() << OP_TRUE), '0'));
              }),
              LOAD_OK);
    EXPECT_EQ(wallet->nFirstKeyTime, 1);
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) { EXPECT_TRUE(db.EraseWatchOnly(CScript() << OP_TRUE)); }), LOAD_OK);
    EXPECT_EQ(wallet->nFirstKeyTime, 500);
}

TEST_F(WalletLoadTest, AnOldEncryptedFileNeedsARewriteWithoutItsKeyPool)
{
    const CKey key = FixedKey(0x41);
    CKeyPool pool;
    pool.vchPubKey = key.GetPubKey();
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  EXPECT_TRUE(db.WriteCryptedKey(key.GetPubKey(), std::vector<unsigned char>(48, 5), CKeyMetadata(1)));
                  EXPECT_TRUE(db.WritePool(1, pool));
                  EXPECT_TRUE(db.WriteVersion(40000));
              }),
              LOAD_NEEDS_REWRITE);
    int nVersion = 0;
    ASSERT_TRUE(ReadRecord("version", nVersion));
    EXPECT_EQ(nVersion, 40000);
    int64_t nOrderPosNext = 0;
    EXPECT_FALSE(ReadRecord("orderposnext", nOrderPosNext));

    CWallet rewritten(WALLET_FILE);
    bool fFirstRun = true;
    EXPECT_EQ(rewritten.LoadWallet(fFirstRun), LOAD_NEEDS_REWRITE);
    EXPECT_EQ(rewritten.KeypoolCountExternalKeys(), 0u);
    EXPECT_EQ(rewritten.nKeysLeftSinceAutoBackup, 0);
    CKeyPool stored;
    EXPECT_FALSE(CWalletDB(WALLET_FILE).ReadPool(1, stored));
}

// A pool entry whose key the wallet does not hold (a salvage may lose the key and keep the entry)
// never reaches the pools, whatever record type holds the keys that are there: "hdpubkey" records
// are read after the pool's.
TEST_F(WalletLoadTest, PoolEntriesNamingKeysNotHeldAreLeftOut)
{
    const CKey plain = FixedKey(0x51);
    const CPubKey lostExternal = FixedKey(0x52).GetPubKey();
    const CPubKey lostInternal = FixedKey(0x53).GetPubKey();
    CHDPubKey derived;
    derived.extPubKey.pubkey = FixedKey(0x54).GetPubKey();
    LogCapture log;
    ASSERT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  ASSERT_TRUE(db.WriteKey(plain.GetPubKey(), plain.GetPrivKey(), CKeyMetadata(1)));
                  ASSERT_TRUE(db.WriteHDPubKey(derived, CKeyMetadata(1)));
                  ASSERT_TRUE(db.WritePool(1, CKeyPool(plain.GetPubKey(), false)));
                  ASSERT_TRUE(db.WritePool(2, CKeyPool(lostExternal, false)));
                  ASSERT_TRUE(db.WritePool(3, CKeyPool(lostInternal, true)));
                  ASSERT_TRUE(db.WritePool(4, CKeyPool(derived.extPubKey.pubkey, true)));
              }),
              LOAD_OK);
    EXPECT_EQ(wallet->setExternalKeyPool, std::set<int64_t>{1});
    EXPECT_EQ(wallet->setInternalKeyPool, std::set<int64_t>{4});
    EXPECT_EQ(wallet->nKeysLeftSinceAutoBackup, 1);
    EXPECT_NE(log.Take().find("2 key pool entries (the first at index 2) name keys the wallet does not hold"),
              std::string::npos);
    // The file is left as it is: the key may come back with an import.
    CKeyPool stored;
    EXPECT_TRUE(CWalletDB(WALLET_FILE).ReadPool(2, stored));

    // Should such an entry be in a pool all the same, a key export leaves it out instead of failing.
    wallet->setExternalKeyPool.insert(2);
    std::set<CKeyID> setReserve;
    LogCapture exportLog;
    ASSERT_NO_THROW(wallet->GetAllReserveKeys(setReserve));
    EXPECT_EQ(setReserve, (std::set<CKeyID>{plain.GetPubKey().GetID(), derived.extPubKey.pubkey.GetID()}));
    EXPECT_NE(exportLog.Take().find("whose key the wallet does not hold"), std::string::npos);
}

TEST_F(WalletLoadTest, UnorderedItemsGetPositionsInTimeOrder)
{
    CWallet owner;
    const CWalletTx a = TxAt(owner, 1, 10, -1);
    const CWalletTx b = TxAt(owner, 2, 20, 0);
    CAccountingEntry c;
    c.nCreditDebit = 3;
    c.nTime = 30;
    EXPECT_EQ(WriteAndLoad([&](CWalletDB& db) {
                  EXPECT_TRUE(db.WriteTx(a.GetHash(), a));
                  EXPECT_TRUE(db.WriteTx(b.GetHash(), b));
                  EXPECT_TRUE(db.WriteAccountingEntry(5, c));
              }),
              LOAD_OK);
    EXPECT_EQ(wallet->mapWallet.at(a.GetHash()).nOrderPosition, 0);
    EXPECT_EQ(wallet->mapWallet.at(b.GetHash()).nOrderPosition, 1);
    ASSERT_EQ(wallet->listAccountingEntries.size(), 1u);
    EXPECT_EQ(wallet->listAccountingEntries.front().nOrderPos, 2);
    EXPECT_EQ(wallet->nNextOrderPos, 3);
    // The history follows the new positions.
    std::vector<int64_t> vPositions;
    for (const auto& item : wallet->mapOrderedItems) vPositions.push_back(item.first);
    EXPECT_EQ(vPositions, (std::vector<int64_t>{0, 1, 2}));

    // Everything moved was written back: a second load finds it ordered.
    auto reloaded = std::make_unique<CWallet>(WALLET_FILE);
    EXPECT_EQ(CWalletDB(WALLET_FILE).LoadWallet(*reloaded), LOAD_OK);
    EXPECT_EQ(reloaded->mapWallet.at(a.GetHash()).nOrderPosition, 0);
    EXPECT_EQ(reloaded->mapWallet.at(b.GetHash()).nOrderPosition, 1);
    EXPECT_EQ(reloaded->listAccountingEntries.front().nOrderPos, 2);
    EXPECT_EQ(reloaded->nNextOrderPos, 3);
}

TEST_F(WalletLoadTest, AccountingEntriesAreListedByAccountInKeyOrder)
{
    CWalletDB db(WALLET_FILE);
    EXPECT_EQ(db.GetAccountCreditDebit("nobody"), 0);
    for (const auto& [strAccount, nNumber, nAmount] :
         std::vector<std::tuple<std::string, uint64_t, CAmount>>{{"a", 1, 10}, {"a", 256, 20}, {"b", 2, 40}}) {
        CAccountingEntry entry;
        entry.strAccount = strAccount;
        entry.nCreditDebit = nAmount;
        ASSERT_TRUE(db.WriteAccountingEntry(nNumber, entry));
    }
    std::list<CAccountingEntry> entries;
    db.ListAccountCreditDebit("a", entries);
    std::vector<uint64_t> vNumbers;
    for (const CAccountingEntry& entry : entries) vNumbers.push_back(entry.nEntryNo);
    // Little-endian keys: 256 sorts before 1.
    EXPECT_EQ(vNumbers, (std::vector<uint64_t>{256, 1}));
    EXPECT_EQ(db.GetAccountCreditDebit("a"), 30);
    EXPECT_EQ(db.GetAccountCreditDebit("*"), 70);
}

// The serialized form of a wallet transaction, to compare records whole.
std::string Bytes(const CWalletTx& wtx)
{
    CDataStream ss(SER_DISK, WALLET_DB_VERSION);
    ss << wtx;
    return ss.str();
}

// The zap erases the transactions and the best block and keeps what the rescan must restore in
// the same transaction, so that a start after a crash at any later point finds it.
TEST_F(WalletLoadTest, ZappingKeepsWhatTheRescanRestoresInTheFile)
{
    CWallet owner;
    CWalletTx a = TxAt(owner, 1, 10, 0);
    a.mapTxValues["comment"] = "rent";
    const CWalletTx b = TxAt(owner, 2, 20, 1);
    CBlockLocator tip;
    tip.vHave.push_back(dbtest::Filled(0x42));
    {
        CWalletDB db(WALLET_FILE);
        EXPECT_TRUE(db.WriteTx(a.GetHash(), a));
        EXPECT_TRUE(db.WriteTx(b.GetHash(), b));
        EXPECT_TRUE(db.WriteName("x", "y"));
        EXPECT_TRUE(db.WriteBestBlock(tip));
    }
    CWallet zapper(WALLET_FILE);
    ASSERT_EQ(zapper.ZapWalletTransactions(ZAP_KEEP_METADATA), LOAD_OK);
    const auto Zapped = [&] {
        std::vector<uint256> vHashes;
        std::vector<CWalletTx> vZapped;
        EXPECT_TRUE(CWalletDB(WALLET_FILE).FindZappedTx(vHashes, vZapped));
        std::map<uint256, std::string> stored;
        for (const CWalletTx& wtx : vZapped) stored[wtx.GetHash()] = Bytes(wtx);
        EXPECT_EQ(vHashes.size(), vZapped.size());
        return stored;
    };
    const std::map<uint256, std::string> expected{{a.GetHash(), Bytes(a)}, {b.GetHash(), Bytes(b)}};
    EXPECT_EQ(Zapped(), expected);
    std::vector<uint256> vHashes;
    std::vector<CWalletTx> vLeft;
    EXPECT_EQ(CWalletDB(WALLET_FILE).FindWalletTx(zapper, vHashes, vLeft), LOAD_OK);
    EXPECT_TRUE(vLeft.empty());
    int nMode = 0;
    EXPECT_TRUE(CWalletDB(WALLET_FILE).ReadZapPending(nMode));
    EXPECT_EQ(nMode, ZAP_KEEP_METADATA);
    CBlockLocator locator;
    EXPECT_FALSE(CWalletDB(WALLET_FILE).ReadBestBlock(locator));
    std::string strLabel;
    EXPECT_TRUE(CWalletDB(WALLET_FILE).Read(std::make_pair(std::string("name"), std::string("x")), strLabel));
    // The load passes over the zap's records.
    wallet = std::make_unique<CWallet>(WALLET_FILE);
    EXPECT_EQ(CWalletDB(WALLET_FILE).LoadWallet(*wallet), LOAD_OK);
    EXPECT_TRUE(wallet->mapWallet.empty());

    // A zap that finds an unfinished one keeps that one's copies: the rescan that came between
    // found a again without its comment.
    CWalletTx aRescanned = a;
    aRescanned.mapTxValues.clear();
    const CWalletTx c = TxAt(owner, 3, 30, 2);
    {
        CWalletDB db(WALLET_FILE);
        EXPECT_TRUE(db.WriteTx(a.GetHash(), aRescanned));
        EXPECT_TRUE(db.WriteTx(c.GetHash(), c));
    }
    ASSERT_EQ(zapper.ZapWalletTransactions(ZAP_KEEP_METADATA), LOAD_OK);
    std::map<uint256, std::string> withC = expected;
    withC[c.GetHash()] = Bytes(c);
    EXPECT_EQ(Zapped(), withC);

    // Without metadata the copies go, the mark stays.
    ASSERT_EQ(zapper.ZapWalletTransactions(ZAP_DROP_METADATA), LOAD_OK);
    EXPECT_TRUE(Zapped().empty());
    EXPECT_TRUE(CWalletDB(WALLET_FILE).ReadZapPending(nMode));
    EXPECT_EQ(nMode, ZAP_DROP_METADATA);

    // The end of the zap erases its records, one that does not read among them.
    {
        CWalletDB db(WALLET_FILE);
        EXPECT_TRUE(db.WriteZappedTx(a.GetHash(), a));
        EXPECT_TRUE(db.Write(std::make_pair(std::string("zappedtx"), dbtest::Filled(0xee)), std::string("junk")));
    }
    vHashes.clear();
    std::vector<CWalletTx> vZapped;
    EXPECT_TRUE(CWalletDB(WALLET_FILE).FindZappedTx(vHashes, vZapped));
    EXPECT_EQ(vHashes.size(), 2u);
    EXPECT_EQ(vZapped.size(), 1u);
    EXPECT_TRUE(CWalletDB(WALLET_FILE).EraseZapRecords());
    EXPECT_TRUE(Zapped().empty());
    EXPECT_FALSE(CWalletDB(WALLET_FILE).ReadZapPending(nMode));
}

TEST_F(WalletLoadTest, AnUnreadableTransactionStopsTheZapBeforeItChangesAnything)
{
    CWallet owner;
    const CWalletTx a = TxAt(owner, 1, 10, 0);
    CBlockLocator tip;
    tip.vHave.push_back(dbtest::Filled(0x42));
    {
        CWalletDB db(WALLET_FILE);
        EXPECT_TRUE(db.WriteTx(a.GetHash(), a));
        EXPECT_TRUE(db.Write(std::make_pair(std::string("tx"), dbtest::Filled(0xee)), std::string("junk")));
        EXPECT_TRUE(db.WriteBestBlock(tip));
    }
    CWallet zapper(WALLET_FILE);
    EXPECT_EQ(zapper.ZapWalletTransactions(ZAP_KEEP_METADATA), LOAD_CORRUPT);
    CWalletTx stored;
    EXPECT_TRUE(CWalletDB(WALLET_FILE).Read(std::make_pair(std::string("tx"), a.GetHash()), stored));
    int nMode = 0;
    EXPECT_FALSE(CWalletDB(WALLET_FILE).ReadZapPending(nMode));
    EXPECT_FALSE(CWalletDB(WALLET_FILE).HasZappedTx(a.GetHash()));
    CBlockLocator locator;
    ASSERT_TRUE(CWalletDB(WALLET_FILE).ReadBestBlock(locator));
    EXPECT_EQ(locator.vHave, tip.vHave);
}

} // namespace
