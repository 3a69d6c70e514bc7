/*
 * Exercises the process-wide command table through its public calls: lookup by name, execution,
 * help and the binding of handlers. The warm-up flag, the table's bindings and the shutdown flag
 * belong to the process, so in a whole-binary run each test sees what earlier ones left. The
 * warm-up test therefore skips itself once warm-up is over, while the fixture of the other tests
 * ends it on demand. The expected rows and safe-mode names are written out here, so a change to
 * the table needs the same change in these lists.
 */
#include "rpc/command_table.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "util/shutdown.h"

#include <univalue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The error object a call throws, or null when it returns.
UniValue ErrorOf(const std::string& method, const UniValue& params = UniValue(UniValue::VARR))
{
    // A handler's std::runtime_error also arrives here as an error object, as BoundMockTime shows.
    // Any other type thrown by execute passes through and fails the test.
    try {
        tableRPC.execute(method, params);
    } catch (const UniValue& error) {
        return error;
    }
    // Null means success whatever the call returned. A test that then reads "code" from it fails,
    // because get_int throws on a null value.
    return NullUniValue;
}

// The process starts in warm-up, and nothing turns it back on: under ctest every test runs in a
// process of its own, so this one sees the warm-up whatever ran before it in a whole-binary run.
TEST(RpcWarmupTest, RefusesEveryCallWithTheCurrentStatus)
{
    std::string status;
    if (!RPCIsInWarmup(&status)) GTEST_SKIP() << "warm-up ended earlier in this process";
    EXPECT_EQ(status, "RPC server started");
    // "nosuch" gets the same answer as real commands, so warm-up is checked before the name is
    // looked up. "stop" must not reach its handler either, which the shutdown check below
    // confirms.
    for (const char* method : {"stop", "help", "nosuch"}) {
        const UniValue error = ErrorOf(method);
        EXPECT_EQ(find_value(error, "code").get_int(), RPC_IN_WARMUP) << method;
        EXPECT_EQ(find_value(error, "message").get_str(), "RPC server started") << method;
    }
    EXPECT_FALSE(ShutdownRequested());

    // A new status shows up in the very next refusal, with no change to the warm-up itself.
    SetRPCWarmupStatus("Loading block index...");
    EXPECT_EQ(find_value(ErrorOf("help"), "message").get_str(), "Loading block index...");
    SetRPCWarmupFinished();
    EXPECT_FALSE(RPCIsInWarmup(&status));
    // The variable still held "RPC server started" before the last call, so this shows that the
    // current status is filled in even when the answer is false.
    EXPECT_EQ(status, "Loading block index...");
    EXPECT_TRUE(ErrorOf("help").isNull());
    // Ending warm-up twice trips an assertion that names the flag. The death test runs the call in
    // a child process, so this one survives.
    EXPECT_DEATH(SetRPCWarmupFinished(), "fRPCInWarmup");
}

class CommandTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The question comes first because a second SetRPCWarmupFinished aborts the process, and
        // several tests may share one.
        if (RPCIsInWarmup(nullptr)) SetRPCWarmupFinished();
    }
};

// Category and the rows of its run, in table order.
const std::vector<std::pair<std::string, std::string>> kRows{
    {"control", "getinfo debug help stop"},
    {"network", "getnetworkinfo getlighthouse submitlighthouse addnode disconnectnode getaddednodeinfo "
                "getconnectioncount getnettotals getpeerinfo ping setban listbanned clearbanned setnetworkactive"},
    {"blockchain", "getblockchaininfo getbestblockhash getblockcount getblock getblockhashes getblockhash "
                   "getblockheader getblockheaders getchaintips getdifficulty getmempoolinfo getrawmempool gettxout "
                   "gettxoutproof verifytxoutproof gettxoutsetinfo verifychain getspentinfo"},
    {"mining", "getblocktemplate getmininginfo getnetworkhashps prioritisetransaction submitblock createauxblock "
               "submitauxblock"},
    {"generating", "getgenerate setgenerate generate"},
    {"rawtransactions", "createrawtransaction decoderawtransaction decodescript getrawtransaction "
                        "sendrawtransaction signrawtransaction fundrawtransaction"},
    {"addressindex", "getaddressmempool getaddressutxos getaddressdeltas getaddresstxids getaddressbalance"},
    {"util", "createmultisig validateaddress verifymessage estimatefee estimatepriority estimatesmartfee "
             "estimatesmartpriority"},
    {"hidden", "invalidateblock reconsiderblock setmocktime resendwallettransactions"},
    {"zorvane", "masternode masternodelist masternodebroadcast gobject getgovernanceinfo getsuperblockbudget voteraw "
                "mnsync spork getpoolinfo vigilorping setupmasternode deletemasternode cloakpay"},
    {"wallet", "keepass swiftlocktoaddress addmultisigaddress backupwallet dumpprivkey dumphdinfo dumpwallet "
               "encryptwallet getaccountaddress getaccount getaddressesbyaccount getbalance getnewaddress "
               "getrawchangeaddress getreceivedbyaccount getreceivedbyaddress gettransaction abandontransaction "
               "getunconfirmedbalance getwalletinfo importprivkey importwallet importelectrumwallet importaddress "
               "importpubkey keypoolrefill listaccounts listaddressgroupings listlockunspent listreceivedbyaccount "
               "listreceivedbyaddress listsinceblock listtransactions listunspent lockunspent move sendfrom sendmany "
               "sendtoaddress setaccount settxfee signmessage walletlock walletpassphrasechange walletpassphrase"},
};

// The 29 rows refused while the "rpc" warning is active.
const std::set<std::string> kRefusedInSafeMode{
    "getspentinfo", "sendrawtransaction", "signrawtransaction", "fundrawtransaction", "getaddressutxos",
    "getaddressdeltas", "getaddresstxids", "getaddressbalance", "cloakpay", "swiftlocktoaddress", "getbalance",
    "getreceivedbyaccount", "getreceivedbyaddress", "gettransaction", "abandontransaction", "getunconfirmedbalance",
    "getwalletinfo", "listaccounts", "listaddressgroupings", "listlockunspent", "listreceivedbyaccount",
    "listreceivedbyaddress", "listsinceblock", "listtransactions", "listunspent", "move", "sendfrom", "sendmany",
    "sendtoaddress"};

// Splits at white space. The lists above are joined from adjacent literals, so each piece needs
// its trailing space: without it "getaddednodeinfo" and "getconnectioncount" would fuse into one
// name that the lookup does not find.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Checks both directions: each expected name is looked up in the table, then the table's own list
// is compared with the expected names, so an extra row fails as well.
TEST_F(CommandTableTest, HoldsEveryRowWithItsCategoryAndSafeModeFlag)
{
    std::vector<std::string> names;
    for (const auto& group : kRows) {
        for (const std::string& name : Words(group.second)) {
            names.push_back(name);
            const CRPCCommand* row = tableRPC[name];
            ASSERT_NE(row, nullptr) << name;
            EXPECT_EQ(row->name, name);
            EXPECT_EQ(row->category, group.first) << name;
            // The set names the refused rows, so the flag is its inverse: "getbalance" counts 1
            // and must be false, "help" counts 0 and must be true.
            EXPECT_EQ(row->okSafeMode, kRefusedInSafeMode.count(name) == 0) << name;
        }
    }
    ASSERT_EQ(names.size(), RPC_COMMAND_COUNT);
    std::sort(names.begin(), names.end());
    // Sorting gives up the order of kRows, so this test does not hold the table to that order.
    EXPECT_EQ(tableRPC.listCommands(), names);
    // Lookup is case-sensitive.
    EXPECT_EQ(tableRPC["Help"], nullptr);
}

TEST_F(CommandTableTest, SafeModeHookRefusesOnlyTheFlaggedRows)
{
    // What start-up connects while the "rpc" warning is active.
    boost::signals2::scoped_connection hook = RPCServer::OnPreCommand([](const CRPCCommand& cmd) {
        // The hook runs before the missing handler is noticed: "getbalance" has none here, yet it
        // must answer -2 and not "Method not found (disabled)". The scoped connection removes the
        // hook at the end of the test, so later tests are not refused.
        if (!cmd.okSafeMode) throw JSONRPCError(-2, "Safe mode: testsafemode enabled");
    });
    std::set<std::string> refused;
    for (const std::string& name : tableRPC.listCommands()) {
        // Each command is really executed, without parameters. Rows that are not flagged may
        // succeed or fail with another code, and only -2 counts as a refusal.
        const UniValue error = ErrorOf(name);
        if (!error.isNull() && find_value(error, "code").get_int() == -2) {
            EXPECT_EQ(find_value(error, "message").get_str(), "Safe mode: testsafemode enabled");
            refused.insert(name);
        }
    }
    EXPECT_EQ(refused, kRefusedInSafeMode);
    // Left set, the request would be seen by later tests in the same process.
    fRequestShutdown = false; // "stop" ran
}

TEST_F(CommandTableTest, RowsWithoutTheirServiceAnswerAsDisabled)
{
    // These names must stay unbound in this process, so a test that binds one of them has to do so
    // in a child process.
    for (const char* name : {"getinfo", "getpeerinfo", "getblockcount", "getblocktemplate", "setgenerate",
                             "createrawtransaction", "getaddressbalance", "validateaddress", "invalidateblock",
                             "masternode", "spork", "mnsync", "keepass", "getbalance"}) {
        const UniValue error = ErrorOf(name);
        EXPECT_EQ(find_value(error, "code").get_int(), RPC_METHOD_NOT_FOUND) << name;
        EXPECT_EQ(find_value(error, "message").get_str(), "Method not found (disabled)") << name;
        // No help either, so the listing leaves them out.
        EXPECT_EQ(tableRPC.help(name), std::string("help: unknown command: ") + name);
    }
    // Exact text: only "help" and "stop" have handlers from the start. A "setmocktime" bound by
    // another test does not disturb it, since hidden commands are not listed.
    EXPECT_EQ(tableRPC.help(""), "== Control ==\nhelp ( \"command\" )\nstop");
}

UniValue BoundMockTime(const UniValue& params, bool fHelp)
{
    // Help and a wrong parameter count take the same way out, so the exception's text serves both
    // as the help and as the error message.
    if (fHelp || params.size() != 1) throw std::runtime_error("setmocktime timestamp\n\nSet the local time.");
    return "set";
}

// Only its address is used: the bindings that pass it are all expected to be refused.
UniValue OtherHandler(const UniValue&, bool)
{
    return NullUniValue;
}

TEST_F(CommandTableTest, BindingGivesARowItsHandlerOnce)
{
    // Binding is allowed only while the server is not running. The row stays bound after this
    // test, so repeating it in the same process would throw at the next line.
    ASSERT_FALSE(IsRPCRunning());
    BindRPCHandler("setmocktime", &BoundMockTime);
    UniValue params(UniValue::VARR);
    params.push_back(1);
    EXPECT_EQ(tableRPC.execute("setmocktime", params).get_str(), "set");
    EXPECT_EQ(find_value(ErrorOf("setmocktime"), "message").get_str(), "setmocktime timestamp\n\nSet the local time.");
    // A hidden command: its whole help when asked by name, and nowhere in the listing.
    EXPECT_EQ(tableRPC.help("setmocktime"), "setmocktime timestamp\n\nSet the local time.");
    EXPECT_EQ(tableRPC.help("").find("setmocktime"), std::string::npos);

    // Four separate reasons for refusal: a row bound just now, a row that had its handler from the
    // start, a name without a row, and a null handler for a row that is still free.
    EXPECT_THROW(BindRPCHandler("setmocktime", &OtherHandler), std::logic_error);
    EXPECT_THROW(BindRPCHandler("help", &OtherHandler), std::logic_error);
    EXPECT_THROW(BindRPCHandler("nosuch", &OtherHandler), std::logic_error);
    EXPECT_THROW(BindRPCHandler("getinfo", nullptr), std::logic_error);
    StartRPC();
    // The row is free and the handler valid, so the running server is the only reason left to
    // refuse.
    EXPECT_THROW(BindRPCHandler("getinfo", &OtherHandler), std::logic_error);
    InterruptRPC();
    StopRPC();
    // The refused attempts left no handler behind, so the row still answers as disabled.
    EXPECT_EQ(find_value(ErrorOf("getinfo"), "message").get_str(), "Method not found (disabled)");
}

} // namespace
