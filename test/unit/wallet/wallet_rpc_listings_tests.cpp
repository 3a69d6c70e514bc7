// The history commands over the fixture wallet: the entries of sends, receipts, coinbases and
// moves, the paging of listtransactions, listsinceblock's window and gettransaction's amounts.
#include "wallet_rpc_fixture.h"

#include "textforms/tx_hex.h"
#include "wallet/rpc_wallet_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using rpctest::KeysOf;
using wallettest::WalletRPCTest;

// Amounts are compared as whole numbers of the smallest unit, so each expected value is a multiple
// of this constant, such as -2 * QVX for two coins sent.
constexpr CAmount QVX = PILTS_PER_COIN;

// The order matters: tests compare this list with KeysOf as a vector, so a member that moves,
// appears or disappears fails the comparison. It fits only a transaction with no confirmations,
// because a mined one swaps "trusted" for the block members.
const std::vector<std::string> TX_FIELDS_UNCONFIRMED = {
    "confirmations", "instantlock", "trusted", "txid", "walletconflicts", "time", "timereceived", "bip125-replaceable"};

// The head is taken by value, so a shared list such as TX_FIELDS_UNCONFIRMED can be passed without
// being changed.
std::vector<std::string> Concat(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The tests run the RPC handlers against the wallet and chain of the base fixture and read
// pwalletMain directly where a result has to be checked against stored data. Code here that
// touches mapWallet takes cs_wallet first.
class WalletListingsRPCTest : public WalletRPCTest
{
protected:
    // An amount of a result, which the listings show negative for what left the wallet.
    static CAmount SignedAmount(const UniValue& value) { return std::llround(value.get_real() * QVX); }

    // Pays through sendmany, with params as the whole JSON argument array, and returns the new
    // txid. A failed send is recorded with EXPECT, since gtest's ASSERT macros can't be used in a
    // function that returns a value, so the calling test carries on.
    uint256 Send(const std::string& params)
    {
        const UniValue txid = Call(&sendmany, params);
        EXPECT_TRUE(txid.isStr());
        return uint256S(txid.isStr() ? txid.get_str() : "");
    }

    // Gives the hash as a JSON string, ready to be placed inside a parameter array.
    static std::string Quoted(const uint256& hash) { return "\"" + hash.GetHex() + "\""; }

    // The entries of listtransactions that belong to txid, in the order listed.
    static std::vector<UniValue> EntriesOf(const UniValue& listed, const uint256& txid)
    {
        // Only the page handed in is searched, so the caller must ask for a count large enough to
        // include the transaction.
        std::vector<UniValue> entries;
        for (const UniValue& entry : listed.getValues()) {
            // Entries without a "txid" member, such as a move, yield a null value here. getValStr
            // turns that into an empty string that matches nothing, where get_str would throw on
            // the wrong type.
            if (find_value(entry, "txid").getValStr() == txid.GetHex()) entries.push_back(entry);
        }
        return entries;
    }

    // Replaces the stored comments of a wallet transaction in memory.
    static void SetValues(const uint256& txid, const mapValue_t& values)
    {
        LOCK(pwalletMain->cs_wallet);
        // The whole map is replaced, not merged, so values from an earlier call don't linger.
        // Nothing is written to the wallet database, and at() throws if the wallet doesn't hold
        // the txid.
        pwalletMain->mapWallet.at(txid).mapTxValues = values;
    }

    // A copy of txid's transaction with every input sequence set to nSequence, added to the
    // wallet without reaching the pool; its txid.
    static uint256 AddOutsidePool(const uint256& txid, uint32_t nSequence)
    {
        // cs_main is taken before cs_wallet, the usual order for these two locks; taking them the
        // other way round could deadlock with code that follows it.
        LOCK2(cs_main, pwalletMain->cs_wallet);
        CMutableTransaction mtx(pwalletMain->mapWallet.at(txid));
        // The input sequences are part of the data that is hashed, so a value different from the
        // original's gives the copy a txid of its own and a separate place in the wallet.
        for (CTxIn& txin : mtx.vin) txin.nSequence = nSequence;
        const CWalletTx wtx(pwalletMain.get(), CTransaction(mtx));
        CWalletDB walletdb(pwalletMain->strFileName);
        EXPECT_TRUE(pwalletMain->AddToWallet(wtx, false, &walletdb));
        return wtx.GetHash();
    }
};

// Two coins go to an address outside the wallet. The listing must show just that payment, with the
// fee in a member of its own and no entry for change.
TEST_F(WalletListingsRPCTest, SendToForeignAddressGivesOneSendEntryAndNoChange)
{
    const std::string foreign = ForeignAddress();
    const uint256 txid = Send("[\"\", {\"" + foreign + "\": 2}]");

    const std::vector<UniValue> entries = EntriesOf(Call(&listtransactions), txid);
    ASSERT_EQ(entries.size(), 1u);
    const UniValue& sent = entries[0];
    EXPECT_EQ(KeysOf(sent), Concat({"account", "address", "category", "amount", "vout", "fee"},
                                   Concat(TX_FIELDS_UNCONFIRMED, {"abandoned"})));
    EXPECT_EQ(find_value(sent, "account").get_str(), "");
    EXPECT_EQ(find_value(sent, "address").get_str(), foreign);
    EXPECT_EQ(find_value(sent, "category").get_str(), "send");
    // The fee isn't folded into the amount: two coins sent read as exactly -2, and the fee is a
    // second negative number.
    EXPECT_EQ(SignedAmount(find_value(sent, "amount")), -2 * QVX);
    EXPECT_LT(SignedAmount(find_value(sent, "fee")), 0);
    EXPECT_FALSE(find_value(sent, "abandoned").get_bool());
    EXPECT_EQ(find_value(sent, "confirmations").get_int(), 0);
    EXPECT_FALSE(find_value(sent, "instantlock").get_bool());
    // The wallet's own payment counts as trusted even with no confirmations.
    EXPECT_TRUE(find_value(sent, "trusted").get_bool());
    EXPECT_EQ(find_value(sent, "bip125-replaceable").get_str(), "no");

    // gettransaction: the net amount and the fee, both negative, the short details, the raw form.
    const UniValue tx = Call(&gettransaction, "[" + Quoted(txid) + "]");
    const CAmount nFee = SignedAmount(find_value(tx, "fee"));
    EXPECT_EQ(nFee, SignedAmount(find_value(sent, "fee")));
    // The net amount also leaves the fee out, so it equals the single send entry's amount.
    EXPECT_EQ(SignedAmount(find_value(tx, "amount")), -2 * QVX);
    EXPECT_EQ(KeysOf(tx), Concat({"amount", "fee"}, Concat(TX_FIELDS_UNCONFIRMED, {"details", "hex"})));
    const UniValue& details = find_value(tx, "details");
    // ASSERT rather than EXPECT, because the next check indexes details[0].
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(KeysOf(details[0]),
              (std::vector<std::string>{"account", "address", "category", "amount", "vout", "fee", "abandoned"}));
    {
        LOCK(pwalletMain->cs_wallet);
        EXPECT_EQ(find_value(tx, "hex").get_str(), EncodeHexTx(pwalletMain->mapWallet.at(txid)));
    }

    // Mined: the block members replace "trusted", and it is no longer replaceable.
    MineTx(txid);
    const UniValue mined = Call(&gettransaction, "[" + Quoted(txid) + "]");
    EXPECT_EQ(find_value(mined, "confirmations").get_int(), 1);
    EXPECT_EQ(find_value(mined, "blockhash").get_str(), Tip()->GetBlockHash().GetHex());
    // Index 0 of a block is its coinbase, so the first ordinary transaction sits at 1.
    EXPECT_EQ(find_value(mined, "blockindex").get_int(), 1);
    EXPECT_EQ(find_value(mined, "blocktime").get_int64(), Tip()->GetBlockTime());
    // find_value returns a null value for a key that isn't there, so isNull tests that the member
    // is absent.
    EXPECT_TRUE(find_value(mined, "trusted").isNull());
    EXPECT_EQ(find_value(mined, "bip125-replaceable").get_str(), "no");
}

// One transaction pays both the wallet itself and a foreign address, so the own output appears
// twice: once as sent and once as received. The listing reverses the order in which entries were
// appended, which puts the receipt first and the sent entries after it.
TEST_F(WalletListingsRPCTest, PaymentToOwnLabelledAddressListsReceiveBeforeSend)
{
    const std::string own = NewAddress("savings");
    const std::string foreign = ForeignAddress();
    // Three entries: a sent one per recipient, then the receipt at the labelled address.
    const uint256 txid = Send("[\"\", {\"" + own + "\": 1, \"" + foreign + "\": 2}]");

    const std::vector<UniValue> entries = EntriesOf(Call(&listtransactions), txid);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(find_value(entries[0], "category").get_str(), "receive");
    EXPECT_EQ(find_value(entries[0], "account").get_str(), "savings");
    EXPECT_EQ(find_value(entries[0], "label").get_str(), "savings");
    EXPECT_EQ(find_value(entries[0], "address").get_str(), own);
    EXPECT_EQ(SignedAmount(find_value(entries[0], "amount")), 1 * QVX);
    EXPECT_TRUE(find_value(entries[0], "fee").isNull());
    EXPECT_TRUE(find_value(entries[0], "abandoned").isNull());
    // The test doesn't assume which output index the own payment got. The receipt's vout
    // identifies it, and the loop below uses that to tell the two sent entries apart.
    const int nOwnVout = find_value(entries[0], "vout").get_int();
    // The sent entries run from the higher output index down.
    EXPECT_EQ(find_value(entries[1], "category").get_str(), "send");
    EXPECT_EQ(find_value(entries[2], "category").get_str(), "send");
    EXPECT_GT(find_value(entries[1], "vout").get_int(), find_value(entries[2], "vout").get_int());
    for (const UniValue& sent : {entries[1], entries[2]}) {
        const bool fOwn = find_value(sent, "vout").get_int() == nOwnVout;
        // Only the own address was given a label, so the sent entry for the foreign address must
        // have no "label" member.
        EXPECT_EQ(find_value(sent, "label").isNull(), !fOwn);
        EXPECT_EQ(SignedAmount(find_value(sent, "amount")), fOwn ? -1 * QVX : -2 * QVX);
    }

    // count 2 keeps the two entries appended first (the sent ones), in reverse order.
    const UniValue two = Call(&listtransactions, "[\"*\", 2]");
    // Appended order is the lower sent output, the higher sent output, then the receipt. Stopping
    // after two drops the receipt, and reversing the rest gives entries[1] followed by entries[2].
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].write(), entries[1].write());
    EXPECT_EQ(two[1].write(), entries[2].write());

    // By account: "savings" holds the receipt only, "" the two sent entries (and the coinbases).
    const UniValue savings = Call(&listtransactions, "[\"savings\"]");
    ASSERT_EQ(savings.size(), 1u);
    EXPECT_EQ(savings[0].write(), entries[0].write());
    // The default account also holds the coinbases, so EntriesOf filters the result down to this
    // transaction.
    const std::vector<UniValue> defaults = EntriesOf(Call(&listtransactions, "[\"\", 100]"), txid);
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(find_value(defaults[0], "category").get_str(), "send");

    // A pure receipt seen from the receiving side would have no fee; here the wallet paid itself.
    const UniValue tx = Call(&gettransaction, "[" + Quoted(txid) + "]");
    // The coin paid to the wallet's own address cancels out: -1 and -2 sent plus 1 received gives
    // -2, again without the fee.
    EXPECT_EQ(SignedAmount(find_value(tx, "amount")), -2 * QVX);
    EXPECT_EQ(find_value(tx, "details").size(), 3u);
}

TEST_F(WalletListingsRPCTest, CoinbasesAreImmatureThenGenerateAndCountAsReceipts)
{
    // The fixture's 150 coinbases pay the wallet's key: the newest five are immature.
    const UniValue listed = Call(&listtransactions, "[\"*\", 7]");
    ASSERT_EQ(listed.size(), 7u);
    // The page runs oldest first, so depth falls as the index rises: entry 0 has 7 confirmations
    // and entry 6 has 1. Entries 0 and 1 are therefore "generate", and entries 2 to 6 are
    // "immature".
    for (size_t i = 0; i < listed.size(); ++i) {
        const UniValue& entry = listed[i];
        const int nDepth = find_value(entry, "confirmations").get_int();
        EXPECT_EQ(nDepth, static_cast<int>(7 - i));
        EXPECT_EQ(find_value(entry, "category").get_str(), nDepth <= 5 ? "immature" : "generate") << nDepth;
        EXPECT_TRUE(find_value(entry, "generated").get_bool());
        EXPECT_EQ(find_value(entry, "account").get_str(), "");
        EXPECT_TRUE(find_value(entry, "label").isNull());
    }

    // gettransaction of a mature coinbase: a pure receipt, no fee.
    const uint256 txid = uint256S(find_value(listed[0], "txid").get_str());
    const UniValue tx = Call(&gettransaction, "[" + Quoted(txid) + "]");
    EXPECT_TRUE(find_value(tx, "fee").isNull());
    EXPECT_EQ(SignedAmount(find_value(tx, "amount")), SignedAmount(find_value(listed[0], "amount")));
    EXPECT_GT(SignedAmount(find_value(tx, "amount")), 0);
}

// Builds a history that mixes coinbases, sends, a receipt and an account move, then checks pages
// of it against slices of one full listing.
TEST_F(WalletListingsRPCTest, PagesMatchTheFullHistory)
{
    const std::string own = NewAddress("a");
    Send("[\"\", {\"" + own + "\": 1, \"" + ForeignAddress() + "\": 1}]");
    Send("[\"\", {\"" + ForeignAddress() + "\": 1}]");
    {
        LOCK(pwalletMain->cs_wallet);
        CWalletDB walletdb(pwalletMain->strFileName);
        CAccountingEntry move;
        move.strAccount = "a";
        move.nCreditDebit = -1 * QVX;
        move.strOtherAccount = "";
        // The move takes the next order position between the second and third sends. That number
        // decides where it is listed, so this block has to stay between those calls.
        move.nOrderPos = pwalletMain->IncOrderPosNext(&walletdb);
        ASSERT_TRUE(pwalletMain->AddAccountingEntry(move, walletdb));
    }
    Send("[\"\", {\"" + own + "\": 1}]");

    // The count is far above the size of the history, so this one call returns all of it and
    // serves as the reference for the pages.
    const UniValue all = Call(&listtransactions, "[\"*\", 100000]");
    const size_t n = all.size();
    ASSERT_GT(n, 150u); // 150 coinbases, the sends' entries and the move
    // The move stands where it was filed: after the first two sends, before the last one.
    const UniValue& move = all[n - 3];
    EXPECT_EQ(KeysOf(move),
              (std::vector<std::string>{"account", "category", "time", "amount", "otheraccount", "comment"}));
    EXPECT_EQ(find_value(move, "category").get_str(), "move");
    // Account "a" holds the first receipt, the move and the last receipt. Skipping one from the
    // newest end and taking one lands on the move.
    EXPECT_EQ(find_value(Call(&listtransactions, "[\"a\", 1, 1]")[0], "category").get_str(), "move");

    // Every page is the matching slice of the full history, oldest first.
    const std::vector<std::pair<int, int>> pages = {{0, 0},  {1, 0},  {2, 0},  {3, 1},  {5, 2},
                                                    {10, 0}, {4, 150}, {0, 3}, {10, static_cast<int>(n) - 2},
                                                    {10, static_cast<int>(n)}, {10, static_cast<int>(n) + 5},
                                                    {2147483647, 2147483647}, {2147483647, 1}};
    for (const auto& page : pages) {
        const int nCount = page.first;
        const int nFrom = page.second;
        const UniValue got = Call(&listtransactions, "[\"*\", " + std::to_string(nCount) + ", " +
                                                         std::to_string(nFrom) + "]");
        UniValue want(UniValue::VARR);
        // nFrom skips entries at the newest end and nCount reaches back from there. With 157
        // entries, {5, 2} gives the range 150 to 155, while {10, 155} gives nEnd 2 and a begin of
        // -8 raised to 0. Skipping the whole history or more gives an empty page. The 64-bit types
        // keep the arithmetic in range for the pages that use 2147483647, where count plus from
        // wouldn't fit in an int.
        const int64_t nEnd = static_cast<int64_t>(n) - std::min<int64_t>(nFrom, n);
        const int64_t nBegin = std::max<int64_t>(0, nEnd - nCount);
        for (int64_t i = nBegin; i < nEnd; ++i) want.push_back(all[static_cast<size_t>(i)]);
        // Comparing the written JSON covers the members, their order and their values at once.
        EXPECT_EQ(got.write(), want.write()) << nCount << " " << nFrom;
    }
}

TEST_F(WalletListingsRPCTest, StoredCommentsNameCloakPayAndRepeatNames)
{
    const uint256 txid = Send("[\"\", {\"" + ForeignAddress() + "\": 1}]");
    // Lists again on each call, so it sees the values that SetValues has just stored. Index 0 is
    // enough because a payment to a foreign address has a single entry.
    const auto category = [&] { return find_value(EntriesOf(Call(&listtransactions), txid)[0], "category").get_str(); };
    const std::vector<std::pair<mapValue_t, std::string>> cases = {
        {{{"NX", "1"}}, "cloakpay"}, {{{"NX", "0"}}, "send"}, {{{"NX", "11"}}, "send"}, {{{"nx", "1"}}, "send"}, {{}, "send"}};
    // Only the exact key "NX" with the exact value "1" changes the category. A longer value that
    // starts with 1, a lower-case key or no key at all leaves it as "send".
    for (const auto& c : cases) {
        SetValues(txid, c.first);
        EXPECT_EQ(category(), c.second) << (c.first.empty() ? "none" : c.first.begin()->second);
    }

    // Stored keys follow the fixed members in key order; a key named like one of them repeats it.
    SetValues(txid, {{"to", "bob"}, {"comment", "rent"}, {"txid", "mine"}});
    const UniValue tx = Call(&gettransaction, "[" + Quoted(txid) + "]");
    const std::vector<std::string> keys = KeysOf(tx);
    // Guards the iterator arithmetic below, which steps back six places from the end.
    ASSERT_GE(keys.size(), 6u);
    const std::vector<std::string> tail(keys.end() - 6, keys.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"bip125-replaceable", "comment", "to", "txid", "details", "hex"}));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "txid"), 2);
    EXPECT_EQ(tx["comment"].get_str(), "rent");
    // Counting from the end, "hex" is last, "details" second to last and the stored "txid" third.
    // It is read by position because a lookup by name stops at the first "txid", the real one.
    EXPECT_EQ(tx[keys.size() - 3].get_str(), "mine");
}

// Covers the three answers: "no" for a transaction in the pool, and "yes" or "unknown" for copies
// that only the wallet holds.
TEST_F(WalletListingsRPCTest, ReplaceabilityOfTransactionsOutsideThePool)
{
    const uint256 pooled = Send("[\"\", {\"" + ForeignAddress() + "\": 1}]");
    const auto replaceable = [&](const uint256& txid) {
        return find_value(Call(&gettransaction, "[" + Quoted(txid) + "]"), "bip125-replaceable").get_str();
    };
    EXPECT_EQ(replaceable(pooled), "no");
    // Under BIP125 an input sequence below 0xfffffffe signals replaceability, so 0 is enough for
    // "yes" without the pool.
    EXPECT_EQ(replaceable(AddOutsidePool(pooled, 0)), "yes");
    // The final sequence 0xffffffff signals nothing itself, but an unconfirmed ancestor still
    // could. Without a pool entry that can't be settled, hence "unknown" and not "no".
    EXPECT_EQ(replaceable(AddOutsidePool(pooled, 0xffffffff)), "unknown");
}

TEST_F(WalletListingsRPCTest, ListSinceBlockWindows)
{
    const uint256 mined = Send("[\"\", {\"" + ForeignAddress() + "\": 1}]");
    // The block must be mined before the second send, so that one transaction is in the tip and
    // the other stays unconfirmed.
    MineTx(mined);
    const uint256 pending = Send("[\"\", {\"" + ForeignAddress() + "\": 1}]");
    const std::string tip = Tip()->GetBlockHash().GetHex();
    const std::string below = Tip()->pprev->GetBlockHash().GetHex();

    const auto txidsOf = [](const UniValue& result) {
        std::vector<std::string> txids;
        for (const UniValue& entry : find_value(result, "transactions").getValues()) {
            txids.push_back(find_value(entry, "txid").get_str());
        }
        return txids;
    };

    // No argument: every wallet transaction, ascending by stored txid bytes; the tip to pass on.
    const UniValue all = Call(&listsinceblock);
    EXPECT_EQ(KeysOf(all), (std::vector<std::string>{"transactions", "lastblock"}));
    EXPECT_EQ(find_value(all, "lastblock").get_str(), tip);
    std::vector<uint256> want;
    {
        LOCK(pwalletMain->cs_wallet);
        // The expected order comes from iterating the map itself. Sorting the hex strings would
        // give a different order, because GetHex prints the bytes in reverse.
        for (const auto& item : pwalletMain->mapWallet) want.push_back(item.first);
    }
    std::vector<std::string> wantHex;
    for (const uint256& txid : want) wantHex.push_back(txid.GetHex());
    // This one-to-one match holds because each transaction here gives a single entry. A payment to
    // an own address would add a receipt and break it.
    EXPECT_EQ(txidsOf(all), wantHex);

    // Since the tip: the unconfirmed one only; since the block below: the mined one too.
    EXPECT_EQ(txidsOf(Call(&listsinceblock, "[\"" + tip + "\"]")), std::vector<std::string>{pending.GetHex()});
    const std::vector<std::string> sinceBelow = txidsOf(Call(&listsinceblock, "[\"" + below + "\"]"));
    EXPECT_EQ(sinceBelow.size(), 3u); // the send, the tip's coinbase, the pending send
    EXPECT_NE(std::find(sinceBelow.begin(), sinceBelow.end(), mined.GetHex()), sinceBelow.end());

    const int nHeight = Tip()->nHeight;
    std::string genesis;
    {
        LOCK(cs_main);
        genesis = chainActive.Genesis()->GetBlockHash().GetHex();
    }
    const std::vector<std::pair<int, std::string>> targets = {
        {1, tip}, {2, below}, {nHeight + 1, genesis}, {nHeight + 2, std::string(64, '0')}};
    // The second parameter picks "lastblock" by confirmations, at height nHeight + 1 - target.
    // Target 1 is the tip, 2 the block below it and nHeight + 1 the genesis block at height 0. One
    // more goes below the chain, and the answer is a hash of 64 zeros.
    for (const auto& t : targets) {
        const UniValue result = Call(&listsinceblock, "[\"" + tip + "\", " + std::to_string(t.first) + "]");
        EXPECT_EQ(find_value(result, "lastblock").get_str(), t.second) << t.first;
    }
}

TEST_F(WalletListingsRPCTest, Errors)
{
    // A well-formed hash that matches no block or wallet transaction, so the calls fail on the
    // lookup and not on parsing.
    const std::string missing = uint256S("ab").GetHex();
    const std::string tip = Tip()->GetBlockHash().GetHex();
    struct Case {
        rpctest::Handler handler;
        std::string params;
        int code;
        std::string message;
    };
    // Some rows also fix the order of the checks: with count and from both negative the count is
    // reported, and an unknown block hash is reported ahead of a target of 0.
    const std::vector<Case> cases = {
        {&listtransactions, "[\"*\", -1]", -8, "Negative count"},
        {&listtransactions, "[\"*\", -1, -1]", -8, "Negative count"},
        {&listtransactions, "[\"*\", 1, -1]", -8, "Negative from"},
        {&listtransactions, "[\"*\", \"1\"]", -1, "JSON value is not an integer as expected"},
        {&listtransactions, "[1]", -1, "JSON value is not a string as expected"},
        {&listsinceblock, "[\"\"]", -8, "Invalid blockhash"},
        {&listsinceblock, "[\"" + missing + "\", 0]", -8, "Invalid blockhash"},
        {&listsinceblock, "[\"" + tip + "\", 0]", -8, "Invalid parameter"},
        {&listsinceblock, "[\"" + tip + "\", -3]", -8, "Invalid parameter"},
        {&gettransaction, "[\"" + missing + "\"]", -5, "Invalid or non-wallet transaction id"},
        {&gettransaction, "[\"\"]", -5, "Invalid or non-wallet transaction id"},
    };
    for (const Case& c : cases) {
        const rpctest::Failure failure = FailureOf(c.handler, c.params);
        EXPECT_EQ(failure.code, c.code) << c.params;
        EXPECT_EQ(failure.message, c.message) << c.params;
    }
    // Usage errors answer with the help text.
    EXPECT_EQ(FailureOf(&listtransactions, "[\"*\", 1, 0, false, 5]").message.rfind("listtransactions (", 0), 0u);
    // rfind with position 0 can match only at the very start, so a result of 0 means the message
    // begins with this text. The rest of the help can change without breaking the test.
    EXPECT_EQ(FailureOf(&gettransaction, "[]").message.rfind("gettransaction \"txid\"", 0), 0u);
    EXPECT_EQ(FailureOf(&gettransaction, "[\"a\", false, 1]").message.rfind("gettransaction \"txid\"", 0), 0u);
    // listsinceblock ignores extra parameters.
    EXPECT_EQ(FailureOf(&listsinceblock, "[\"" + tip + "\", 1, false, 9]").code, 0);
}

} // namespace
