// The wallet's balance and received-amount commands over payments to its own labelled addresses.
#include "wallet_rpc_fixture.h"

#include "wallet/reserve_key.h"
#include "wallet/rpc_wallet_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using wallettest::WalletRPCTest;

// Pays the wallet's own labelled addresses and checks how the same coins appear in getbalance, the
// received-amount commands and the lists, before and after a block confirms them. A payment runs
// through the wallet into the node's pool, and MineTx then puts the pool's copy into a block, so
// paying must come before mining. The expected figures turn on three things: the confirmations
// asked for, whether a coin is matched by address or by key, and the accounting entries that shift
// account balances without moving coins.
constexpr CAmount QVX = PILTS_PER_COIN;

class WalletBalanceRPCTest : public WalletRPCTest
{
protected:
    // Takes the parameters as JSON array text. Amount refuses values below zero, so an account
    // that has gone negative cannot be read through this helper.
    CAmount Balance(const std::string& params) { return Amount(Call(&getbalance, params)); }

    // Pays the scripts (in one transaction) through the wallet and mines it; the txid.
    uint256 PayAndMine(const std::vector<CRecipient>& recipients)
    {
        CWalletTx wtx;
        // Holds a pool key for the change while the transaction is built. It must live until
        // CommitTransaction, which is handed it together with the transaction.
        CReserveKey key(pwalletMain.get());
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string strReason;
        EXPECT_TRUE(pwalletMain->CreateTransaction(recipients, wtx, key, nFee, nChangePos, strReason)) << strReason;
        // MineTx looks the transaction up in the node's pool, so the commit has to have put it
        // there first.
        EXPECT_EQ(pwalletMain->CommitTransaction(wtx, key, g_connman.get()), CommitResult::COMMITTED);
        MineTx(wtx.GetHash());
        return wtx.GetHash();
    }
};

TEST_F(WalletBalanceRPCTest, ReceiptsByConfirmations)
{
    const std::string a = NewAddress("a");
    // The name starts with "a" but gets no payment. It is there to show that accounts are matched
    // by the whole name and not by its beginning.
    NewAddress("ab");
    const CAmount nAllBefore = Balance("[\"*\", 1]");
    EXPECT_EQ(Balance("[]"), nAllBefore); // mature coinbase coins only so far

    const UniValue txid = Call(&sendtoaddress, "[\"" + a + "\", 3]");
    ASSERT_TRUE(txid.isStr());
    CAmount nFee;
    {
        LOCK2(cs_main, pwalletMain->cs_wallet);
        const CWalletTx& wtx = pwalletMain->mapWallet.at(uint256S(txid.get_str()));
        // The inputs are all the wallet's own, so what they were worth less what the outputs carry
        // is the fee.
        nFee = wtx.GetDebit(OWN_ALL) - wtx.GetValueOut();
    }
    // The unconfirmed receipt counts from minconf 0 on; what was sent and the fee at once.
    EXPECT_EQ(Balance("[\"*\", 0]"), nAllBefore - nFee);
    // Asking for one confirmation leaves out the new receipt of 3 while the sending side is
    // already taken off. The change is not counted as sent, so the difference is exactly the fee
    // and 3 coins.
    EXPECT_EQ(Balance("[\"*\", 1]"), nAllBefore - nFee - 3 * QVX);
    // Without an account the command gives the wallet's own balance, which already includes this
    // unconfirmed payment from the wallet to itself; just the fee is gone.
    EXPECT_EQ(Balance("[]"), nAllBefore - nFee);
    EXPECT_EQ(Amount(Call(&getreceivedbyaddress, "[\"" + a + "\", 0]")), 3 * QVX);
    // The default is one confirmation, so the receipt counted with 0 in the line before is not
    // counted here.
    EXPECT_EQ(Amount(Call(&getreceivedbyaddress, "[\"" + a + "\"]")), 0);
    EXPECT_EQ(Amount(Call(&getreceivedbyaccount, "[\"a\", 0]")), 3 * QVX);
    EXPECT_EQ(Balance("[\"a\", 0]"), 3 * QVX);
    EXPECT_EQ(Balance("[\"a\"]"), 0);

    MineTx(uint256S(txid.get_str()));
    EXPECT_EQ(Amount(Call(&getreceivedbyaddress, "[\"" + a + "\", 1]")), 3 * QVX);
    // The payment is in the tip block and so has 1 confirmation, one short of the 2 asked for.
    EXPECT_EQ(Amount(Call(&getreceivedbyaddress, "[\"" + a + "\", 2]")), 0);
    EXPECT_EQ(Amount(Call(&getreceivedbyaccount, "[\"a\"]")), 3 * QVX);
    EXPECT_EQ(Amount(Call(&getreceivedbyaccount, "[\"ab\"]")), 0);
    EXPECT_EQ(Balance("[\"a\"]"), 3 * QVX);
    EXPECT_EQ(Balance("[\"*\", 1, true]"), Balance("[\"*\", 1]"));
    EXPECT_EQ(Amount(Call(&getunconfirmedbalance)), 0);

    EXPECT_EQ(FailureOf(&getreceivedbyaddress, "[\"nope\"]").message, "Invalid Zorvane address");
    EXPECT_EQ(FailureOf(&getreceivedbyaccount, "[\"*\"]").code, -11);
    EXPECT_EQ(FailureOf(&getbalance, "[\"\", \"1\"]").message, "JSON value is not an integer as expected");
    // An address the wallet neither holds nor watches: 0 before minconf is read.
    EXPECT_EQ(Amount(Call(&getreceivedbyaddress, "[\"" + ForeignAddress() + "\", \"x\"]")), 0);
}

TEST_F(WalletBalanceRPCTest, ListsFollowTheAddressBookAndAccountOrder)
{
    const std::string a = NewAddress("a");
    const std::string ab = NewAddress("ab");
    const CScript scriptA = GetScriptForDestination(CFerroxAddress(a).Get());
    // One transaction with two outputs to the same address, 1 and 2 coins. It tests that outputs
    // are added up singly, giving 3, and that its id is listed once for each output.
    const uint256 twice = PayAndMine({{scriptA, 1 * QVX, false}, {scriptA, 2 * QVX, false}});

    // Paid to the key itself: by key hash in the tallies and the account, not by address.
    CPubKey pubkey;
    {
        LOCK(pwalletMain->cs_wallet);
        ASSERT_TRUE(pwalletMain->GetPubKey(std::get<CKeyID>(CFerroxAddress(a).Get()), pubkey));
    }
    PayAndMine({{GetScriptForRawPubKey(pubkey), 4 * QVX, false}});
    // This command compares the address's own script, so it finds 1 + 2 = 3 and misses the 4 coins
    // paid to the bare key. By account the same key gives 3 + 4 = 7.
    EXPECT_EQ(Amount(Call(&getreceivedbyaddress, "[\"" + a + "\"]")), 3 * QVX);
    EXPECT_EQ(Amount(Call(&getreceivedbyaccount, "[\"a\"]")), 7 * QVX);

    // With true as the third parameter, addresses that received nothing are listed too. The call
    // without parameters further down leaves "ab" out.
    const UniValue byAddress = Call(&listreceivedbyaddress, "[1, false, true]");
    ASSERT_TRUE(byAddress.isArray());
    bool fSawA = false, fSawAb = false;
    for (size_t i = 0; i < byAddress.size(); ++i) {
        const UniValue& entry = byAddress[i];
        // Comparing the key list as a vector fixes the order of the fields as well as their names,
        // and an extra field would fail too.
        EXPECT_EQ(entry.getKeys(),
                  (std::vector<std::string>{"address", "account", "amount", "confirmations", "label", "txids"}));
        const std::string address = find_value(entry, "address").get_str();
        if (address == a) {
            fSawA = true;
            EXPECT_EQ(Amount(find_value(entry, "amount")), 7 * QVX);
            // The two payments were mined in successive blocks, so they are 2 and 1 deep. The
            // entry reports the lower of the two.
            EXPECT_EQ(find_value(entry, "confirmations").get_int(), 1);
            const UniValue& txids = find_value(entry, "txids");
            ASSERT_EQ(txids.size(), 3u);
            EXPECT_EQ(std::count_if(txids.getValues().begin(), txids.getValues().end(),
                                    [&](const UniValue& v) { return v.get_str() == twice.GetHex(); }),
                      2);
        } else if (address == ab) {
            fSawAb = true;
            EXPECT_EQ(Amount(find_value(entry, "amount")), 0);
            EXPECT_EQ(find_value(entry, "confirmations").get_int(), 0);
            EXPECT_TRUE(find_value(entry, "txids").empty());
        }
    }
    // The checks in the loop run only for entries that are present, so these flags are needed to
    // notice an address missing from the list.
    EXPECT_TRUE(fSawA);
    EXPECT_TRUE(fSawAb);
    const UniValue withoutEmpty = Call(&listreceivedbyaddress, "[]");
    for (size_t i = 0; i < withoutEmpty.size(); ++i) EXPECT_NE(find_value(withoutEmpty[i], "address").get_str(), ab);
    EXPECT_TRUE(Call(&listreceivedbyaddress, "[3]").empty()); // no receipt is 3 deep

    const UniValue byAccount = Call(&listreceivedbyaccount, "[1, false, true]");
    std::vector<std::string> accounts;
    for (size_t i = 0; i < byAccount.size(); ++i) accounts.push_back(find_value(byAccount[i], "account").get_str());
    // The fixture key has no address-book entry: its coins reach no account here.
    EXPECT_EQ(accounts, (std::vector<std::string>{"a", "ab"}));
    // Index 0 is "a" because accounts come sorted by name, as the comparison above requires.
    EXPECT_EQ(Amount(find_value(byAccount[0], "amount")), 7 * QVX);
    EXPECT_EQ(find_value(byAccount[1], "confirmations").get_int(), 0);
    EXPECT_EQ(Call(&listreceivedbyaccount, "[]").size(), 1u); // only "a" received

    // listaccounts lists "" for what reached unlabelled keys.
    const UniValue listed = Call(&listaccounts);
    EXPECT_EQ(listed.getKeys(), (std::vector<std::string>{"", "a", "ab"}));
    EXPECT_EQ(Amount(find_value(listed, "a")), 7 * QVX);
    EXPECT_EQ(Amount(find_value(listed, "ab")), 0);
    // Every transaction is confirmed by now and "ab" holds nothing, so the balances of "" and "a"
    // must add up to the total for "*".
    EXPECT_EQ(Amount(find_value(listed, "")) + 7 * QVX, Balance("[\"*\", 1]"));
}

TEST_F(WalletBalanceRPCTest, AccountingEntriesCountInAccountBalances)
{
    NewAddress("savings");
    {
        // Writes the pair of entries directly, as a move between accounts would: -5 for one and +5
        // for the other. They sum to 0, and no coin changes hands.
        LOCK(pwalletMain->cs_wallet);
        CWalletDB walletdb(pwalletMain->strFileName);
        CAccountingEntry debit;
        debit.strAccount = "";
        debit.nCreditDebit = -5 * QVX;
        debit.strOtherAccount = "savings";
        ASSERT_TRUE(pwalletMain->AddAccountingEntry(debit, walletdb));
        CAccountingEntry credit;
        credit.strAccount = "savings";
        credit.nCreditDebit = 5 * QVX;
        credit.strOtherAccount = "";
        ASSERT_TRUE(pwalletMain->AddAccountingEntry(credit, walletdb));
    }
    EXPECT_EQ(Balance("[\"savings\"]"), 5 * QVX);
    EXPECT_EQ(Amount(find_value(Call(&listaccounts), "savings")), 5 * QVX);
    const CAmount nAll = Balance("[\"*\"]");
    // The total for "*" does not include accounting entries. The default account owns all the
    // coins here, so its balance is that total less the 5 booked to "savings".
    EXPECT_EQ(Balance("[\"\"]"), nAll - 5 * QVX);
}

} // namespace
