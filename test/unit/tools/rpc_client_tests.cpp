/*
 * Table-driven checks of the helpers that turn an HTTP response into what the command-line client
 * prints and the status it exits with. JudgeRpcResponse takes the raw status and body and either
 * returns the parsed reply object or throws. InterpretRpcReply takes such a reply and yields the
 * text and exit status, with error codes mapped as RpcErrorExitStatus maps them. CConnectionFailed
 * is the exception type that sets retryable failures apart from final ones, so several tests check
 * the type as well as the message.
 */
#include "tools/rpc_client.h"
#include "tools/rpc_http_exchange.h"

#include <univalue.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The expected status is the low byte of the code's magnitude, or 1 when that byte is zero but the
// code is not. For -32601 the magnitude is 0x7f59 and the low byte 0x59 gives 89; for -512 it is
// 0x200, so the status becomes 1.
TEST(RpcClientTest, ExitStatusOfErrorCodes)
{
    struct Case {
        int64_t code;
        int status;
    };
    const Case cases[] = {
        {0, 0},
        {-1, 1},
        {5, 5},
        {-28, 28},
        {-32601, 89},   // 0x7f59
        {-32600, 88},
        {-255, 255},
        {-256, 1},      // low byte 0: must not look like success
        {256, 1},
        {-512, 1},
        {-257, 1},
        {INT_MIN, 1},   // |INT_MIN| = 2^31 does not fit 32 bits
        {INT_MAX, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(RpcErrorExitStatus(c.code), c.status) << c.code;
}

UniValue Reply(const std::string& json)
{
    UniValue v;
    // A non-fatal check: a malformed literal fails the test and prints its text, but the function
    // still returns a value to the caller.
    EXPECT_TRUE(v.read(json)) << json;
    return v;
}

TEST(RpcClientTest, InterpretsReplies)
{
    struct Case {
        const char* reply;
        const char* text;
        int status;
    };
    // A string result is expected raw, without its JSON quotes; other non-null results are
    // expected as JSON indented by two spaces, and null or a missing result as empty text. A
    // non-null error counts as an error even with code 0, though its status is then 0. The message
    // lines appear only when the message is a string, so the numeric message 7 leaves just the
    // code line.
    const Case cases[] = {
        {"{\"result\":null,\"error\":null,\"id\":1}", "", 0},
        {"{\"result\":\"a \\\"b\\\"\",\"error\":null,\"id\":1}", "a \"b\"", 0},
        {"{\"result\":5,\"error\":null,\"id\":1}", "5", 0},
        {"{\"result\":{\"a\":[1]},\"error\":null,\"id\":1}", "{\n  \"a\": [\n    1\n  ]\n}", 0},
        {"{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":1}",
         "error code: -32601\nerror message:\nMethod not found", 89},
        {"{\"result\":null,\"error\":{\"code\":0,\"message\":\"odd\"},\"id\":1}", "error code: 0\nerror message:\nodd", 0},
        {"{\"result\":null,\"error\":{\"code\":-5},\"id\":1}", "error code: -5\n", 5},
        {"{\"result\":null,\"error\":{\"code\":-256,\"message\":7},\"id\":1}", "error code: -256\n", 1},
        {"{\"result\":null,\"error\":{\"code\":-28,\"message\":\"Loading\"},\"id\":1}",
         "error code: -28\nerror message:\nLoading", 28},
        {"{\"error\":null}", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // With false, code -28 is reported like other errors, with status 28; the next test passes
        // true to get the exception instead.
        const RpcCommandOutcome outcome = InterpretRpcReply(Reply(c.reply), false);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.status, c.status);
    }
}

TEST(RpcClientTest, WarmupIsRetriedOnlyUnderWait)
{
    const UniValue warmup = Reply("{\"result\":null,\"error\":{\"code\":-28,\"message\":\"Loading\"},\"id\":1}");
    EXPECT_THAT([&] { InterpretRpcReply(warmup, true); }, ThrowsMessage<CConnectionFailed>(StrEq("server in warmup")));
    // Other errors end the wait.
    EXPECT_EQ(InterpretRpcReply(Reply("{\"result\":null,\"error\":{\"code\":-1,\"message\":\"x\"}}"), true).status, 1);

    // An error without a 32-bit integer code is a client failure with the JSON library's text.
    for (const char* bad : {"{\"error\":\"text\"}", "{\"error\":{\"message\":\"m\"}}", "{\"error\":{\"code\":\"1\"}}",
                            "{\"error\":{\"code\":4294967296}}", "{\"error\":{\"code\":1.5}}"}) {
        SCOPED_TRACE(bad);
        // 4294967296 is 2^32, too large for a 32-bit code, and 1.5 and the string "1" are not
        // integers. Such replies must throw rather than be turned into an exit status.
        EXPECT_THROW(InterpretRpcReply(Reply(bad), false), std::runtime_error);
    }
}

// The expected texts for status 0 spell this address out, so the two must change together.
const char* const SERVER = "127.0.0.1:18332";

// The specific handler has to come first, because CConnectionFailed is itself a std::exception and
// the general handler would swallow it. A normal return and other exceptions both end in false.
bool IsConnectionFailure(const RpcHttpResponse& response)
{
    try {
        JudgeRpcResponse(response, SERVER);
    } catch (const CConnectionFailed&) {
        return true;
    } catch (const std::exception&) {
    }
    return false;
}

TEST(RpcClientTest, JudgesResponses)
{
    struct Case {
        int status;
        const char* body;
        const char* error;  // nullptr: the reply is returned
        bool connectionFailed;
    };
    // The rows pin the order of the checks. Status 0 and 401 win over a usable body, and 403, 405
    // and 503 are refused by number. 400, 404 and 500 go on to the body, since an RPC error reply
    // can arrive with such a status. The body must then be non-empty, parse, be an object and have
    // content; the 302 row shows that a lone id is enough.
    const Case cases[] = {
        {0, "", "couldn't connect to server at 127.0.0.1:18332", true},
        {0, "{\"result\":1}", "couldn't connect to server at 127.0.0.1:18332", true},
        {401, "{\"result\":1}", "incorrect rpcuser or rpcpassword (authorization failed)", false},
        {403, "", "server returned HTTP error 403", false},
        {405, "{\"result\":1}", "server returned HTTP error 405", false},
        {503, "", "server returned HTTP error 503", false},
        {200, "", "no response from server", false},
        {400, "", "no response from server", false},
        {404, "", "no response from server", false},
        {500, "", "no response from server", false},
        {200, "not json", "couldn't parse reply from server", false},
        {200, "[1,2]", "JSON value is not an object as expected", false},
        {200, "5", "JSON value is not an object as expected", false},
        {200, "{}", "expected reply to have result, error and id properties", false},
        {200, "{\"result\":1,\"error\":null,\"id\":1}", nullptr, false},
        {404, "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"m\"},\"id\":1}", nullptr, false},
        {500, "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"m\"},\"id\":1}", nullptr, false},
        {302, "{\"id\":1}", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        RpcHttpResponse response;
        response.status = c.status;
        response.body = c.body;
        if (!c.error) {
            // Both sides are parsed and written again, so the comparison is about JSON content and
            // not spacing.
            EXPECT_EQ(JudgeRpcResponse(response, SERVER).write(), Reply(c.body).write());
            continue;
        }
        // This also matches the status 0 rows, because CConnectionFailed can be caught as a
        // std::runtime_error.
        EXPECT_THAT([&] { JudgeRpcResponse(response, SERVER); }, ThrowsMessage<std::runtime_error>(StrEq(c.error)));
        // Only a connection failure is retried under -rpcwait.
        EXPECT_EQ(IsConnectionFailure(response), c.connectionFailed);
    }
}

TEST(RpcClientTest, ServerNameBracketsIPv6Addresses)
{
    EXPECT_EQ(RpcServerName("127.0.0.1", 18332), "127.0.0.1:18332");
    EXPECT_EQ(RpcServerName("localhost", 7998), "localhost:7998");
    // Without brackets the colons of the address could not be told from the one before the port. A
    // zone suffix such as %eth0 stays inside them.
    EXPECT_EQ(RpcServerName("::1", 1), "[::1]:1");
    EXPECT_EQ(RpcServerName("fe80::1%eth0", 65535), "[fe80::1%eth0]:65535");
}

TEST(RpcClientTest, TimeoutOfZeroOrLessNeverExpires)
{
    EXPECT_EQ(RpcClientTimeout(900).tv_sec, 900);
    EXPECT_EQ(RpcClientTimeout(1).tv_sec, 1);
    EXPECT_EQ(RpcClientTimeout(0).tv_sec, INT_MAX);
    EXPECT_EQ(RpcClientTimeout(-1).tv_sec, INT_MAX);
    EXPECT_EQ(RpcClientTimeout(INT64_MIN).tv_sec, INT_MAX);
    // A large positive timeout is capped at the same INT_MAX that stands for no expiry.
    EXPECT_EQ(RpcClientTimeout(INT64_MAX).tv_sec, INT_MAX);
    EXPECT_EQ(RpcClientTimeout(5).tv_usec, 0);
}

TEST(RpcClientTest, HelpNamesBothDefaultPorts)
{
    const std::string help = CliHelpText();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(help.rfind("Options:\n\n  -?\n       This help message\n\n", 0), 0u);
    EXPECT_NE(help.find("  -rpcport=<port>\n       Connect to JSON-RPC on <port> (default: 7998 or testnet: 17998)\n"),
              std::string::npos);
    EXPECT_NE(help.find("  -rpcclienttimeout=<n>\n       Timeout during HTTP requests (default: 900)\n\n"),
              std::string::npos);
    EXPECT_NE(help.find("Chain selection options:"), std::string::npos);
    EXPECT_NE(help.find("  -conf=<file>\n       Specify configuration file (default: zorvane.conf)\n"), std::string::npos);
}

} // namespace
