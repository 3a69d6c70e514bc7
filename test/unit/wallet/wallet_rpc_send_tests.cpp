// The wallet's shared handler rules and its sending commands, called as the dispatcher calls them.
#include "wallet_rpc_fixture.h"

#include "textforms/tx_hex.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/rpc_wallet_util.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using rpctest::Handler;
using wallettest::WalletRPCTest;

// One coin in base units, the scale of nValue and GetValueOut. A request writes amounts in coins,
// so the 5 of a payment is compared as 5 * QVX.
constexpr CAmount QVX = PILTS_PER_COIN;

// Run twice: without a wallet, where each handler must refuse, and with one, where each must give
// help. The name is more than a label, since the help text has to start with it. A command missing
// from this table escapes both checks.
const std::vector<std::pair<const char*, Handler>> WALLET_COMMANDS = {
    {"sendtoaddress", &sendtoaddress},
    {"swiftlocktoaddress", &swiftlocktoaddress},
    {"sendfrom", &sendfrom},
    {"sendmany", &sendmany},
    {"fundrawtransaction", &fundrawtransaction},
    {"settxfee", &settxfee},
    {"getbalance", &getbalance},
    {"getunconfirmedbalance", &getunconfirmedbalance},
    {"getreceivedbyaddress", &getreceivedbyaddress},
    {"getreceivedbyaccount", &getreceivedbyaccount},
    {"listreceivedbyaddress", &listreceivedbyaddress},
    {"listreceivedbyaccount", &listreceivedbyaccount},
    {"listaccounts", &listaccounts},
};

// A plain TEST rather than a fixture test, because it needs pwalletMain unset. The assertion stops
// the test at once if a wallet is present, as the rest would then mean nothing.
TEST(WalletRPCNoWallet, EveryCommandIsDisabledAndHasNoHelp)
{
    ASSERT_FALSE(pwalletMain);
    for (const auto& [name, handler] : WALLET_COMMANDS) {
        // An empty argument list is a usage error for settxfee once a wallet exists (code -1 in
        // HelpAndUsage). Getting -32601 here shows that the wallet check comes before the argument
        // count.
        const rpctest::Failure failure = FailureOf(handler, "[]");
        EXPECT_EQ(failure.code, -32601) << name;
        EXPECT_EQ(failure.message, "Method not found (disabled)") << name;
        // Asked for help, a handler without a wallet returns null instead of throwing, so a caller
        // must be ready for both outcomes.
        EXPECT_TRUE(handler(NullUniValue, true).isNull()) << name;
    }
    EXPECT_FALSE(CheckWalletAvailable(true));
}

// Only the exact name "*" is refused. The empty name is a valid account, and a star inside a
// longer name passes.
TEST(WalletRPCNoWallet, AccountNames)
{
    EXPECT_EQ(ParseAccountName(UniValue("")), "");
    EXPECT_EQ(ParseAccountName(UniValue("a*")), "a*");
    try {
        ParseAccountName(UniValue("*"));
        ADD_FAILURE() << "\"*\" accepted";
    } catch (const UniValue& error) {
        EXPECT_EQ(find_value(error, "code").get_int(), -11);
        EXPECT_EQ(find_value(error, "message").get_str(), "Invalid account name");
    }
    // A value of the wrong JSON type surfaces as std::runtime_error, while a refused name is
    // thrown as a UniValue error object. Callers that catch only one of the two miss the other.
    EXPECT_THROW(ParseAccountName(UniValue(5)), std::runtime_error);
}

// Help arrives as a thrown std::runtime_error whose text is the help, so returning normally counts
// as a failure in the loop.
TEST_F(WalletRPCTest, HelpAndUsage)
{
    for (const auto& [name, handler] : WALLET_COMMANDS) {
        try {
            handler(NullUniValue, true);
            ADD_FAILURE() << name << " gave no help";
        } catch (const std::runtime_error& e) {
            // rfind with start position 0 can match only at the very beginning, so a result of 0
            // means "starts with name" and anything else gives npos.
            EXPECT_EQ(std::string(e.what()).rfind(name, 0), 0u) << name;
        }
    }
    const std::string addr = ForeignAddress();
    // Argument counts outside the allowed range: an address alone is too few for sendtoaddress,
    // six arguments are too many for swiftlocktoaddress, and settxfee needs its amount.
    EXPECT_EQ(FailureOf(&sendtoaddress, "[\"" + addr + "\"]").code, -1);
    EXPECT_EQ(FailureOf(&swiftlocktoaddress, "[\"" + addr + "\", 1, \"\", \"\", false, false]").code, -1);
    EXPECT_EQ(FailureOf(&settxfee, "[]").code, -1);

    // The passphrase note and the SwiftLock depth reach the help.
    seam->fLocked = true;
    try {
        sendtoaddress(NullUniValue, true);
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Requires wallet passphrase to be set with walletpassphrase call."),
                  std::string::npos);
    }
    try {
        sendfrom(NullUniValue, true);
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("add 5 confirmations"), std::string::npos);
    }
}

// Account "empty" has an address but no funds, so requests on it fail on the account balance. The
// transaction count is taken before the refusals and compared at the end.
TEST_F(WalletRPCTest, RefusedSendsChangeNothing)
{
    const std::string addr = ForeignAddress();
    const std::string own = NewAddress("rich");
    NewAddress("empty");
    size_t nTx;
    {
        LOCK(pwalletMain->cs_wallet);
        nTx = pwalletMain->mapWallet.size();
    }
    const std::string a = "\"" + addr + "\"";
    // Some rows carry two faults to fix the order of the checks: a bad address with amount 0 must
    // answer -5, so the address is judged before the amount. The amount 0.000000001 is a tenth of
    // the smallest unit and cannot be represented. 20000000 is a valid amount that the wallet
    // lacks, hence -6 and not -3. The repeated key in sendmany must survive JSON parsing, or the
    // duplicate could not be reported.
    const struct {
        Handler handler;
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {&sendtoaddress, "[\"Xnotanaddress\", 0]", -5, "Invalid Zorvane address"},
        {&sendtoaddress, "[" + a + ", 0]", -3, "Invalid amount for send"},
        {&sendtoaddress, "[" + a + ", -1]", -3, "Amount out of range"},
        {&sendtoaddress, "[" + a + ", 0.000000001]", -3, "Invalid amount"},
        {&sendtoaddress, "[" + a + ", 20000000]", -6, "Insufficient funds"},
        {&sendtoaddress, "[" + a + ", 1, 5]", -1, "JSON value is not a string as expected"},
        {&sendtoaddress, "[" + a + ", 1, \"\", \"\", \"yes\"]", -1, "JSON value is not a boolean as expected"},
        {&swiftlocktoaddress, "[\"x\", 1]", -5, "Invalid Zorvane address"},
        {&sendfrom, "[\"*\", " + a + ", 1]", -11, "Invalid account name"},
        {&sendfrom, "[\"empty\", \"x\", 1]", -5, "Invalid Zorvane address"},
        {&sendfrom, "[\"empty\", " + a + ", 1]", -6, "Account has insufficient funds"},
        {&sendmany, "[\"*\", {}]", -11, "Invalid account name"},
        {&sendmany, "[\"\", {\"x\": 1}]", -5, "Invalid Zorvane address: x"},
        {&sendmany, "[\"\", {" + a + ": 1, " + a + ": 2}]", -8, "Invalid parameter, duplicated address: " + addr},
        {&sendmany, "[\"\", {" + a + ": 0}]", -3, "Invalid amount for send"},
        {&sendmany, "[\"empty\", {" + a + ": 1}]", -6, "Account has insufficient funds"},
        {&sendmany, "[\"\", {" + a + ": 1}, 1, false, \"\", [5]]", -1, "JSON value is not a string as expected"},
        {&sendmany, "[\"\", []]", -1, "JSON value is not an object as expected"},
    };
    for (const auto& c : cases) {
        const rpctest::Failure failure = FailureOf(c.handler, c.params);
        // The request text is streamed into the message because all rows share these two lines,
        // and nothing else would tell which one failed.
        EXPECT_EQ(failure.code, c.code) << c.params;
        EXPECT_EQ(failure.message, c.message) << c.params;
    }

    // Keys are needed after the checks of the request: a locked wallet refuses there.
    seam->fLocked = true;
    const std::string locked = "Error: Please enter the wallet passphrase with walletpassphrase first.";
    EXPECT_EQ(FailureOf(&sendtoaddress, "[" + a + ", 1]").message, locked);
    EXPECT_EQ(FailureOf(&sendfrom, "[\"\", " + a + ", 1]").code, -13);
    EXPECT_EQ(FailureOf(&sendmany, "[\"\", {" + a + ": 1}]").code, -13);
    EXPECT_EQ(FailureOf(&sendtoaddress, "[\"x\", 1]").code, -5);
    // Opened again so that the next refusals come from the missing connection manager and not from
    // the lock.
    seam->fLocked = false;

    // Broadcasting on, no connection manager.
    g_connman.reset();
    EXPECT_EQ(FailureOf(&sendtoaddress, "[" + a + ", 1]").code, -31);
    EXPECT_EQ(FailureOf(&sendmany, "[\"\", {" + a + ": 1}]").message,
              "Error: Peer-to-peer functionality missing or disabled");

    LOCK(pwalletMain->cs_wallet);
    // This covers the refusals without a connection manager too: a send that cannot be broadcast
    // must fail before its transaction is stored in the wallet.
    EXPECT_EQ(pwalletMain->mapWallet.size(), nTx);
    EXPECT_EQ(mempool.Size(), 0u);
    (void)own;
}

// Sending exactly the balance passes the funds check, which would answer -6, and fails only when
// the fee has to be added, with -4. The same request succeeds once the recipient bears the fee.
TEST_F(WalletRPCTest, FeeTextWhenTheFeeDoesNotFit)
{
    CAmount nBalance;
    {
        // cs_main is taken before cs_wallet. The scope ends before the handler is called.
        LOCK2(cs_main, pwalletMain->cs_wallet);
        nBalance = pwalletMain->GetBalance();
    }
    // ValueFromAmount writes the balance as a JSON decimal, so the request names the exact amount
    // down to the last unit. A rounded figure could leave room for the fee or exceed the balance.
    const rpctest::Failure failure = rpctest::FailureWith(
        &sendtoaddress, rpctest::Args("[\"" + ForeignAddress() + "\", " + ValueFromAmount(nBalance).write() + "]"));
    EXPECT_EQ(failure.code, -4);
    // The fee stands between the two fixed parts of the message and depends on the transaction, so
    // the start and the end are matched separately.
    EXPECT_EQ(failure.message.rfind("Error: This transaction requires a transaction fee of at least ", 0), 0u)
        << failure.message;
    EXPECT_NE(failure.message.find(" because of its amount, complexity, or use of recently received funds!"),
              std::string::npos);
    // With the fee taken from the amount the whole balance goes.
    const UniValue txid =
        Call(&sendtoaddress, "[\"" + ForeignAddress() + "\", " + ValueFromAmount(nBalance).write() + ", \"\", \"\", true]");
    ASSERT_TRUE(txid.isStr());
    EXPECT_TRUE(mempool.HasTransaction(uint256S(txid.get_str())));
}

// The third and fourth arguments end up in mapTxValues under "comment" and "to". They are wallet
// records and are read back from the stored transaction, not from the pool.
TEST_F(WalletRPCTest, SendToAddressStoresItsNotesAndReachesThePool)
{
    const std::string addr = ForeignAddress();
    const UniValue txid = Call(&sendtoaddress, "[\"" + addr + "\", 1.5, \"rent\", \"landlord\"]");
    ASSERT_TRUE(txid.isStr());
    const uint256 hash = uint256S(txid.get_str());
    EXPECT_TRUE(mempool.HasTransaction(hash));
    {
        LOCK(pwalletMain->cs_wallet);
        // at() throws when the hash is absent, so this lookup also proves that the wallet stored
        // the transaction. The inner scope releases the lock before the next send.
        const CWalletTx& wtx = pwalletMain->mapWallet.at(hash);
        EXPECT_EQ(wtx.mapTxValues.at("comment"), "rent");
        EXPECT_EQ(wtx.mapTxValues.at("to"), "landlord");
    }

    // Empty and null notes are not stored; SwiftLock still returns and relays the txid.
    const UniValue second = Call(&sendtoaddress, "[\"" + addr + "\", 1, \"\", null, false, true]");
    ASSERT_TRUE(second.isStr());
    EXPECT_TRUE(mempool.HasTransaction(uint256S(second.get_str())));
    LOCK(pwalletMain->cs_wallet);
    const CWalletTx& wtx = pwalletMain->mapWallet.at(uint256S(second.get_str()));
    EXPECT_EQ(wtx.mapTxValues.count("comment"), 0u);
    EXPECT_EQ(wtx.mapTxValues.count("to"), 0u);

    // CloakPay: this wallet has no denominated coins.
    EXPECT_EQ(FailureOf(&sendtoaddress, "[\"" + addr + "\", 1, \"\", \"\", false, false, true]").code, -4);
}

// The last argument of sendmany lists the addresses that bear the fee. Its second entry here is
// not a recipient, and the send still goes through.
TEST_F(WalletRPCTest, SendManyPaysEveryRecipientInOneTransaction)
{
    const std::string a = ForeignAddress();
    const std::string b = ForeignAddress();
    const UniValue txid = Call(&sendmany, "[\"\", {\"" + a + "\": 2, \"" + b + "\": 3}, 1, false, \"split\", [\"" + b +
                                              "\", \"" + ForeignAddress() + "\"]]");
    ASSERT_TRUE(txid.isStr());
    const uint256 hash = uint256S(txid.get_str());
    LOCK(pwalletMain->cs_wallet);
    const CWalletTx& wtx = pwalletMain->mapWallet.at(hash);
    EXPECT_EQ(wtx.mapTxValues.at("comment"), "split");
    CAmount nToA = 0, nToB = 0;
    // Outputs are found by script because their order is not fixed and change may sit among them.
    // A recipient that is not found leaves its amount at 0.
    for (const CTxOut& out : wtx.vout) {
        if (out.scriptPubKey == GetScriptForDestination(CFerroxAddress(a).Get())) nToA = out.nValue;
        if (out.scriptPubKey == GetScriptForDestination(CFerroxAddress(b).Get())) nToB = out.nValue;
    }
    EXPECT_EQ(nToA, 2 * QVX);
    EXPECT_LT(nToB, 3 * QVX); // b pays the fee
    // The lower bound allows a fee of under 0.01 coin, and it also catches a missing output: nToB
    // would be 0, which passes the check above.
    EXPECT_GT(nToB, 3 * QVX - QVX / 100);
    EXPECT_TRUE(mempool.HasTransaction(hash));
}

// The wallet as a whole has coins, yet sendfrom looks at the balance of the named account. That
// balance counts the payment of 10 only once it is mined, after which 4 plus the fee fits.
TEST_F(WalletRPCTest, SendFromAnAccountNeedsItsBalance)
{
    // Fund account "a" by a confirmed payment to its address, then spend from it.
    const std::string own = NewAddress("a");
    const UniValue funding = Call(&sendtoaddress, "[\"" + own + "\", 10]");
    ASSERT_TRUE(funding.isStr());
    EXPECT_EQ(FailureOf(&sendfrom, "[\"a\", \"" + ForeignAddress() + "\", 4]").code, -6); // unconfirmed
    MineTx(uint256S(funding.get_str()));
    const UniValue txid = Call(&sendfrom, "[\"a\", \"" + ForeignAddress() + "\", 4, 1, false, \"c\", \"t\"]");
    ASSERT_TRUE(txid.isStr());
    LOCK(pwalletMain->cs_wallet);
    const CWalletTx& wtx = pwalletMain->mapWallet.at(uint256S(txid.get_str()));
    // The account is stored on the wallet transaction itself, next to the notes.
    EXPECT_EQ(wtx.strSourceAccount, "a");
    EXPECT_EQ(wtx.mapTxValues.at("to"), "t");
}

// The request has outputs but no inputs, and the handler picks coins to cover them. Funding only
// returns a new transaction: the pool must stay empty afterwards.
TEST_F(WalletRPCTest, FundRawTransaction)
{
    CMutableTransaction mtx;
    mtx.vout.emplace_back(5 * QVX, GetScriptForDestination(CFerroxAddress(ForeignAddress()).Get()));
    const std::string hex = EncodeHexTx(CTransaction(mtx));
    const UniValue funded = Call(&fundrawtransaction, "[\"" + hex + "\"]");
    ASSERT_TRUE(funded.isObject());
    // The vector comparison fixes the order of the members as well as their names.
    EXPECT_EQ(funded.getKeys(), (std::vector<std::string>{"hex", "changepos", "fee"}));
    CTransaction tx;
    ASSERT_TRUE(DecodeHexTx(tx, find_value(funded, "hex").get_str()));
    EXPECT_FALSE(tx.vin.empty());
    EXPECT_GT(Amount(find_value(funded, "fee")), 0);
    EXPECT_EQ(mempool.Size(), 0u);

    const std::string empty = EncodeHexTx(CTransaction(CMutableTransaction()));
    // A transaction without inputs and outputs still decodes, so it gets past the hex check and
    // fails on its own rule. Text that is not hex fails earlier, with -22.
    EXPECT_EQ(FailureOf(&fundrawtransaction, "[\"" + empty + "\"]").message, "TX must have at least one output");
    EXPECT_EQ(FailureOf(&fundrawtransaction, "[\"00zz\"]").code, -22);
    // Wrong argument types give -3 here, unlike the sending commands above, where the same mistake
    // gives -1.
    EXPECT_EQ(FailureOf(&fundrawtransaction, "[\"" + hex + "\", \"yes\"]").code, -3);
    EXPECT_EQ(FailureOf(&fundrawtransaction, "[5]").code, -3);
}

// The rate is given in coins per 1000 bytes: 0.001 coin becomes 100000 units. It lives in the
// global payTxFee, so it applies to later sends until it is set again.
TEST_F(WalletRPCTest, SetTxFeeSetsTheRateOfLaterSends)
{
    EXPECT_TRUE(Call(&settxfee, "[0.001]").get_bool());
    EXPECT_EQ(payTxFee, CFeeRate(100000));
    const UniValue txid = Call(&sendtoaddress, "[\"" + ForeignAddress() + "\", 1]");
    ASSERT_TRUE(txid.isStr());
    {
        LOCK2(cs_main, pwalletMain->cs_wallet);
        const CWalletTx& wtx = pwalletMain->mapWallet.at(uint256S(txid.get_str()));
        // Debit minus outputs equals the fee because all inputs of this transaction belong to the
        // wallet.
        const CAmount nFee = wtx.GetDebit(OWN_ALL) - wtx.GetValueOut();
        // The size is taken from the CTransaction base, since serialising the CWalletTx would add
        // wallet records that are not part of the network form. At this rate a transaction of 250
        // bytes must pay at least 25000 units.
        EXPECT_GE(nFee, CFeeRate(100000).GetFee(GetSerializeSize(static_cast<const CTransaction&>(wtx), SER_NETWORK,
                                                                  PROTOCOL_VERSION)));
    }
    // Zero is a valid rate and is stored as such; only a negative amount is refused.
    EXPECT_TRUE(Call(&settxfee, "[0]").get_bool());
    EXPECT_EQ(payTxFee, CFeeRate(0));
    EXPECT_EQ(FailureOf(&settxfee, "[-1]").code, -3);
}

} // namespace
