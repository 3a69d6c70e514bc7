/*
 * Pins the ports, subdirectories, command-line choice and help text of the three networks.
 * ChainFrom parses a made-up command line and then asks which chain it names, so its cases run
 * through the global argument store that ParseCommandLine fills. SelectBaseParams likewise sets
 * state that outlasts the call, and BaseParams() without a name reads it back.
 */
#include "util/arguments.h"
#include "util/base_chain_params.h"

#include <gtest/gtest.h>

namespace {
std::string ChainFrom(std::vector<const char*> args)
{
    args.insert(args.begin(), "zorvane-cli");
    ParseCommandLine(static_cast<int>(args.size()), args.data());
    return ChainNameFromCommandLine();
}
} // namespace

TEST(BaseChainParams, NetworksAndSelection)
{
    EXPECT_EQ(BaseParams("main").RPCPort(), 7998);
    EXPECT_EQ(BaseParams("main").DataDir(), "");
    EXPECT_EQ(BaseParams("test").RPCPort(), 17998);
    EXPECT_EQ(BaseParams("test").DataDir(), "testnet3");
    EXPECT_EQ(BaseParams("regtest").RPCPort(), 18332);
    EXPECT_EQ(BaseParams("regtest").DataDir(), "regtest");
    try {
        // Chain names are matched by case: "Main" is not "main", and the error repeats the name as
        // given.
        BaseParams("Main");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "BaseParams: Unknown chain Main.");
    }

    SelectBaseParams("test");
    EXPECT_THROW(SelectBaseParams("nonet"), std::runtime_error);
    EXPECT_EQ(&BaseParams(), &BaseParams("test"));  // a failed selection keeps the old one
}

TEST(BaseChainParams, ChainFromCommandLine)
{
    EXPECT_EQ(ChainFrom({}), "main");
    EXPECT_EQ(ChainFrom({"-testnet"}), "test");
    EXPECT_EQ(ChainFrom({"-testnet=0"}), "main");
    // An empty value still switches the option on, unlike the 0 in the line before.
    EXPECT_EQ(ChainFrom({"-regtest="}), "regtest");
    try {
        ChainFrom({"-regtest", "-testnet"});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid combination of -regtest and -testnet.");
    }
}

TEST(BaseChainParams, HelpShowsRegtestOnlyForDebugging)
{
    std::string plain, debug;
    AppendParamsHelpMessages(plain, false);
    AppendParamsHelpMessages(debug, true);
    // rfind from position 0 can match at the start alone, so this is a prefix check.
    EXPECT_EQ(plain.rfind("Chain selection options:\n\n  -testnet\n       Use the test chain\n\n", 0), 0u);
    EXPECT_EQ(plain.find("-regtest"), std::string::npos);
    EXPECT_NE(debug.find("  -regtest\n       Enter regression test mode"), std::string::npos);
}
