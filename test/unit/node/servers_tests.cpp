/*
 * Exercises the two hooks that tie node state to the RPC server: the check run before a command,
 * which throws an error object while safe mode is on, and the stop hook, which wakes threads
 * waiting on tipChangeCondition. The check is called directly first, then reached through the
 * command table's signal. Options and the debug flag are process-wide, so the tests put them back
 * at their end.
 */
#include "node/servers.h"

#include "rpc/protocol.h"
#include "rpc/server.h"
#include "validation/tip_change.h"

#include "node/node_test_util.h"
#include "util/log_capture.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>
#include <univalue.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

UniValue NoCommand(const UniValue&, bool) { return UniValue("ran"); }

// The error object OnRPCPreCommand throws for a row, or null when the command may run.
UniValue Refusal(bool fOkSafeMode)
{
    // The row is never entered in the table or executed; only its last field, the safe mode
    // permission, differs between calls.
    const CRPCCommand fake{"test", "fakecommand", &NoCommand, fOkSafeMode};
    try {
        OnRPCPreCommand(fake);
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

    // With both options given, -disablesafemode wins: the row refused above may run again.
    ParseArgs({"-testsafemode", "-disablesafemode"});
    EXPECT_TRUE(Refusal(false).isNull());
    ParseArgs({});
}

TEST(Servers, TheTableRefusesThroughTheConnectedHandler)
{
    // Disconnects when the test ends, so later tests run commands without this check.
    boost::signals2::scoped_connection connection = RPCServer::OnPreCommand(&OnRPCPreCommand);
    // An earlier test in the same process may have ended the warmup already.
    if (RPCIsInWarmup()) SetRPCWarmupFinished();
    ParseArgs({"-testsafemode"});
    try {
        tableRPC.execute("getspentinfo", UniValue(UniValue::VARR));
        ADD_FAILURE() << "not refused";
    } catch (const UniValue& error) {
        EXPECT_EQ(find_value(error, "code").get_int(), -2);
    }
    // "help" may run in safe mode.
    EXPECT_NO_THROW(tableRPC.execute("help", UniValue(UniValue::VARR)));
    ParseArgs({});
}

TEST(Servers, StoppingWakesTheTipWaitersAndIsLogged)
{
    bool fWaiting = false;
    // Starts as timeout, so only a wake-up within the 60 seconds can make the last check pass.
    std::cv_status woken = std::cv_status::timeout;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(tipChangeMutex);
        fWaiting = true;
        woken = tipChangeCondition.wait_for(lock, std::chrono::seconds(60));
    });
    // The waiter holds the mutex until it waits.
    while (true) {
        std::lock_guard<std::mutex> lock(tipChangeMutex);
        // Seeing true under the mutex means the waiter is already inside wait_for, so the wake-up
        // cannot come too early and be lost.
        if (fWaiting) break;
    }

    ParseArgs({"-debug=rpc"});
    fDebug = true;
    LogCapture log;
    OnRPCStopped();
    waiter.join();
    EXPECT_NE(log.Finish().find("RPC stopped.\n"), std::string::npos);
    fDebug = false;
    ParseArgs({});
    EXPECT_EQ(woken, std::cv_status::no_timeout);
}

} // namespace
