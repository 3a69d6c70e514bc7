#include "node/servers.h"

#include "rpc/protocol.h"

#include "node/node_test_util.h"
#include "node/recording_hooks.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>
#include <univalue.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The error object OnRPCPreCommand throws, or null when the command may run.
UniValue Refusal(bool fCommandOkInSafeMode)
{
    try {
        OnRPCPreCommand(fCommandOkInSafeMode);
    } catch (const UniValue& error) {
        return error;
    }
    return UniValue();
}

TEST(Servers, SafeModeRefusesOnlyTheCommandsNotAllowedInIt)
{
    ParseArgs({});
    EXPECT_TRUE(Refusal(false).isNull());

    ParseArgs({"-testsafemode"});
    const UniValue error = Refusal(false);
    ASSERT_TRUE(error.isObject());
    EXPECT_EQ(find_value(error, "code").get_int(), RPC_FORBIDDEN_BY_SAFE_MODE);
    EXPECT_EQ(find_value(error, "code").get_int(), -2);
    EXPECT_EQ(find_value(error, "message").get_str(), "Safe mode: testsafemode enabled");
    EXPECT_TRUE(Refusal(true).isNull());

    ParseArgs({"-testsafemode", "-disablesafemode"});
    EXPECT_TRUE(Refusal(false).isNull());
    ParseArgs({});
}

TEST(Servers, StartInOrderAndStopAtTheFirstFailure)
{
    const struct {
        std::vector<std::string> args;
        const char* failing;
        bool result;
        Calls calls;
    } cases[] = {
        {{}, "", true, {"ConnectSignals", "InitHTTPServer", "StartRPC", "StartHTTPRPC", "StartHTTPServer"}},
        {{"-rest"}, "", true,
         {"ConnectSignals", "InitHTTPServer", "StartRPC", "StartHTTPRPC", "StartREST", "StartHTTPServer"}},
        {{}, "InitHTTPServer", false, {"ConnectSignals", "InitHTTPServer"}},
        {{}, "StartHTTPRPC", false, {"ConnectSignals", "InitHTTPServer", "StartRPC", "StartHTTPRPC"}},
        {{"-rest"}, "StartREST", false,
         {"ConnectSignals", "InitHTTPServer", "StartRPC", "StartHTTPRPC", "StartREST"}},
        {{"-rest=0"}, "StartREST", true, {"ConnectSignals", "InitHTTPServer", "StartRPC", "StartHTTPRPC",
                                          "StartHTTPServer"}},
        {{}, "StartHTTPServer", false,
         {"ConnectSignals", "InitHTTPServer", "StartRPC", "StartHTTPRPC", "StartHTTPServer"}},
    };
    for (const auto& c : cases) {
        RecordedLayers layers;
        layers.servers->failing = c.failing;
        ParseArgs(c.args);
        EXPECT_EQ(AppInitServers(), c.result) << c.failing;
        EXPECT_EQ(layers.log.Calls(), c.calls) << c.failing;
    }
    ParseArgs({});
}

TEST(Servers, TheConnectedHandlersAreTheNodes)
{
    RecordedLayers layers;
    ASSERT_TRUE(AppInitServers());
    ASSERT_TRUE(layers.servers->onStopped && layers.servers->onPreCommand);

    ParseArgs({"-testsafemode", "-debug=rpc"});
    EXPECT_THROW(layers.servers->onPreCommand(false), UniValue);
    EXPECT_NO_THROW(layers.servers->onPreCommand(true));

    fDebug = true;
    LogCapture log;
    layers.servers->onStopped();
    EXPECT_NE(log.Finish().find("RPC stopped.\n"), std::string::npos);
    fDebug = false;
    ParseArgs({});
    const Calls calls = layers.log.Calls();
    EXPECT_EQ(calls.back(), "NotifyTipWaiters");
}

} // namespace
