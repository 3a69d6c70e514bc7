// The accounting entry's stored form: its comment with the value map behind a NUL, the limits a
// stored entry must keep to be read back, and the numbering of entries.
#include "wallet_db_test_util.h"
#include "wallet_records_fixture.h"

#include "wallet/accounting_entry.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace wallettest;
using dbtest::RawBytes;

std::string Stored(const CAccountingEntry& entry) { return SerializedHex(entry); }
CAccountingEntry ReadBack(const std::string& hex) { return FromHex<CAccountingEntry>(hex); }

// The stored value up to the comment: stream version, amount, time, other account.
std::string Head(const CAccountingEntry& entry)
{
    return VERSION_HEX + LeHex(static_cast<uint64_t>(entry.nCreditDebit), 8) + LeHex(static_cast<uint64_t>(entry.nTime), 8) +
           StrHex(entry.strOtherAccount);
}

TEST(AccountingEntryTest, TheOrderPositionTravelsBehindTheComment)
{
    const CAccountingEntry entry = FixedEntry();
    // "abc", NUL, a map of one entry "n" -> "7": nine bytes.
    EXPECT_EQ(Stored(entry), Head(entry) + "09" + "616263" + "00" + "01" + "016e" + "0137");
    const CAccountingEntry read = ReadBack(Stored(entry));
    EXPECT_EQ(read.strComment, "abc");
    EXPECT_EQ(read.nOrderPos, 7);
    EXPECT_TRUE(read.mapValue.empty());
    EXPECT_EQ(read.nCreditDebit, -100);
    EXPECT_EQ(read.nTime, 1500000000);
    EXPECT_EQ(read.strOtherAccount, "other");
    // The account and number live in the record's key, not here.
    EXPECT_EQ(read.strAccount, "");
    EXPECT_EQ(read.nEntryNo, 0u);

    // Nothing to carry: the comment stands alone, and reads back without a position.
    CAccountingEntry plain = entry;
    plain.nOrderPos = -1;
    EXPECT_EQ(Stored(plain), Head(plain) + StrHex("abc"));
    EXPECT_EQ(ReadBack(Stored(plain)).nOrderPos, -1);

    // Writing leaves the entry as it was.
    EXPECT_EQ(entry.strComment, "abc");
    EXPECT_TRUE(entry.mapValue.empty());
}

TEST(AccountingEntryTest, OtherValuesAndExtraBytesSurvive)
{
    // A stored comment of an older program: a map without "n", then bytes of its own.
    const std::string tail = "01" + StrHex("k") + StrHex("v") + "deadbeef";
    const std::string stored = Head(FixedEntry()) + LeHex(3 + 1 + tail.size() / 2, 1) + "616263" + "00" + tail;
    CAccountingEntry read = ReadBack(stored);
    EXPECT_EQ(read.strComment, "abc");
    EXPECT_EQ(read.nOrderPos, -1);
    EXPECT_EQ(read.mapValue, (mapValue_t{{"k", "v"}}));
    EXPECT_EQ(HexEncode(read.vchExtraData), "deadbeef");

    // Written back they come after the map, which now also carries the position.
    read.nOrderPos = 2;
    const std::string again = "02" + StrHex("k") + StrHex("v") + StrHex("n") + StrHex("2") + "deadbeef";
    EXPECT_EQ(Stored(read), Head(FixedEntry()) + LeHex(3 + 1 + again.size() / 2, 1) + "616263" + "00" + again);
    const CAccountingEntry twice = ReadBack(Stored(read));
    EXPECT_EQ(twice.nOrderPos, 2);
    EXPECT_EQ(twice.mapValue, read.mapValue);
    EXPECT_EQ(twice.vchExtraData, read.vchExtraData);

    // A position that is not a number reads leniently.
    for (const auto& [text, nOrderPos] : std::vector<std::pair<std::string, int64_t>>{{"abc", 0}, {"-4x", -4}, {" 9", 9}}) {
        const std::string map = "01" + StrHex("n") + StrHex(text);
        EXPECT_EQ(ReadBack(Head(FixedEntry()) + LeHex(3 + 1 + map.size() / 2, 1) + "616263" + "00" + map).nOrderPos,
                  nOrderPos)
            << text;
    }
}

TEST(AccountingEntryTest, DamagedCommentsFailTheRead)
{
    const std::vector<std::string> values{
        // The part after the NUL claims two map entries and holds one.
        Head(FixedEntry()) + "08" + "616263" + "00" + "02" + StrHex("k") + "00",
        // Too short for the comment's length.
        Head(FixedEntry()) + "09" + "616263",
    };
    for (const std::string& value : values) {
        CDataStream ss(ParseHex(value), SER_DISK, CLIENT_VERSION);
        CAccountingEntry entry;
        EXPECT_THROW(ss >> entry, std::ios_base::failure) << value;
    }
}

class AccountingEntryRecordTest : public WalletDbTest
{
protected:
    // The numbers of the "acentry" records of account "acct", in key order.
    static std::vector<uint64_t> Numbers(CWalletDB& db)
    {
        std::vector<uint64_t> numbers;
        for (uint64_t n = 0; n < 100; ++n) {
            if (db.Exists(std::make_pair(std::string("acentry"), std::make_pair(std::string("acct"), n)))) {
                numbers.push_back(n);
            }
        }
        return numbers;
    }
};

// The stored other account and comment must stay within 65536 bytes and the comment free of NUL
// bytes: otherwise the entry could not be read back as written, and is refused.
TEST_F(AccountingEntryRecordTest, EntriesThatWouldNotReadBackAreRefused)
{
    CWalletDB db("wallet.dat", "cr+");
    const auto key = [](uint64_t n) { return std::make_pair(std::string("acentry"), std::make_pair(std::string("acct"), n)); };
    // "n" -> "7" adds NUL, the count, and four bytes.
    const size_t nRoom = MAX_ACCOUNTING_ENTRY_TEXT - 6;
    struct Case {
        const char* what;
        std::string strOtherAccount;
        std::string strComment;
        bool fStored;
    };
    const std::vector<Case> cases{
        {"other account at the limit", std::string(MAX_ACCOUNTING_ENTRY_TEXT, 'o'), "abc", true},
        {"other account over it", std::string(MAX_ACCOUNTING_ENTRY_TEXT + 1, 'o'), "abc", false},
        {"stored comment at the limit", "", std::string(nRoom, 'c'), true},
        {"stored comment over it", "", std::string(nRoom + 1, 'c'), false},
        {"NUL in the comment", "", std::string("a\0b", 3), false},
    };
    uint64_t n = 1;
    for (const Case& c : cases) {
        CAccountingEntry entry = FixedEntry();
        entry.strOtherAccount = c.strOtherAccount;
        entry.strComment = c.strComment;
        EXPECT_EQ(db.WriteAccountingEntry(n, entry), c.fStored) << c.what;
        EXPECT_EQ(db.Exists(key(n)), c.fStored) << c.what;
        if (c.fStored) {
            CAccountingEntry read;
            ASSERT_TRUE(db.Read(key(n), read)) << c.what;
            EXPECT_EQ(read.strOtherAccount, c.strOtherAccount) << c.what;
            EXPECT_EQ(read.strComment, c.strComment) << c.what;
            EXPECT_EQ(read.nOrderPos, 7) << c.what;
        }
        ++n;
    }

    // Stored by another program, an over-long text fails the read.
    CAccountingEntry entry = FixedEntry();
    entry.strOtherAccount.assign(MAX_ACCOUNTING_ENTRY_TEXT + 1, 'o');
    ASSERT_TRUE(db.Write(key(50), entry));
    CAccountingEntry read;
    EXPECT_FALSE(db.Read(key(50), read));
}

TEST_F(AccountingEntryRecordTest, NumberingGoesOnFromTheHighestNumber)
{
    CWalletDB db("wallet.dat", "cr+");
    // As loading a file whose highest entry is 41 leaves it.
    nAccountingEntryCounter = 41;
    CAccountingEntry entry = FixedEntry();
    entry.nEntryNo = 3;
    EXPECT_TRUE(db.WriteAccountingEntry(entry));
    EXPECT_TRUE(db.WriteAccountingEntry(entry));
    EXPECT_EQ(Numbers(db), (std::vector<uint64_t>{42, 43}));
    EXPECT_EQ(entry.nEntryNo, 3u);

    // A refused entry takes no number.
    CAccountingEntry refused = entry;
    refused.strComment.push_back('\0');
    EXPECT_FALSE(db.WriteAccountingEntry(refused));
    EXPECT_EQ(nAccountingEntryCounter, 43u);

    // At a number of its own an entry replaces what stood there.
    entry.nCreditDebit = 1;
    EXPECT_TRUE(db.WriteAccountingEntry(42, entry));
    CAccountingEntry read;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("acentry"), std::make_pair(std::string("acct"), uint64_t{42})), read));
    EXPECT_EQ(read.nCreditDebit, 1);
    EXPECT_EQ(Numbers(db), (std::vector<uint64_t>{42, 43}));
    nAccountingEntryCounter = 0;
}

} // namespace
