/*
 * Exercises the command table, request parsing, batches, timers and the run flag directly, with no
 * HTTP server. Handlers that each end in a set way (a value, an error object, a std::exception, an
 * int, a help text) stand in a table of their own, and Failure reduces what a call throws to its
 * code and message. The batch test takes no table and so goes through the commands registered
 * globally, such as "help". Timer factories, signal slots and the run flag are global too, so a
 * test that touches them has to undo it before it ends.
 */
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/timers.h"

#include <univalue.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

class RpcServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Warmup is process-wide and outlives a test, so it is ended only while it is still on;
        // later tests in the same run find it already over.
        if (RPCIsInWarmup(nullptr)) SetRPCWarmupFinished();
    }
};

UniValue Answers(const UniValue& params, bool fHelp)
{
    // Help travels as an exception: the table calls the handler with fHelp set and takes the text
    // of the runtime_error. The whole text answers help for this name, while the full list shows
    // just its first line, "answers ( n )".
    if (fHelp) throw std::runtime_error("answers ( n )\n\nGives n back.");
    return params.size() ? params[0] : UniValue(1);
}
UniValue ThrowsErrorObject(const UniValue&, bool fHelp)
{
    if (fHelp) throw std::runtime_error("errorobject\n\nFails with -5.");
    // Thrown as a UniValue object, which execute passes on unchanged, so the caller sees -5 and
    // not the general -1.
    throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid address");
}
UniValue ThrowsStdException(const UniValue&, bool fHelp)
{
    if (fHelp) throw std::runtime_error("stdexception\n\nFails with a runtime error.");
    throw std::logic_error("boom");
}
UniValue ThrowsOther(const UniValue&, bool fHelp)
{
    if (fHelp) throw std::runtime_error("other\n\nThrows what is no std::exception.");
    // An int does not derive from std::exception, so the conversion to an error object passes it
    // by and it reaches the caller as an int.
    throw 42;
}
UniValue NoHelp(const UniValue&, bool)
{
    // Returns even when asked for help, so there is no text to collect and help treats the name as
    // unknown.
    return NullUniValue;
}
UniValue Shared(const UniValue&, bool)
{
    // Thrown whatever fHelp says. Two rows share this function, and the text names "shared" even
    // when help is asked for "sharedtoo".
    throw std::runtime_error("shared\n\nOne handler, two rows.");
}
UniValue Hidden(const UniValue&, bool)
{
    throw std::runtime_error("hiddencmd\n\nNot listed.");
}
UniValue Labelled(const UniValue&, bool)
{
    throw std::runtime_error("setlabel\n\nNever listed.");
}

// The "util" row comes first here but last in the help listing, which shows that the order there
// comes from sorting and not from the rows. A new row with visible help text also changes the
// listing expected below.
const CRPCCommand kRows[] = {
    {"util", "answers", &Answers, true},
    {"control", "errorobject", &ThrowsErrorObject, true},
    {"control", "stdexception", &ThrowsStdException, true},
    {"control", "other", &ThrowsOther, true},
    {"network", "nohelp", &NoHelp, true},
    {"network", "shared", &Shared, true},
    {"network", "sharedtoo", &Shared, true},
    {"hidden", "hiddencmd", &Hidden, true},
    {"wallet", "setlabel", &Labelled, true},
};
const CRPCTable kTable(kRows, std::size(kRows));

// The code and message of what a call throws; code 0 when it returns.
std::pair<int, std::string> Failure(const std::string& method, const UniValue& params = UniValue(UniValue::VARR))
{
    try {
        kTable.execute(method, params);
    } catch (const UniValue& error) {
        // Only error objects are caught. An exception of another type leaves Failure and fails the
        // test, which is why such cases use EXPECT_THROW on execute instead.
        return {find_value(error, "code").get_int(), find_value(error, "message").get_str()};
    }
    return {0, ""};
}

TEST_F(RpcServerTest, ExecutePassesErrorObjectsAndTurnsOtherExceptionsIntoMiscErrors)
{
    UniValue params(UniValue::VARR);
    params.push_back("x");
    EXPECT_EQ(kTable.execute("answers", params).get_str(), "x");
    EXPECT_EQ(Failure("nosuch"), std::make_pair(-32601, std::string("Method not found")));
    EXPECT_EQ(Failure("errorobject"), std::make_pair(-5, std::string("Invalid address")));
    EXPECT_EQ(Failure("stdexception"), std::make_pair(-1, std::string("boom")));
    EXPECT_THROW(kTable.execute("other", params), int);

    // A refusal of a pre-command slot is not converted.
    boost::signals2::scoped_connection hook = RPCServer::OnPreCommand([](const CRPCCommand& cmd) {
        // Refuses "answers" alone, so "errorobject" still gets to its handler and fails with its
        // own -5. The same exception type thrown by a handler would have come out as a -1 error
        // object. The scoped connection removes the slot when the test ends.
        if (cmd.name == "answers") throw std::runtime_error("refused");
    });
    EXPECT_THROW(kTable.execute("answers", params), std::runtime_error);
    EXPECT_EQ(Failure("errorobject").first, -5);
}

TEST_F(RpcServerTest, HelpGroupsBySortedCategoryAndSkipsWhatItMust)
{
    // Sorted by category and name; "hidden" only by name; names with "label" never; a handler
    // once; a handler that returns has nothing to show.
    EXPECT_EQ(kTable.help(""), "== Control ==\n"
                               "errorobject\n"
                               "other\n"
                               "stdexception\n"
                               "\n"
                               "== Network ==\n"
                               "shared\n"
                               "\n"
                               "== Util ==\n"
                               "answers ( n )");
    EXPECT_EQ(kTable.help("answers"), "answers ( n )\n\nGives n back.");
    EXPECT_EQ(kTable.help("hiddencmd"), "hiddencmd\n\nNot listed.");
    // Asked for by name, the second row is found although the listing leaves it out as a repeat of
    // the same handler.
    EXPECT_EQ(kTable.help("sharedtoo"), "shared\n\nOne handler, two rows.");
    // The exclusion of "label" names holds for a direct question too: the row exists, yet the
    // answer is the same as for a name that is in no row.
    EXPECT_EQ(kTable.help("setlabel"), "help: unknown command: setlabel");
    EXPECT_EQ(kTable.help("nohelp"), "help: unknown command: nohelp");
    EXPECT_EQ(kTable.help("nosuch"), "help: unknown command: nosuch");
}

TEST_F(RpcServerTest, ParseTakesTheIdBeforeItChecksTheRest)
{
    struct Case {
        std::string request;
        int code; // 0: parses
        std::string message;
        std::string id;
    };
    // Ids are compared as JSON text, so a string keeps its quotes and a missing id reads null.
    // "[1]" is no object and has no id to take; the later failures must still yield theirs, so
    // that an error reply can be matched to its request.
    const std::vector<Case> cases{
        {"{\"method\":\"help\",\"id\":1}", 0, "", "1"},
        {"{\"method\":\"help\",\"params\":null}", 0, "", "null"},
        {"{\"method\":\"help\",\"params\":[1,2],\"id\":\"x\",\"jsonrpc\":\"2.0\"}", 0, "", "\"x\""},
        {"[1]", -32600, "Invalid Request object", "null"},
        {"{\"id\":2}", -32600, "Missing method", "2"},
        {"{\"method\":null,\"id\":3}", -32600, "Missing method", "3"},
        {"{\"method\":4,\"id\":4}", -32600, "Method must be a string", "4"},
        {"{\"method\":\"help\",\"params\":\"a\",\"id\":5}", -32600, "Params must be an array", "5"},
        {"{\"method\":\"help\",\"params\":{},\"id\":6}", -32600, "Params must be an array", "6"},
    };
    for (const Case& c : cases) {
        UniValue value;
        ASSERT_TRUE(value.read(c.request)) << c.request;
        JSONRPCRequest request;
        int code = 0;
        std::string message;
        try {
            request.parse(value);
        } catch (const UniValue& error) {
            code = find_value(error, "code").get_int();
            message = find_value(error, "message").get_str();
        }
        EXPECT_EQ(code, c.code) << c.request;
        EXPECT_EQ(message, c.message) << c.request;
        EXPECT_EQ(request.id.write(), c.id) << c.request;
        if (code == 0) {
            EXPECT_EQ(request.strMethod, "help");
            // Holds for missing and null params as well, so a handler can count on an array.
            EXPECT_TRUE(request.params.isArray());
        }
    }
}

TEST_F(RpcServerTest, BatchAnswersEveryElementInOrder)
{
    UniValue batch;
    ASSERT_TRUE(batch.read("[{\"method\":\"help\",\"params\":[\"a\",\"b\"],\"id\":1},7,{\"method\":\"nosuch\",\"id\":2},"
                           "{\"method\":\"help\",\"params\":[\"nosuch\"],\"id\":3}]"));
    const std::string reply = JSONRPCExecBatch(batch);
    UniValue replies;
    ASSERT_TRUE(replies.read(reply));
    ASSERT_EQ(replies.size(), 4u);
    // Two arguments are too many for "help"; the exception becomes -1 inside this element's reply
    // and the batch goes on.
    EXPECT_EQ(find_value(find_value(replies[0], "error"), "code").get_int(), -1);
    // The bare 7 has no id to echo, so its reply carries null, and the elements after it are still
    // answered.
    EXPECT_EQ(replies[1].write(),
              "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid Request object\"},\"id\":null}");
    EXPECT_EQ(replies[2].write(),
              "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":2}");
    // An unknown name given to "help" is an ordinary result, unlike the unknown method before it,
    // which is an error.
    EXPECT_EQ(replies[3].write(), "{\"result\":\"help: unknown command: nosuch\",\"error\":null,\"id\":3}");
    EXPECT_EQ(reply.back(), '\n');
    EXPECT_EQ(JSONRPCExecBatch(UniValue(UniValue::VARR)), "[]\n");
}

// Timers that only record what they were made with and whether they were destroyed.
struct FakeTimers : RPCTimerInterface {
    struct Timer : RPCTimerBase {
        Timer(FakeTimers& ownerIn, std::function<void()> funcIn, int64_t millisIn)
            : owner(ownerIn), func(std::move(funcIn)), millis(millisIn)
        {
        }
        // Writes to the owner, so the factory must outlive the timers it made.
        ~Timer() override { ++owner.destroyed; }
        FakeTimers& owner;
        std::function<void()> func;
        int64_t millis;
    };
    const char* Name() override { return "fake"; }
    // Ownership goes to the caller with the returned pointer, so the destroyed count tells when
    // the RPC layer lets a timer go. The function is copied and never run by a clock; a test calls
    // it by hand.
    std::unique_ptr<RPCTimerBase> NewTimer(std::function<void()>& func, int64_t millis) override
    {
        auto timer = std::make_unique<Timer>(*this, func, millis);
        made.push_back(timer.get());
        return timer;
    }
    std::vector<Timer*> made;
    int destroyed = 0;
};

TEST_F(RpcServerTest, TimersNeedAFactoryAndReplaceTheirNamesakes)
{
    // Has to come before a factory is registered, and relies on earlier tests having left none
    // behind.
    try {
        RPCRunLater("relock", [] {}, 1);
        FAIL() << "no factory, yet a timer";
    } catch (const UniValue& error) {
        EXPECT_EQ(error.write(), "{\"code\":-32603,\"message\":\"No timer handler registered for RPC\"}");
    }

    FakeTimers older;
    FakeTimers newer;
    RPCSetTimerInterface(&older);
    RPCSetTimerInterface(&newer);
    int ran = 0;
    RPCRunLater("relock", [&] { ran = 1; }, 60);
    RPCRunLater("other", [&] {}, -5);
    RPCRunLater("relock", [&] { ran = 2; }, 2);
    EXPECT_TRUE(older.made.empty()); // the last registered one makes them
    ASSERT_EQ(newer.made.size(), 3u);
    EXPECT_EQ(newer.made[0]->millis, 60000);
    // Delays are given in seconds and made in milliseconds, with negative ones raised to zero: -5
    // gives 0, not -5000.
    EXPECT_EQ(newer.made[1]->millis, 0);
    EXPECT_EQ(newer.destroyed, 1); // the first "relock", cancelled
    newer.made[2]->func();
    EXPECT_EQ(ran, 2);

    // StopRPC cancels what is left and tells the slots.
    int stopped = 0;
    boost::signals2::scoped_connection slot = RPCServer::OnStopped([&] { ++stopped; });
    StopRPC();
    // The replaced "relock", then "other" and the second "relock", which StopRPC dropped.
    EXPECT_EQ(newer.destroyed, 3);
    EXPECT_EQ(stopped, 1);
    RPCUnsetTimerInterface(&newer);
    // With the newer factory gone, the one registered before it makes the timers again.
    RPCRunLater("relock", [] {}, 1);
    EXPECT_EQ(older.made.size(), 1u);
    RPCUnsetTimerInterface(&older);
    // Must run while the older factory is still in scope, because the timer's destructor counts in
    // it.
    RPCDiscardTimers();
    EXPECT_EQ(older.destroyed, 1);
}

TEST_F(RpcServerTest, RunFlagFollowsStartAndInterrupt)
{
    int started = 0;
    boost::signals2::scoped_connection slot = RPCServer::OnStarted([&] { ++started; });
    EXPECT_FALSE(IsRPCRunning());
    EXPECT_TRUE(StartRPC());
    EXPECT_TRUE(IsRPCRunning());
    EXPECT_EQ(started, 1);
    // The interrupt alone turns the flag off; StopRPC then completes the shutdown sequence.
    InterruptRPC();
    EXPECT_FALSE(IsRPCRunning());
    StopRPC();
}

} // namespace
