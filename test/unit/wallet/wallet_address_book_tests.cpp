// The address book: labels and purposes with their records and change notifications, destination
// data, account lookup, and accounting entries.
#include "wallet_db_test_util.h"
#include "wallet_test_util.h"

#include "chainparams/chainparams.h"
#include "textforms/base58_address.h"
#include "util/base_chain_params.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace wallettest;

const std::string WALLET_FILE = "wallet.dat";

struct Notification {
    std::string strLabel;
    bool fIsMine;
    std::string strPurpose;
    ChangeType status;
};

class AddressBookTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        SelectParams(CBaseChainParams::REGTEST);
        CWalletDB create(WALLET_FILE, "cr+");
        wallet = std::make_unique<CWallet>(WALLET_FILE);
        // The slot captures this, so the wallet must go before the fixture does; TearDown resets
        // it first.
        wallet->NotifyAddressBookChanged.connect(
            [this](CWallet*, const CTxDestination&, const std::string& strLabel, bool fIsMine,
                   const std::string& strPurpose, ChangeType status) {
                notes.push_back({strLabel, fIsMine, strPurpose, status});
            });
    }
    // Undoes SetUp in reverse. The chain choice is global, so it is put back to MAIN for the tests
    // that follow.
    void TearDown() override
    {
        wallet.reset();
        SelectParams(CBaseChainParams::MAIN);
        WalletDbTest::TearDown();
    }

    // A fresh wallet object of the same file, loaded from it.
    std::unique_ptr<CWallet> Reloaded()
    {
        // This object shows what the file holds, not what the first wallet has in memory. notes
        // stays as it was, since the slot is connected to the first wallet alone.
        auto reloaded = std::make_unique<CWallet>(WALLET_FILE);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
        // function must return one.
        EXPECT_EQ(CWalletDB(WALLET_FILE).LoadWallet(*reloaded), LOAD_OK);
        return reloaded;
    }

    bool HasRecord(const std::string& strType, const CTxDestination& dest)
    {
        // Records are keyed by type and address text, and that text depends on the selected chain.
        return CWalletDB(WALLET_FILE).Exists(std::make_pair(strType, CFerroxAddress(dest).ToString()));
    }

    std::unique_ptr<CWallet> wallet;
    std::vector<Notification> notes;
};

TEST_F(AddressBookTest, LabelsAndPurposesAreStoredAndNotifiedWithTheirChangeKind)
{
    const CKey key = NewKey();
    {
        LOCK(wallet->cs_wallet);
        EXPECT_TRUE(wallet->AddKeyPubKey(key, key.GetPubKey()));
    }
    const CTxDestination own = key.GetPubKey().GetID();
    // The redeem script is never stored in the wallet, so this destination is not its own, and its
    // notifications carry fIsMine false.
    const CTxDestination other = CScriptID(CScript() << OP_TRUE);

    // A new destination without purpose keeps "unknown" and gets only its "name" record.
    EXPECT_TRUE(wallet->SetAddressBookEntry(other, "savings", ""));
    EXPECT_EQ(wallet->mapAddressBook.at(other).strPurpose, "unknown");
    EXPECT_TRUE(HasRecord("name", other));
    EXPECT_FALSE(HasRecord("purpose", other));

    // An update carries the purpose argument, not the stored one; an empty one leaves it.
    EXPECT_TRUE(wallet->SetAddressBookEntry(own, "", "receive"));
    EXPECT_TRUE(wallet->SetAddressBookEntry(own, "mine", ""));
    EXPECT_EQ(wallet->mapAddressBook.at(own).strPurpose, "receive");

    EXPECT_TRUE(wallet->DeleteAddressBookEntry(other));
    EXPECT_FALSE(HasRecord("name", other));
    EXPECT_EQ(wallet->mapAddressBook.count(other), 0u);

    // One row per change so far, in call order. The third carries an empty purpose though
    // "receive" is stored, and the deletion an empty label though it was "savings".
    const std::vector<std::tuple<std::string, bool, std::string, ChangeType>> expected = {
        {"savings", false, "", CT_NEW},
        {"", true, "receive", CT_NEW},
        {"mine", true, "", CT_UPDATED},
        {"", false, "", CT_DELETED},
    };
    ASSERT_EQ(notes.size(), expected.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(std::make_tuple(notes[i].strLabel, notes[i].fIsMine, notes[i].strPurpose, notes[i].status),
                  expected[i])
            << i;
    }

    const auto reloaded = Reloaded();
    ASSERT_EQ(reloaded->mapAddressBook.size(), 1u);
    EXPECT_EQ(reloaded->mapAddressBook.at(own).strLabel, "mine");
    EXPECT_EQ(reloaded->mapAddressBook.at(own).strPurpose, "receive");

    // Deleting an entry that was never written succeeds on a file-backed wallet.
    EXPECT_TRUE(wallet->DeleteAddressBookEntry(CScriptID(CScript() << OP_2)));
}

TEST_F(AddressBookTest, AWalletWithoutFileChangesTheBookButReportsNoWrite)
{
    CWallet memoryOnly;
    const CTxDestination dest = CScriptID(CScript() << OP_TRUE);
    // False means that nothing was written, not that nothing changed: the label is in memory all
    // the same.
    EXPECT_FALSE(memoryOnly.SetAddressBookEntry(dest, "x", "send"));
    EXPECT_EQ(memoryOnly.mapAddressBook.at(dest).strLabel, "x");
    LOCK(memoryOnly.cs_wallet);
    // Destination data reports success without a file, unlike the label calls, so the two kinds of
    // result cannot be read alike.
    EXPECT_TRUE(memoryOnly.AddDestData(dest, "k", "v"));
    EXPECT_TRUE(memoryOnly.EraseDestData(dest, "k"));
    EXPECT_FALSE(memoryOnly.DeleteAddressBookEntry(dest));
    EXPECT_TRUE(memoryOnly.mapAddressBook.empty());
}

TEST_F(AddressBookTest, DestinationData)
{
    const CTxDestination dest = CScriptID(CScript() << OP_TRUE);
    const CTxDestination unknown = CScriptID(CScript() << OP_2);
    LOCK(wallet->cs_wallet);
    EXPECT_FALSE(wallet->AddDestData(CNoDestination(), "k", "v"));

    // Replacing a value changes memory and file alike.
    EXPECT_TRUE(wallet->AddDestData(dest, "rr0", "first"));
    EXPECT_TRUE(wallet->AddDestData(dest, "rr0", "second"));
    std::string value;
    EXPECT_TRUE(wallet->GetDestData(dest, "rr0", &value));
    EXPECT_EQ(value, "second");
    // No label was set, so a data record alone brings the entry back on loading.
    EXPECT_EQ(Reloaded()->mapAddressBook.at(dest).mapDestData.at("rr0"), "second");

    // Loading never replaces what is there.
    EXPECT_TRUE(wallet->LoadDestData(dest, "rr0", "third"));
    // LoadDestData returned true though "third" was dropped, so its result does not tell whether
    // the value was taken. A null pointer asks just whether the key exists.
    EXPECT_TRUE(wallet->GetDestData(dest, "rr0", nullptr));
    EXPECT_TRUE(wallet->GetDestData(dest, "rr0", &value));
    EXPECT_EQ(value, "second");

    // Lookups of unknown destinations create nothing; erasing there leaves an empty entry.
    EXPECT_FALSE(wallet->GetDestData(unknown, "rr0", &value));
    EXPECT_EQ(wallet->mapAddressBook.count(unknown), 0u);
    // False, since there was no data to erase, yet the call inserts an entry for the destination,
    // as the next checks show; GetDestData above does not.
    EXPECT_FALSE(wallet->EraseDestData(unknown, "rr0"));
    ASSERT_EQ(wallet->mapAddressBook.count(unknown), 1u);
    EXPECT_EQ(wallet->mapAddressBook.at(unknown).strLabel, "");
    EXPECT_EQ(wallet->mapAddressBook.at(unknown).strPurpose, "unknown");

    EXPECT_TRUE(wallet->EraseDestData(dest, "rr0"));
    EXPECT_FALSE(wallet->GetDestData(dest, "rr0", nullptr));
    // The entry made for unknown lived in memory alone, so the file yields an empty book.
    EXPECT_TRUE(Reloaded()->mapAddressBook.empty());

    // Deleting an entry erases its data records too.
    EXPECT_TRUE(wallet->AddDestData(dest, "a", "1"));
    EXPECT_TRUE(wallet->DeleteAddressBookEntry(dest));
    EXPECT_TRUE(Reloaded()->mapAddressBook.empty());
}

TEST_F(AddressBookTest, AccountsMatchTheirLabelExactly)
{
    const CTxDestination a = CScriptID(CScript() << OP_1);
    const CTxDestination b = CScriptID(CScript() << OP_2);
    const CTxDestination c = CScriptID(CScript() << OP_3);
    const CTxDestination d = CScriptID(CScript() << OP_4);
    EXPECT_TRUE(wallet->SetAddressBookEntry(a, "Main", "receive"));
    EXPECT_TRUE(wallet->SetAddressBookEntry(b, "main", "receive"));
    EXPECT_TRUE(wallet->SetAddressBookEntry(c, "", "receive"));
    EXPECT_TRUE(wallet->SetAddressBookEntry(d, "Main", "send"));

    // The label alone decides: a and d differ in purpose and are both returned, while b differs in
    // case and is not.
    EXPECT_EQ(wallet->GetAccountAddresses("Main"), (std::set<CTxDestination>{a, d}));
    EXPECT_EQ(wallet->GetAccountAddresses("main"), (std::set<CTxDestination>{b}));
    EXPECT_EQ(wallet->GetAccountAddresses(""), (std::set<CTxDestination>{c}));
    EXPECT_TRUE(wallet->GetAccountAddresses("Main ").empty());
}

TEST_F(AddressBookTest, AnAccountingEntryIsFiledOnlyOnceWritten)
{
    CAccountingEntry debit;
    debit.strAccount = "from";
    debit.nCreditDebit = -5;
    debit.nTime = 100;
    debit.strOtherAccount = "to";
    LOCK(wallet->cs_wallet);
    // The position becomes the key in mapOrderedItems, so it is assigned before the entry is
    // added.
    debit.nOrderPos = wallet->IncOrderPosNext();

    CWalletDB closed("");
    // The write through this handle fails. List and map must then stay empty, or memory would show
    // an entry that the file lacks.
    EXPECT_FALSE(wallet->AddAccountingEntry(debit, closed));
    EXPECT_TRUE(wallet->listAccountingEntries.empty());
    EXPECT_TRUE(wallet->mapOrderedItems.empty());

    CWalletDB walletdb(WALLET_FILE);
    ASSERT_TRUE(wallet->AddAccountingEntry(debit, walletdb));
    ASSERT_EQ(wallet->listAccountingEntries.size(), 1u);
    ASSERT_EQ(wallet->mapOrderedItems.size(), 1u);
    EXPECT_EQ(wallet->mapOrderedItems.begin()->first, debit.nOrderPos);
    // The map points to the stored copy, not to debit, so the list must keep its elements in place
    // as it grows.
    EXPECT_EQ(wallet->mapOrderedItems.begin()->second.second, &wallet->listAccountingEntries.front());
    EXPECT_EQ(walletdb.GetAccountCreditDebit("from"), -5);
    // strOtherAccount is just a name here: the debit changes "from" by -5, and "to" stays at 0
    // because no entry was filed under it.
    EXPECT_EQ(walletdb.GetAccountCreditDebit("to"), 0);
}

} // namespace
