// The wallet's address and account commands: account addresses kept until paid, labels moved
// between accounts, multisignature addresses, address groups, message signatures and moves
// between accounts, over the fixture chain's wallet.
#include "wallet_rpc_fixture.h"

#include "rpc/misc.h"
#include "util/datadir.h"
#include "wallet/account.h"
#include "wallet/rpc_account_address.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using wallettest::WalletRPCTest;

// Calls the account and address command handlers with JSON array text and compares their replies
// with the wallet's own state. WalletAccountsRPCTest supplies the readers for that state: account
// records come straight from the wallet database file, while the pool count and the address book
// are read under cs_wallet. WalletMoveRPCTest adds readers for accounting entries, both in memory
// and on disk. The tests for refused calls take a count beforehand and compare it afterwards, so a
// command that fails halfway and leaves something behind is noticed.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The hex public key of a new key outside the wallet.
std::string ForeignPubKeyHex()
{
    // MakeNewKey(true) asks for a compressed key, so the result is 33 bytes or 66 hex digits. The
    // multisignature size limits tested below are worked out from that length.
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    return HexEncode(pubkey);
}

class WalletAccountsRPCTest : public WalletRPCTest
{
protected:
    // Not a plain getter: for an account without a key the command takes one from the pool and
    // stores it, and after a payment it moves on to another. The name goes into the JSON text
    // unescaped, so it must hold no quote or backslash.
    std::string AccountAddress(const std::string& strAccount)
    {
        return Call(&getaccountaddress, "[" + Quoted(strAccount) + "]").get_str();
    }

    // The "acc" record's key of the account; invalid when there is none.
    CPubKey StoredAccountKey(const std::string& strAccount)
    {
        CWalletDB walletdb(pwalletMain->strFileName);
        // The result of ReadAccount is ignored on purpose of the return value: with no record the
        // default CAccount keeps its invalid key, which callers test with IsValid().
        CAccount account;
        walletdb.ReadAccount(strAccount, account);
        return account.vchPubKey;
    }

    // Counts the external side of the pool, the one receiving addresses are taken from. Keys on an
    // internal side are counted by another wallet method and do not show here.
    size_t ExternalPoolSize()
    {
        LOCK(pwalletMain->cs_wallet);
        return pwalletMain->KeypoolCountExternalKeys();
    }

    // getaccount answers "" both for an entry with an empty label and for an address without an
    // entry. A test that must tell the two apart also looks in mapAddressBook.
    std::string Label(const std::string& address) { return Call(&getaccount, "[" + Quoted(address) + "]").get_str(); }

    // at() throws when the address has no entry, which fails the test. Operator [] would instead
    // insert an empty entry and change the very map under test.
    std::string Purpose(const std::string& address)
    {
        LOCK(pwalletMain->cs_wallet);
        return pwalletMain->mapAddressBook.at(CFerroxAddress(address).Get()).strPurpose;
    }
};

TEST_F(WalletAccountsRPCTest, AccountAddressStaysUntilPaid)
{
    // No record exists before the first call, so the key found further down must have been written
    // by getaccountaddress itself.
    EXPECT_FALSE(StoredAccountKey("savings").IsValid());
    const std::string first = AccountAddress("savings");
    EXPECT_EQ(AccountAddress("savings"), first);
    // The reply and the stored record must name the same key: the record is what lets the next
    // call give the same address again.
    EXPECT_EQ(CFerroxAddress(StoredAccountKey("savings").GetID()).ToString(), first);
    EXPECT_EQ(Label(first), "savings");
    EXPECT_EQ(Purpose(first), "receive");

    // An unconfirmed payment already uses the address up.
    ASSERT_TRUE(Call(&sendtoaddress, "[" + Quoted(first) + ", 1]").isStr());
    // The payment is in the wallet but in no block yet, and that is enough for the account to move
    // on to a new key.
    const std::string second = AccountAddress("savings");
    EXPECT_NE(second, first);
    EXPECT_EQ(CFerroxAddress(StoredAccountKey("savings").GetID()).ToString(), second);
    EXPECT_EQ(Label(second), "savings");

    // The set-up helper never looks at payments; forced, it takes a fresh key.
    ASSERT_TRUE(Call(&sendtoaddress, "[" + Quoted(second) + ", 1]").isStr());
    // The address second has just been paid, so getaccountaddress would replace it here. With
    // false the helper returns the stored key's address unchanged.
    EXPECT_EQ(GetOrCreateAccountAddress(*pwalletMain, "savings", false).ToString(), second);
    const std::string forced = GetOrCreateAccountAddress(*pwalletMain, "savings", true).ToString();
    EXPECT_NE(forced, second);
    // Nobody has paid the forced address, so the command returns it as it stands. That shows the
    // forced key replaced the old one in the account's record.
    EXPECT_EQ(AccountAddress("savings"), forced);
    // Whichever call runs first creates the account's key and the other finds it, so the two match
    // for a name not used before.
    EXPECT_EQ(GetOrCreateAccountAddress(*pwalletMain, "Masternode payment", false).ToString(),
              GetOrCreateAccountAddress(*pwalletMain, "Masternode payment", false).ToString());

    EXPECT_EQ(FailureOf(&getaccountaddress, "[\"*\"]").code, -11);
    EXPECT_EQ(FailureOf(&getaccountaddress, "[]").code, -1);
}

TEST_F(WalletAccountsRPCTest, NewAndChangeAddresses)
{
    // Taken before the refused calls. Checking the account name after taking a key would lower
    // this count on every bad request.
    const size_t nPool = ExternalPoolSize();
    EXPECT_EQ(FailureOf(&getnewaddress, "[\"*\"]").code, -11);
    EXPECT_EQ(FailureOf(&getnewaddress, "[5]").message, "JSON value is not a string as expected");
    EXPECT_EQ(ExternalPoolSize(), nPool); // a refused account takes no key

    const std::string plain = Call(&getnewaddress).get_str();
    const std::string labelled = Call(&getnewaddress, "[\"shop\"]").get_str();
    EXPECT_NE(plain, labelled);
    EXPECT_EQ(Label(plain), "");
    EXPECT_EQ(Purpose(plain), "receive");
    EXPECT_EQ(Label(labelled), "shop");
    // Two keys were taken, yet the count is not 3 - 2 = 1: the second call first refills the pool
    // from 2 to 3 and then takes one, leaving 2.
    EXPECT_EQ(ExternalPoolSize(), 2u); // topped up to 3 before each take

    const std::string change = Call(&getrawchangeaddress).get_str();
    {
        LOCK(pwalletMain->cs_wallet);
        const CFerroxAddress address(change);
        // A change address belongs to the wallet but gets no address-book entry. The missing entry
        // is what sets it apart from a receiving address, so both halves are checked.
        EXPECT_EQ(pwalletMain->mapAddressBook.count(address.Get()), 0u);
        EXPECT_NE(IsMineDestination(*pwalletMain, address.Get()), OWN_NONE);
    }
    EXPECT_EQ(Label(change), "");
    EXPECT_NE(Call(&getrawchangeaddress).get_str(), change); // the key was kept, not returned
}

TEST_F(WalletAccountsRPCTest, LockedWalletRunsOutOfKeys)
{
    ASSERT_TRUE(pwalletMain->EncryptWallet(SecureString("correct horse"))); // ends locked
    // The count is read once and that many addresses are taken. A locked wallet cannot make
    // replacements, so the pool is at 0 when the loop ends.
    for (size_t n = ExternalPoolSize(); n > 0; --n) ASSERT_TRUE(Call(&getnewaddress).isStr());
    size_t nBook;
    {
        LOCK(pwalletMain->cs_wallet);
        nBook = pwalletMain->mapAddressBook.size();
    }
    const std::string ranOut = "Error: Keypool ran out, please call keypoolrefill first";
    // The three handlers get the same parameter, so one look at the account "fresh" and one at the
    // size of the address book cover them together.
    for (const auto handler : {&getnewaddress, &getaccountaddress, &getrawchangeaddress}) {
        const rpctest::Failure failure = FailureOf(handler, "[\"fresh\"]");
        EXPECT_EQ(failure.code, -12);
        EXPECT_EQ(failure.message, ranOut);
    }
    // A record written before the key was obtained would leave the account with an unusable key,
    // so the failed getaccountaddress must not have stored one.
    EXPECT_FALSE(StoredAccountKey("fresh").IsValid());
    {
        LOCK(pwalletMain->cs_wallet);
        EXPECT_EQ(pwalletMain->mapAddressBook.size(), nBook);
    }

    // Unlocked, the pool is topped up again.
    ASSERT_TRUE(pwalletMain->Unlock(SecureString("correct horse")));
    EXPECT_TRUE(Call(&getnewaddress).isStr());
    // The call refilled the empty pool to its target of 3 and then took one key, which leaves 2.
    EXPECT_EQ(ExternalPoolSize(), 2u);
}

// An address is handed out only once its key is on the disk: when the checkpoint before the reply
// cannot sync, each command fails and the environment is marked, as after any failed write.
TEST_F(WalletAccountsRPCTest, NoAddressWhoseKeyMayNotBeOnTheDisk)
{
    // A refill of the pool reports no keys done that may not be on the disk. (First: the stop that
    // every failure below requests would end a refill before its first key.)
    {
        wallettest::ResetBitdb();
        ASSERT_TRUE(bitdb.Open(GetDataDirectory()));
        // Created after Open, so that opening the environment still meets working syncs and the
        // failure falls on the command under test.
        const wallettest::FailingDbSyncs failing;
        // Twenty keys are more than the configured pool of 3, so the refill has to generate some
        // and reaches the sync that fails.
        EXPECT_EQ(FailureOf(&keypoolrefill, "[20]").message, "TopUpKeyPool(): syncing generated keys failed");
        EXPECT_TRUE(bitdb.WriteFailed());
    }
    for (const auto handler : {&getnewaddress, &getaccountaddress, &getrawchangeaddress}) {
        // A fresh environment, unmarked: each command must mark it itself.
        wallettest::ResetBitdb();
        ASSERT_TRUE(bitdb.Open(GetDataDirectory()));
        const wallettest::FailingDbSyncs failing;
        // The key may already have been taken or made at this point. What counts is that the
        // caller gets an error instead of an address that a crash could leave without its key.
        const rpctest::Failure failure = FailureOf(handler, "[\"fresh\"]");
        EXPECT_EQ(failure.code, -4);
        EXPECT_EQ(failure.message, "Error: The wallet's changes could not be written to the disk");
        EXPECT_TRUE(bitdb.WriteFailed());
    }
}

TEST_F(WalletAccountsRPCTest, SetAccountRelabelsOwnAddressesOnly)
{
    // This is the current address of "old", the case in which setaccount has to do more than
    // change a label. If the account kept this key, getaccountaddress for "old" would go on
    // returning an address now labelled "new".
    const std::string current = AccountAddress("old");
    EXPECT_TRUE(Call(&setaccount, "[" + Quoted(current) + ", \"new\"]").isNull());
    EXPECT_EQ(Label(current), "new");
    const std::string fresh = AccountAddress("old");
    EXPECT_NE(fresh, current);
    EXPECT_EQ(Label(fresh), "old");

    // An address that is not the old account's current one leaves that account alone.
    const std::string other = NewAddress("old");
    // Leaving out the account parameter sets the empty label, which is the default account.
    EXPECT_TRUE(Call(&setaccount, "[" + Quoted(other) + "]").isNull());
    EXPECT_EQ(Label(other), "");
    EXPECT_EQ(AccountAddress("old"), fresh);

    const std::string foreign = ForeignAddress();
    EXPECT_EQ(FailureOf(&setaccount, "[" + Quoted(foreign) + ", \"x\"]").code, -1);
    EXPECT_EQ(FailureOf(&setaccount, "[" + Quoted(foreign) + ", \"x\"]").message,
              "setaccount can only be used with own address");
    EXPECT_EQ(FailureOf(&setaccount, "[\"nope\", \"x\"]").message, "Invalid Zorvane address");
    EXPECT_EQ(FailureOf(&setaccount, "[" + Quoted(other) + ", \"*\"]").code, -11);
    EXPECT_EQ(FailureOf(&getaccount, "[\"nope\"]").code, -5);
    // An empty reply alone proves little, since getaccount also gives "" for unknown addresses.
    // The count below shows that the refused calls added no entry.
    EXPECT_EQ(Label(foreign), "");
    LOCK(pwalletMain->cs_wallet);
    EXPECT_EQ(pwalletMain->mapAddressBook.count(CFerroxAddress(foreign).Get()), 0u);
}

TEST_F(WalletAccountsRPCTest, MultisigAddressesAreStoredOnceAndRelabelled)
{
    const std::string mine = NewAddress("");
    const std::string foreignKey = ForeignPubKeyHex();
    // The order of the keys is part of the redeem script and so of its hash. Reusing this same
    // text is what makes the second addmultisigaddress call arrive at the same address.
    const std::string keys = "[" + Quoted(mine) + ", " + Quoted(foreignKey) + "]";

    const std::string address = Call(&addmultisigaddress, "[2, " + keys + ", \"joint\"]").get_str();
    EXPECT_TRUE(CFerroxAddress(address).IsScript());
    EXPECT_EQ(Label(address), "joint");
    EXPECT_EQ(Purpose(address), "send");
    {
        LOCK(pwalletMain->cs_wallet);
        // The address holds just a hash of the redeem script. Without the script in its key store
        // the wallet could neither recognise the keys behind the address nor sign for it.
        EXPECT_TRUE(pwalletMain->HaveCScript(std::get<CScriptID>(CFerroxAddress(address).Get())));
    }
    EXPECT_EQ(Call(&getaddressesbyaccount, "[\"joint\"]").write(), "[" + Quoted(address) + "]");

    // The same keys again: the same address, relabelled.
    EXPECT_EQ(Call(&addmultisigaddress, "[2, " + keys + ", \"shared\"]").get_str(), address);
    EXPECT_EQ(Label(address), "shared");
    // An address has one entry in the book, so the new label replaces the old one and "joint" is
    // left with no address.
    EXPECT_EQ(Call(&getaddressesbyaccount, "[\"joint\"]").size(), 0u);

    // Sixteen keys pass the limit on their number but not the one on script size: 1 byte for the
    // required count, 16 * 34 for the pushed keys and 2 for the total and the opcode make 547,
    // over 520.
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += (i ? ", " : "") + Quoted(ForeignPubKeyHex());
    // One key more breaks the limit on the number of keys, and the message expected for it shows
    // that this check comes before the one on size.
    const std::string seventeen = sixteen + ", " + Quoted(ForeignPubKeyHex());
    std::string fifteen;
    // Fifteen compressed keys give 1 + 15 * 34 + 2 = 513 bytes, which fits in 520. This is the
    // largest set accepted, tried at the end of the test.
    for (int i = 0; i < 15; ++i) fifteen += (i ? ", " : "") + Quoted(ForeignPubKeyHex());
    const struct {
        std::string params;
        // An empty message marks the row whose text ends in a random address that the table does
        // not keep. The loop then compares just the beginning of the message.
        std::string message;
    } cases[] = {
        {"[0, " + keys + "]", "a multisignature address must require at least one key to redeem"},
        {"[3, " + keys + "]", "not enough keys supplied (got 2 keys, but need at least 3 to redeem)"},
        {"[1, [" + seventeen + "]]",
         "Number of addresses involved in the multisignature address creation > 16\nReduce the number"},
        {"[1, [" + Quoted(address) + "]]", address + " does not refer to a key"},
        {"[1, [" + Quoted(ForeignAddress()) + "]]", ""}, // checked below: no full public key
        {"[1, [\"02zz\"]]", " Invalid public key: 02zz"},
        {"[1, [" + sixteen + "]]", "redeemScript exceeds size limit: 547 > 520"},
        {"[1, " + Quoted(mine) + "]", "JSON value is not an array as expected"},
        {"[1, " + keys + ", \"*\"]", "Invalid account name"},
    };
    size_t nBook;
    {
        LOCK(pwalletMain->cs_wallet);
        nBook = pwalletMain->mapAddressBook.size();
    }
    for (const auto& c : cases) {
        const rpctest::Failure failure = FailureOf(&addmultisigaddress, c.params);
        EXPECT_NE(failure.code, 0) << c.params;
        if (!c.message.empty()) {
            EXPECT_EQ(failure.message, c.message);
        } else {
            // rfind with start position 0 can match only at the front, so a result of 0 means that
            // the message begins with this text.
            EXPECT_EQ(failure.message.rfind("no full public key for address ", 0), 0u) << failure.message;
        }
    }
    {
        LOCK(pwalletMain->cs_wallet);
        // The book was counted after the successful calls, so an entry left by a refused one would
        // show here.
        EXPECT_EQ(pwalletMain->mapAddressBook.size(), nBook);
    }
    EXPECT_TRUE(Call(&addmultisigaddress, "[15, [" + fifteen + "]]").isStr());
}

TEST_F(WalletAccountsRPCTest, GroupingsShowChangeWithoutLabel)
{
    const std::string labelled = NewAddress("rent");
    ASSERT_TRUE(Call(&sendtoaddress, "[" + Quoted(labelled) + ", 2]").isStr());
    // The payment leaves the wallet, and what remains of the coins it spends comes back as change,
    // which the grouping must join to the spent address.
    ASSERT_TRUE(Call(&sendtoaddress, "[" + Quoted(ForeignAddress()) + ", 3]").isStr());
    const UniValue groups = Call(&listaddressgroupings);
    ASSERT_TRUE(groups.isArray());

    bool fLabelled = false;
    bool fChange = false;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (size_t e = 0; e < groups[g].size(); ++e) {
            const UniValue& entry = groups[g][e];
            const std::string& address = entry[0].get_str();
            LOCK(pwalletMain->cs_wallet);
            const bool fInBook = pwalletMain->mapAddressBook.count(CFerroxAddress(address).Get()) != 0;
            // An entry is [address, amount], with the label as a third element when the address is
            // in the book. Reading entry[2] is therefore valid only for such addresses.
            EXPECT_EQ(entry.size(), fInBook ? 3u : 2u) << entry.write();
            if (address == labelled) {
                fLabelled = true;
                EXPECT_EQ(entry[2].get_str(), "rent");
                EXPECT_EQ(Amount(entry[1]), 2 * PILTS_PER_COIN);
                EXPECT_EQ(groups[g].size(), 1u); // paid, never spent from
            }
            // An address outside the book that holds coins and shares its group is taken as
            // change. Asking for an amount above 0 leaves out addresses whose coins are all spent.
            if (!fInBook && Amount(entry[1]) > 0 && groups[g].size() > 1) fChange = true;
        }
    }
    EXPECT_TRUE(fLabelled);
    EXPECT_TRUE(fChange); // change shares a group with the spent coinbase key
}

TEST_F(WalletAccountsRPCTest, SignedMessagesVerify)
{
    const std::string address = NewAddress("");
    const UniValue signature = Call(&signmessage, "[" + Quoted(address) + ", \"pay the bearer\"]");
    ASSERT_TRUE(signature.isStr());
    // Base64 turns each started group of 3 bytes into 4 characters: 65 bytes make 22 groups, and
    // 22 * 4 = 88.
    EXPECT_EQ(signature.get_str().size(), 88u); // 65 bytes in base64
    // The array is left open here; each call below adds its own message and the closing bracket.
    const std::string verify = "[" + Quoted(address) + ", " + Quoted(signature.get_str());
    EXPECT_TRUE(Call(&verifymessage, verify + ", \"pay the bearer\"]").get_bool());
    EXPECT_FALSE(Call(&verifymessage, verify + ", \"pay the bearer!\"]").get_bool());

    // The wallet holds the one key behind this address, so it is the kind of address that is
    // refused, a script hash instead of a key hash, not a lack of keys.
    const std::string script = Call(&addmultisigaddress, "[1, [" + Quoted(address) + "]]").get_str();
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {"[\"nope\", \"m\"]", -3, "Invalid address"},
        {"[" + Quoted(script) + ", \"m\"]", -3, "Address does not refer to key"},
        {"[" + Quoted(ForeignAddress()) + ", \"m\"]", -4, "Private key not available"},
        {"[" + Quoted(address) + ", 5]", -1, "JSON value is not a string as expected"},
    };
    for (const auto& c : cases) {
        const rpctest::Failure failure = FailureOf(&signmessage, c.params);
        EXPECT_EQ(failure.code, c.code) << c.params;
        EXPECT_EQ(failure.message, c.message) << c.params;
    }
    // The seam now reports a locked wallet while the wallet itself stays unencrypted. With the
    // lock check first, even a malformed address gives -13 instead of -3.
    seam->fLocked = true;
    EXPECT_EQ(FailureOf(&signmessage, "[\"nope\", \"m\"]").code, -13); // before anything is read
    seam->fLocked = false;
}

class WalletMoveRPCTest : public WalletAccountsRPCTest
{
protected:
    // Besides counting, it checks that mapOrderedItems has one item for each transaction and each
    // accounting entry. An entry taken out of one container but not the other fails here.
    size_t EntryCount()
    {
        LOCK(pwalletMain->cs_wallet);
        EXPECT_EQ(pwalletMain->mapOrderedItems.size(),
                  pwalletMain->mapWallet.size() + pwalletMain->listAccountingEntries.size());
        return pwalletMain->listAccountingEntries.size();
    }

    // Reads from the database file, so it shows what would survive a restart. The name "*" selects
    // the entries of every account.
    std::list<CAccountingEntry> StoredEntries(const std::string& strAccount)
    {
        CWalletDB walletdb(pwalletMain->strFileName);
        std::list<CAccountingEntry> entries;
        walletdb.ListAccountCreditDebit(strAccount, entries);
        return entries;
    }

    // For an account missing from the object find_value gives null, which Amount refuses. A
    // missing account therefore does not pass for one with balance 0.
    CAmount AccountOf(const UniValue& accounts, const std::string& strAccount)
    {
        return Amount(find_value(accounts, strAccount));
    }
};

TEST_F(WalletMoveRPCTest, MoveWritesBothEntriesAndMayGoNegative)
{
    EXPECT_TRUE(Call(&move, "[\"\", \"b\", 5, 6, \"lunch\"]").get_bool());
    const UniValue accounts = Call(&listaccounts);
    EXPECT_EQ(AccountOf(accounts, "b"), 5 * PILTS_PER_COIN);
    EXPECT_TRUE(Call(&move, "[\"b\", \"c\", 7]").get_bool()); // more than "b" holds
    // Account b received 5 and gave 7, so it stands at -2. The text is compared because Amount
    // refuses negative values.
    EXPECT_EQ(find_value(Call(&listaccounts), "b").write(), "-2.00000000");

    // Account b has the credit of the first move and the debit of the second; two moves of two
    // entries each make the 4 below.
    const std::list<CAccountingEntry> stored = StoredEntries("b");
    ASSERT_EQ(stored.size(), 2u);
    std::list<CAccountingEntry> all = StoredEntries("*");
    ASSERT_EQ(all.size(), 4u);
    LOCK(pwalletMain->cs_wallet);
    const CAccountingEntry& debit = pwalletMain->listAccountingEntries.front();
    const CAccountingEntry& credit = *std::next(pwalletMain->listAccountingEntries.begin());
    EXPECT_EQ(debit.strAccount, "");
    EXPECT_EQ(debit.nCreditDebit, -5 * PILTS_PER_COIN);
    EXPECT_EQ(debit.strOtherAccount, "b");
    EXPECT_EQ(debit.strComment, "lunch");
    EXPECT_EQ(credit.strAccount, "b");
    EXPECT_EQ(credit.strOtherAccount, "");
    // The debit comes first and the credit takes the next position, so the two halves of a move
    // stay next to each other in the wallet's order.
    EXPECT_EQ(credit.nOrderPos, debit.nOrderPos + 1);
    EXPECT_EQ(credit.nTime, debit.nTime);
}

TEST_F(WalletMoveRPCTest, RefusedMovesLeaveNoEntry)
{
    const size_t nEntries = EntryCount();
    // The debit would carry this name as its own account, the credit as the other account. At
    // 70000 characters just the credit fails to store, which reaches the state between the two
    // writes.
    const std::string longAccount(70000, 'x');
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {"[\"a\", \"b\", 0]", -3, "Invalid amount for send"},
        {"[\"a\", \"b\", -1]", -3, "Amount out of range"},
        {"[\"a\", \"b\", \"x\"]", -3, "Invalid amount"},
        {"[\"a\", \"b\", true]", -3, "Amount is not a number or string"},
        {"[\"a\", \"b\", 1, \"6\"]", -1, "JSON value is not an integer as expected"},
        {"[\"*\", \"b\", 1]", -11, "Invalid account name"},
        {"[\"a\", \"b\", 1, 1, 5]", -1, "JSON value is not a string as expected"},
        // The debit cannot be stored: nothing is written.
        {"[\"a\", \"b\", 1, 1, \"bad\\u0000comment\"]", -20, "database error"},
        // The debit is written, its credit cannot be: the debit must not stay.
        {"[" + Quoted(longAccount) + ", \"b\", 1]", -20, "database error"},
    };
    for (const auto& c : cases) {
        const rpctest::Failure failure = FailureOf(&move, c.params);
        // The text is cut to 60 characters so that a failure in the row with the long name does
        // not print all 70000.
        EXPECT_EQ(failure.code, c.code) << c.params.substr(0, 60);
        EXPECT_EQ(failure.message, c.message) << c.params.substr(0, 60);
    }
    EXPECT_EQ(EntryCount(), nEntries);
    // Memory and disk are checked separately: a debit taken out of the list but left in the
    // database would come back at the next load.
    EXPECT_TRUE(StoredEntries("*").empty());
    {
        LOCK2(cs_main, pwalletMain->cs_wallet);
        // A debit left behind by the last refused move would make this -1 coin instead of 0.
        EXPECT_EQ(AccountBalance(*pwalletMain, longAccount, 1, OWN_SPENDABLE, false), 0);
    }

    // The wallet keeps working: the next move is written whole.
    EXPECT_TRUE(Call(&move, "[\"a\", \"b\", 1]").get_bool());
    EXPECT_EQ(EntryCount(), nEntries + 2);
    EXPECT_EQ(StoredEntries("*").size(), 2u);
}

} // namespace
