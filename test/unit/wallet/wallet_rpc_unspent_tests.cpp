// listunspent, lockunspent and listlockunspent over the fixture chain's wallet: depth and address
// filters, the members of an output (mixing rounds, watch-only, redeem scripts) and the locked set.
#include "wallet_rpc_fixture.h"

#include "wallet/cloakpay_denominations.h"
#include "wallet/rpc_wallet_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using wallettest::WalletRPCTest;

// Nothing is escaped, so the text must not contain quotes or backslashes. Addresses and hex
// strings meet that.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Builds one element of a lockunspent list. The index is written as a bare number, because a
// quoted one is refused.
std::string OutpointJson(const std::string& txid, int n)
{
    return "{\"txid\": " + Quoted(txid) + ", \"vout\": " + std::to_string(n) + "}";
}

// The tests chain these helpers: Send returns a txid, OutputTo turns it and the address into an
// output index, and Find looks that pair up in a listunspent result.
class WalletUnspentRPCTest : public WalletRPCTest
{
protected:
    // With the default "[]" the command applies its own defaults, which leave out unconfirmed
    // outputs.
    UniValue Unspent(const std::string& params = "[]") { return Call(&listunspent, params); }

    // The element of list for txid:n, or null.
    static UniValue Find(const UniValue& list, const std::string& txid, int n)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            // Both members must match, because one transaction can have several outputs in the
            // list. A null result means "not listed", which the tests use to show that an output
            // is hidden.
            if (find_value(list[i], "txid").get_str() == txid && find_value(list[i], "vout").get_int() == n) {
                return list[i];
            }
        }
        return NullUniValue;
    }

    // The output index of the transaction txid paying address.
    int OutputTo(const std::string& txid, const std::string& address)
    {
        // The index has to be looked up, as the payment can stand before or after the change. at()
        // throws for a transaction that the wallet does not hold.
        LOCK(pwalletMain->cs_wallet);
        const CWalletTx& wtx = pwalletMain->mapWallet.at(uint256S(txid));
        const CScript script = GetScriptForDestination(CFerroxAddress(address).Get());
        for (size_t i = 0; i < wtx.vout.size(); ++i) {
            if (wtx.vout[i].scriptPubKey == script) return static_cast<int>(i);
        }
        // ADD_FAILURE records the failure without ending the test. The -1 matches no listed
        // output, so a later Find gives null.
        ADD_FAILURE() << "no output to " << address;
        return -1;
    }

    // The amount goes in unquoted and must be valid JSON number text. get_str throws if the reply
    // is not a txid string.
    std::string Send(const std::string& address, const std::string& amount)
    {
        return Call(&sendtoaddress, "[" + Quoted(address) + ", " + amount + "]").get_str();
    }
};

// Two payments are mined one after the other, which leaves the first at depth 2 and the second at
// depth 1. The depth filters below rely on that difference.
TEST_F(WalletUnspentRPCTest, DepthAndAddressFilters)
{
    const std::string a = NewAddress("rent");
    const std::string b = NewAddress("");
    const std::string txA = Send(a, "2");
    const int nA = OutputTo(txA, a);

    // Unconfirmed: only from minconf 0 on.
    EXPECT_TRUE(Find(Unspent(), txA, nA).isNull());
    const UniValue pending = Find(Unspent("[0]"), txA, nA);
    ASSERT_FALSE(pending.isNull());
    EXPECT_EQ(find_value(pending, "confirmations").get_int(), 0);

    MineTx(uint256S(txA));
    const std::string txB = Send(b, "3");
    MineTx(uint256S(txB));
    const int nB = OutputTo(txB, b);

    const UniValue entry = Find(Unspent(), txA, nA);
    ASSERT_FALSE(entry.isNull());
    // The order of the members is checked too. A plain address has no redeemScript member; that
    // one belongs to script addresses.
    EXPECT_EQ(rpctest::KeysOf(entry),
              (std::vector<std::string>{"txid", "vout", "address", "account", "scriptPubKey", "amount",
                                        "confirmations", "cp_rounds", "spendable", "solvable"}));
    EXPECT_EQ(find_value(entry, "address").get_str(), a);
    EXPECT_EQ(find_value(entry, "account").get_str(), "rent");
    EXPECT_EQ(find_value(entry, "scriptPubKey").get_str(),
              HexEncode(GetScriptForDestination(CFerroxAddress(a).Get())));
    EXPECT_EQ(Amount(find_value(entry, "amount")), 2 * PILTS_PER_COIN);
    EXPECT_EQ(find_value(entry, "confirmations").get_int(), 2);
    EXPECT_EQ(find_value(entry, "cp_rounds").get_int(), -2); // not a denomination
    EXPECT_TRUE(find_value(entry, "spendable").get_bool());
    EXPECT_TRUE(find_value(entry, "solvable").get_bool());

    // Both bounds are inclusive: with 1 to 1 the output at depth 1 stays and the one at depth 2
    // drops out.
    EXPECT_TRUE(Find(Unspent("[1, 1]"), txA, nA).isNull());
    EXPECT_FALSE(Find(Unspent("[1, 1]"), txB, nB).isNull());
    // A minimum above the maximum is no error; it simply matches nothing.
    EXPECT_EQ(Unspent("[3, 2]").size(), 0u);

    const UniValue onlyA = Unspent("[1, 9999999, [" + Quoted(a) + "]]");
    ASSERT_EQ(onlyA.size(), 1u);
    EXPECT_EQ(find_value(onlyA[0], "txid").get_str(), txA);
    EXPECT_EQ(Unspent("[1, 9999999, [" + Quoted(a) + ", " + Quoted(b) + "]]").size(), 2u);
    // An empty address list means no filter, not "no address".
    EXPECT_EQ(Unspent("[1, 9999999, []]").size(), Unspent().size());

    const std::string foreign = ForeignAddress();
    // An empty message marks a row where only the code is compared. An explicit null for the depth
    // is refused rather than read as "use the default", and a repeated address is an error even if
    // the wallet does not own it.
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {"[1, 9999999, [\"nope\"]]", -5, "Invalid Zorvane address: nope"},
        {"[1, 9999999, [" + Quoted(foreign) + ", " + Quoted(foreign) + "]]", -8,
         "Invalid parameter, duplicated address: " + foreign},
        {"[\"1\"]", -3, "Expected type number, got string"},
        {"[1, 9999999, " + Quoted(a) + "]", -3, "Expected type array, got string"},
        {"[null]", -3, "Expected type number, got null"},
        {"[1, 9999999, [5]]", -1, "JSON value is not a string as expected"},
        {"[1, 2, [], 4]", -1, ""},
    };
    for (const auto& c : cases) {
        const rpctest::Failure failure = FailureOf(&listunspent, c.params);
        EXPECT_EQ(failure.code, c.code) << c.params;
        if (!c.message.empty()) {
            EXPECT_EQ(failure.message, c.message) << c.params;
        }
    }
}

// cp_rounds carries special values besides a count: -3 for a collateral amount, -2 for an amount
// that is no denomination, and 0 for a denomination that has not been mixed. The test also
// compares a watched key with a script the wallet can sign for.
TEST_F(WalletUnspentRPCTest, MixingRoundsWatchOnlyAndRedeemScripts)
{
    const std::string own = NewAddress("");
    // The amount alone makes the output count as collateral; it is an ordinary payment to an own
    // address.
    const std::string collateralTx = Send(own, ValueFromAmount(2 * CLOAKPAY_COLLATERAL).write());
    const std::string denomTx = Send(own, ValueFromAmount(GetStandardDenominations()[1]).write());

    // The key exists only in this test. The wallet is given the script and never the private key.
    CKey watched;
    watched.MakeNewKey(true);
    const std::string watchAddress = CFerroxAddress(watched.GetPubKey().GetID()).ToString();
    {
        LOCK(pwalletMain->cs_wallet);
        ASSERT_TRUE(pwalletMain->AddWatchOnly(GetScriptForDestination(watched.GetPubKey().GetID())));
    }
    const std::string watchTx = Send(watchAddress, "1");

    // One signature of one own key is enough, so the wallet can spend from this address alone.
    const std::string multisig = Call(&addmultisigaddress, "[1, [" + Quoted(own) + "]]").get_str();
    const std::string multisigTx = Send(multisig, "1");

    // Nothing sent here is mined, so the list has to start at depth 0.
    const UniValue list = Unspent("[0]");
    const UniValue collateral = Find(list, collateralTx, OutputTo(collateralTx, own));
    ASSERT_FALSE(collateral.isNull());
    EXPECT_EQ(find_value(collateral, "cp_rounds").get_int(), -3);

    // A denomination of a transaction that is not made of denominations alone: no rounds.
    const UniValue denom = Find(list, denomTx, OutputTo(denomTx, own));
    ASSERT_FALSE(denom.isNull());
    EXPECT_EQ(find_value(denom, "cp_rounds").get_int(), 0);

    const UniValue watch = Find(list, watchTx, OutputTo(watchTx, watchAddress));
    ASSERT_FALSE(watch.isNull());
    EXPECT_FALSE(find_value(watch, "spendable").get_bool());
    // The watched script holds only a hash of the public key. Without the key itself the wallet
    // could not build the input, so the output is not solvable either.
    EXPECT_FALSE(find_value(watch, "solvable").get_bool());
    // find_value gives null for an absent member. The multisig output below differs: its account
    // is present and holds the empty name, and get_str would throw if it were missing.
    EXPECT_TRUE(find_value(watch, "account").isNull()); // not in the address book

    const UniValue script = Find(list, multisigTx, OutputTo(multisigTx, multisig));
    ASSERT_FALSE(script.isNull());
    CScript redeemScript;
    {
        LOCK(pwalletMain->cs_wallet);
        // std::get throws if the address does not decode to a script hash, so this line also
        // checks the kind of address that addmultisigaddress returned.
        ASSERT_TRUE(pwalletMain->GetCScript(std::get<CScriptID>(CFerroxAddress(multisig).Get()), redeemScript));
    }
    EXPECT_EQ(find_value(script, "redeemScript").get_str(), HexEncode(redeemScript));
    EXPECT_EQ(find_value(script, "account").get_str(), "");
    EXPECT_TRUE(find_value(script, "spendable").get_bool());
}

// The first argument of lockunspent is the unlock flag: false locks and true unlocks. Locked
// outputs vanish from listunspent and appear in listlockunspent.
TEST_F(WalletUnspentRPCTest, LockedOutputsAreHiddenUntilUnlocked)
{
    const std::string a = NewAddress("");
    const std::string b = NewAddress("");
    const std::string txA = Send(a, "1");
    const std::string txB = Send(b, "1");
    const int nA = OutputTo(txA, a);
    const int nB = OutputTo(txB, b);
    const std::string lockA = "[" + OutpointJson(txA, nA) + "]";

    EXPECT_TRUE(Call(&lockunspent, "[false, " + lockA + "]").get_bool());
    EXPECT_TRUE(Call(&lockunspent, "[false, " + lockA + "]").get_bool()); // twice: still one
    EXPECT_TRUE(Find(Unspent("[0]"), txA, nA).isNull());
    const UniValue one = Call(&listlockunspent);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(rpctest::KeysOf(one[0]), (std::vector<std::string>{"txid", "vout"}));
    EXPECT_EQ(find_value(one[0], "txid").get_str(), txA);
    EXPECT_EQ(find_value(one[0], "vout").get_int(), nA);
    EXPECT_TRUE(Call(&lockunspent, "[true, " + lockA + "]").get_bool());
    EXPECT_FALSE(Find(Unspent("[0]"), txA, nA).isNull());

    // Any outpoint locks, known to the wallet or not. The set is in stored-byte order, where the
    // last two hex digits lead.
    const std::string first = "ff" + std::string(62, '0');
    const std::string second = std::string(62, '0') + "01";
    EXPECT_TRUE(Call(&lockunspent, "[false, [" + OutpointJson(second, 7) + ", " + OutpointJson(first, 0) + ", " +
                                       OutpointJson(txB, nB) + "]]")
                    .get_bool());
    const UniValue locked = Call(&listlockunspent);
    ASSERT_EQ(locked.size(), 3u);
    std::vector<std::string> order;
    for (size_t i = 0; i < locked.size(); ++i) order.push_back(find_value(locked[i], "txid").get_str());
    // Gives the position in the list, or 3 when the txid is absent. The check for second is
    // therefore only a test of presence: txB is not known in advance and may fall on either side
    // of it.
    const auto at = [&](const std::string& txid) { return std::find(order.begin(), order.end(), txid) - order.begin(); };
    EXPECT_EQ(at(first), 0);
    EXPECT_LT(at(second), 3);
    EXPECT_EQ(find_value(locked[at(second)], "vout").get_int(), 7);
    EXPECT_TRUE(Find(Unspent("[0]"), txB, nB).isNull());

    EXPECT_TRUE(Call(&lockunspent, "[false]").get_bool()); // changes nothing
    EXPECT_TRUE(Call(&lockunspent, "[true, []]").get_bool());
    EXPECT_EQ(Call(&listlockunspent).size(), 3u);
    // Leaving out the list unlocks everything, whereas the empty list two calls earlier unlocked
    // nothing. The two must not be treated alike.
    EXPECT_TRUE(Call(&lockunspent, "[true]").get_bool());
    EXPECT_EQ(Call(&listlockunspent).size(), 0u);
    EXPECT_FALSE(Find(Unspent("[0]"), txB, nB).isNull());
}

// The balance is read before, during and after a lock, and must come back to exactly its first
// value.
TEST_F(WalletUnspentRPCTest, UnlockingAllGivesTheCoinsBackToMixing)
{
    // The mixing client's tally is cached; each lock state change must reach it.
    const UniValue coins = Unspent();
    ASSERT_GT(coins.size(), 0u);
    const std::string lock =
        "[" + OutpointJson(find_value(coins[0], "txid").get_str(), find_value(coins[0], "vout").get_int()) + "]";
    // This first read fills the cached tally. Without it the next read would be computed afresh
    // and could not show whether locking invalidates the cache.
    const CAmount nAll = pwalletMain->GetAnonymizableBalance(false, true);
    EXPECT_TRUE(Call(&lockunspent, "[false, " + lock + "]").get_bool());
    const CAmount nLocked = pwalletMain->GetAnonymizableBalance(false, true);
    EXPECT_LT(nLocked, nAll);
    EXPECT_TRUE(Call(&lockunspent, "[true]").get_bool());
    EXPECT_EQ(pwalletMain->GetAnonymizableBalance(false, true), nAll);
}

// Elements are applied one by one with no rollback, so a failing call leaves the locks made before
// the bad element in place.
TEST_F(WalletUnspentRPCTest, BadLockElementsStopAtTheFirst)
{
    // Well-formed hex of the right length, though no such transaction exists. Locking does not
    // look the transaction up, so it serves for the good elements.
    const std::string txid(64, 'a');
    // A missing member or one of the wrong JSON type gives -3, while a value of the right type
    // with bad content gives -8. An empty txid counts as bad content.
    const struct {
        std::string element;
        int code;
        std::string message;
    } cases[] = {
        {"5", -8, "Invalid parameter, expected object"},
        {"{\"vout\": 1}", -3, "Missing txid"},
        {"{\"txid\": " + Quoted(txid) + "}", -3, "Missing vout"},
        {"{\"txid\": 1, \"vout\": 1}", -3, "Expected type string for txid, got number"},
        {"{\"txid\": " + Quoted(txid) + ", \"vout\": \"1\"}", -3, "Expected type number for vout, got string"},
        {"{\"txid\": \"xyz0\", \"vout\": 1}", -8, "Invalid parameter, expected hex txid"},
        {"{\"txid\": \"\", \"vout\": 1}", -8, "Invalid parameter, expected hex txid"},
        {"{\"txid\": " + Quoted(txid) + ", \"vout\": -1}", -8, "Invalid parameter, vout must be positive"},
    };
    // Doubles as the index of the good element and as the expected number of locks. Round 0 locks
    // index 0, so zero is accepted despite the wording "must be positive". After the eight rows
    // indexes 0 to 7 are locked, and none from 1000 on.
    int nGood = 0;
    for (const auto& c : cases) {
        // The element before the bad one is applied, the one after it is not.
        const std::string params = "[false, [" + OutpointJson(txid, nGood) + ", " + c.element + ", " +
                                   OutpointJson(txid, 1000 + nGood) + "]]";
        const rpctest::Failure failure = FailureOf(&lockunspent, params);
        EXPECT_EQ(failure.code, c.code) << c.element;
        EXPECT_EQ(failure.message, c.message) << c.element;
        ++nGood;
    }
    LOCK(pwalletMain->cs_wallet);
    std::vector<COutPoint> locked;
    pwalletMain->ListLockedCoins(locked);
    // Checked with ASSERT because the loop below indexes the vector. All entries share one txid,
    // so the set orders them by index and locked[n] is output n.
    ASSERT_EQ(locked.size(), static_cast<size_t>(nGood));
    for (int n = 0; n < nGood; ++n) EXPECT_EQ(locked[n], COutPoint(uint256S(txid), n));

    // The types of the two arguments themselves are checked as well. The flag is required, and
    // listlockunspent takes no arguments at all.
    EXPECT_EQ(FailureOf(&lockunspent, "[\"true\"]").message, "Expected type bool, got string");
    EXPECT_EQ(FailureOf(&lockunspent, "[true, {}]").message, "Expected type array, got object");
    EXPECT_EQ(FailureOf(&lockunspent, "[]").code, -1);
    EXPECT_EQ(FailureOf(&listlockunspent, "[1]").code, -1);
}

} // namespace
