// A command table row called as the RPC server calls it, its failure turned into a value.
#ifndef ZORVANE_TEST_UNIT_GOVERNANCE_RPC_CALL_H
#define ZORVANE_TEST_UNIT_GOVERNANCE_RPC_CALL_H

#include "rpc/server.h"

#include <univalue.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace govtest {

// The handler's answer, or its JSON error as {"code", "message"}; a plain failure as code -1.
inline UniValue Call(const std::string& strMethod, const std::vector<UniValue>& args)
{
    UniValue params(UniValue::VARR);
    for (const UniValue& arg : args) params.push_back(arg);
    try {
        return tableRPC[strMethod]->actor(params, false);
    } catch (const UniValue& error) {
        return error;
    } catch (const std::exception& e) {
        UniValue error(UniValue::VOBJ);
        error.pushKV("code", -1);
        error.pushKV("message", e.what());
        return error;
    }
}

// (code, message) of an error; (0, the answer as JSON) of a result.
inline std::pair<int, std::string> ErrorOf(const UniValue& reply)
{
    if (!reply.isObject() || !reply.exists("code")) return {0, reply.write()};
    return {reply["code"].get_int(), reply["message"].get_str()};
}

} // namespace govtest

#endif // ZORVANE_TEST_UNIT_GOVERNANCE_RPC_CALL_H
