// Calling command handlers directly, as the dispatcher does, and reading what they answer.
#ifndef ZORVANE_TEST_UNIT_RPC_HANDLER_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_RPC_HANDLER_TEST_UTIL_H

#include <univalue.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace rpctest {

using Handler = UniValue (*)(const UniValue& params, bool fHelp);

// The parameter array written as JSON text, such as "[\"a\", 1]".
inline UniValue Args(const std::string& jsonArray)
{
    UniValue params;
    EXPECT_TRUE(params.read(jsonArray) && params.isArray()) << jsonArray;
    return params;
}

// What the caller of a failed call sees: the code and message of a JSON error object, or -1 and
// the text of any other exception (the dispatcher's answer). Code 0 when the call returned.
struct Failure {
    int code = 0;
    std::string message;
};

inline Failure FailureWith(Handler handler, const UniValue& params)
{
    try {
        handler(params, false);
    } catch (const UniValue& error) {
        return {find_value(error, "code").get_int(), find_value(error, "message").get_str()};
    } catch (const std::exception& e) {
        return {-1, e.what()};
    }
    return {};
}

// FailureWith the parameters written as JSON text.
inline Failure FailureOf(Handler handler, const std::string& jsonArray) { return FailureWith(handler, Args(jsonArray)); }

// The call's result; a test fails when it throws.
inline UniValue Call(Handler handler, const std::string& jsonArray = "[]")
{
    try {
        return handler(Args(jsonArray), false);
    } catch (const UniValue& error) {
        ADD_FAILURE() << jsonArray << ": " << error.write();
    } catch (const std::exception& e) {
        ADD_FAILURE() << jsonArray << ": " << e.what();
    }
    return NullUniValue;
}

// The keys of an object, in order.
inline std::vector<std::string> KeysOf(const UniValue& obj)
{
    EXPECT_TRUE(obj.isObject()) << obj.write();
    return obj.getKeys();
}

} // namespace rpctest

#endif // ZORVANE_TEST_UNIT_RPC_HANDLER_TEST_UTIL_H
