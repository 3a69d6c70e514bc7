// The wallet transaction's stored form: the fields the value map carries for it, the keys that
// never stay in the map, the older layouts it still reads, and its small helpers.
#include "wallet_db_test_util.h"
#include "wallet_records_fixture.h"

#include "wallet/wallet_tx.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace wallettest;
using dbtest::BlobHex;
using dbtest::Filled;

std::string Stored(const CWalletTx& wtx) { return SerializedHex(wtx); }
CWalletTx ReadBack(const std::string& hex) { return FromHex<CWalletTx>(hex); }

std::string TxHex() { return SerializedHex(FixedTransaction()); }

// A stored record around the value map mapHex (count and entries): no block, times 0.
std::string WithMap(const std::string& mapHex)
{
    return TxHex() + std::string(64, '0') + "00" + "ffffffff" + "00" + mapHex + "00" + LeHex(0, 4) + LeHex(0, 4) +
           "00" + "00";
}

const std::vector<std::string> STORED_KEYS{"fromaccount", "version", "spent", "n", "timesmart", "uncommitted"};

void ExpectNoStoredKeys(const CWalletTx& wtx, const std::string& when)
{
    for (const std::string& key : STORED_KEYS) EXPECT_EQ(wtx.mapTxValues.count(key), 0u) << key << " " << when;
}

TEST(WalletTxTest, ANewRecordStoresAnEmptyAccountAndNothingElse)
{
    const CWalletTx wtx(nullptr, FixedTransaction());
    EXPECT_EQ(Stored(wtx), WithMap("01" + StrHex("fromaccount") + "00"));
    ExpectNoStoredKeys(wtx, "after writing");
}

TEST(WalletTxTest, AllFieldsRoundTrip)
{
    CWalletTx wtx(nullptr, FixedTransaction());
    wtx.hashInBlock = Filled(0x42);
    wtx.nPosInBlock = 3;
    wtx.mapTxValues = {{"comment", "hi"}, {"to", "bob"}};
    wtx.vOrderFormEntries = {{"PaymentRequest", "x"}};
    wtx.fReceivedTimeIsTxTime = 31404;
    wtx.nReceivedTime = 1400000000;
    wtx.nSmartTime = 1400000005;
    wtx.fCreatedHere = true;
    wtx.strSourceAccount = "savings";
    wtx.nOrderPosition = 12;

    const std::string stored = Stored(wtx);
    EXPECT_EQ(stored, TxHex() + BlobHex(Filled(0x42)) +
                          "00" + "03000000" + "00" + "05" + StrHex("comment") + StrHex("hi") + StrHex("fromaccount") +
                          StrHex("savings") + StrHex("n") + StrHex("12") + StrHex("timesmart") + StrHex("1400000005") +
                          StrHex("to") + StrHex("bob") + "01" + StrHex("PaymentRequest") + StrHex("x") +
                          LeHex(31404, 4) + LeHex(1400000000, 4) + "01" + "00");
    // The map is back as it was.
    EXPECT_EQ(wtx.mapTxValues, (mapValue_t{{"comment", "hi"}, {"to", "bob"}}));

    const CWalletTx read = ReadBack(stored);
    EXPECT_EQ(read.GetHash(), FixedTransaction().GetHash());
    EXPECT_EQ(read.hashInBlock, wtx.hashInBlock);
    EXPECT_EQ(read.nPosInBlock, 3);
    EXPECT_EQ(read.mapTxValues, wtx.mapTxValues);
    EXPECT_EQ(read.vOrderFormEntries, wtx.vOrderFormEntries);
    EXPECT_EQ(read.fReceivedTimeIsTxTime, 31404u);
    EXPECT_EQ(read.nReceivedTime, 1400000000u);
    EXPECT_EQ(read.nSmartTime, 1400000005u);
    EXPECT_TRUE(read.fCreatedHere);
    EXPECT_EQ(read.strSourceAccount, "savings");
    EXPECT_EQ(read.nOrderPosition, 12);
    EXPECT_EQ(read.pwallet, nullptr);
    EXPECT_EQ(read.GetTxTime(), 1400000005);
}

// Values in the stored map as other programs (or damage) leave them, and what reading makes of
// them; none of the five keys stays in the map.
TEST(WalletTxTest, StoredMapValuesReadLeniently)
{
    struct Case {
        const char* what;
        std::string mapHex;
        uint32_t nSmartTime;
        int64_t nOrderPosition;
        std::string strSourceAccount;
        mapValue_t rest;
    };
    const std::vector<Case> cases{
        {"smart time beyond 32 bits", "01" + StrHex("timesmart") + StrHex("4294967297"), 1, -1, "", {}},
        {"smart time not a number", "01" + StrHex("timesmart") + StrHex("abc"), 0, -1, "", {}},
        {"position not a number", "01" + StrHex("n") + StrHex("abc"), 0, 0, "", {}},
        {"no account, old keys", "03" + StrHex("spent") + StrHex("1") + StrHex("version") + StrHex("2") + StrHex("x") + StrHex("y"),
         0, -1, "", {{"x", "y"}}},
        {"account", "01" + StrHex("fromaccount") + StrHex("a"), 0, -1, "a", {}},
        // A repeated key: the first stands.
        {"repeated key", "02" + StrHex("n") + StrHex("5") + StrHex("n") + StrHex("6"), 0, 5, "", {}},
    };
    for (const Case& c : cases) {
        const CWalletTx wtx = ReadBack(WithMap(c.mapHex));
        EXPECT_EQ(wtx.nSmartTime, c.nSmartTime) << c.what;
        EXPECT_EQ(wtx.nOrderPosition, c.nOrderPosition) << c.what;
        EXPECT_EQ(wtx.strSourceAccount, c.strSourceAccount) << c.what;
        EXPECT_EQ(wtx.mapTxValues, c.rest) << c.what;
        ExpectNoStoredKeys(wtx, c.what);
    }

    // Keys an in-memory map held before writing are gone after it.
    CWalletTx wtx(nullptr, FixedTransaction());
    wtx.mapTxValues = {{"version", "1"}, {"spent", "1"}, {"n", "3"}, {"comment", "c"}};
    Stored(wtx);
    EXPECT_EQ(wtx.mapTxValues, (mapValue_t{{"comment", "c"}}));
}

// A payment not yet committed carries the mark "uncommitted" = "1" in its value map; any value
// under that key reads back as the mark, and a record without it as none.
TEST(WalletTxTest, ThePendingCommitMarkTravelsInTheValueMap)
{
    CWalletTx wtx(nullptr, FixedTransaction());
    wtx.fCommitPending = true;
    const std::string stored = Stored(wtx);
    EXPECT_EQ(stored, WithMap("02" + StrHex("fromaccount") + "00" + StrHex("uncommitted") + StrHex("1")));
    ExpectNoStoredKeys(wtx, "after writing");
    EXPECT_TRUE(ReadBack(stored).fCommitPending);
    EXPECT_TRUE(ReadBack(WithMap("01" + StrHex("uncommitted") + "00")).fCommitPending);
    const CWalletTx plain = ReadBack(WithMap("01" + StrHex("fromaccount") + "00"));
    EXPECT_FALSE(plain.fCommitPending);
    ExpectNoStoredKeys(ReadBack(stored), "after reading");
}

TEST(WalletTxTest, OlderLayoutsAreRead)
{
    // A branch of two hashes, one previous transaction (with a branch of its own) and a set spent
    // flag: read and dropped.
    const std::string previous = TxHex() + BlobHex(Filled(0x77)) + "01" +
                                 BlobHex(Filled(0x78)) + "01000000";
    const std::string stored = TxHex() + BlobHex(Filled(0x42)) + "02" +
                               std::string(64, 'a') + std::string(64, 'b') + "05000000" + "01" + previous + "00" +
                               "00" + LeHex(0, 4) + LeHex(7, 4) + "00" + "01";
    const CWalletTx wtx = ReadBack(stored);
    EXPECT_EQ(wtx.hashInBlock, Filled(0x42));
    EXPECT_EQ(wtx.nPosInBlock, 5);
    EXPECT_EQ(wtx.nReceivedTime, 7u);
    EXPECT_EQ(wtx.nOrderPosition, -1);
    // Written again it takes the present layout.
    EXPECT_EQ(Stored(wtx).substr(TxHex().size() + 64, 2), "00");

    // Cut short anywhere, the record does not read.
    const std::string full = Stored(wtx);
    for (size_t nCut : {size_t{2}, TxHex().size() + 10, full.size() - 2}) {
        CDataStream ss(ParseHex(full.substr(0, full.size() - nCut)), SER_DISK, CLIENT_VERSION);
        CWalletTx cut;
        EXPECT_THROW(ss >> cut, std::ios_base::failure) << nCut;
    }
}

TEST(WalletTxTest, HelpersOfTheRecord)
{
    CWalletTx wtx(nullptr, FixedTransaction());
    EXPECT_TRUE(wtx.IsBlockHashUnset());
    EXPECT_FALSE(wtx.IsMarkedAbandoned());
    wtx.hashInBlock = ABANDON_HASH;
    EXPECT_TRUE(wtx.IsBlockHashUnset());
    EXPECT_TRUE(wtx.IsMarkedAbandoned());
    EXPECT_EQ(HexEncode(ABANDON_HASH.begin(), ABANDON_HASH.end()), "01" + std::string(62, '0'));
    wtx.hashInBlock = Filled(0x42);
    EXPECT_FALSE(wtx.IsBlockHashUnset());

    wtx.nReceivedTime = 10;
    EXPECT_EQ(wtx.GetTxTime(), 10);
    wtx.nSmartTime = 20;
    EXPECT_EQ(wtx.GetTxTime(), 20);

    wtx.fMemoCredit = true;
    wtx.fMemoChange = true;
    wtx.nMemoCredit = 5;
    const CWallet* const pwallet = reinterpret_cast<const CWallet*>(&wtx);
    wtx.AttachWallet(pwallet);
    EXPECT_EQ(wtx.pwallet, pwallet);
    EXPECT_FALSE(wtx.fMemoCredit);
    EXPECT_FALSE(wtx.fMemoChange);
}

class WalletTxRecordTest : public WalletDbTest
{
};

TEST_F(WalletTxRecordTest, WriteToDiskStoresTheRecordUnderItsId)
{
    CWalletTx wtx(nullptr, FixedTransaction());
    wtx.nOrderPosition = 4;
    wtx.mapTxValues["comment"] = "c";
    CWalletDB db("wallet.dat", "cr+");
    ASSERT_TRUE(wtx.WriteToDisk(&db));
    CWalletTx read;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("tx"), FixedTransaction().GetHash()), read));
    EXPECT_EQ(read.nOrderPosition, 4);
    EXPECT_EQ(read.mapTxValues, wtx.mapTxValues);
    EXPECT_TRUE(db.EraseTx(FixedTransaction().GetHash()));
    EXPECT_FALSE(db.Read(std::make_pair(std::string("tx"), FixedTransaction().GetHash()), read));
}

} // namespace
