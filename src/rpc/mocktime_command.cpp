/*
 * Moves the node's clock on request and binds that command into the RPC table; the handler tests
 * usage, then the network, then the value, and touches the clock last.
 */
#include "rpc/mocktime_command.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "rpc/command_table.h"
#include "rpc/parameters.h"
#include "util/time.h"

#include <mutex>
#include <stdexcept>

UniValue setmocktime(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "setmocktime timestamp\n"
            "\nSet the local time to given timestamp (-regtest only)\n"
            "\nArguments:\n"
            "1. timestamp  (integer, required) Unix seconds-since-epoch timestamp\n"
            "   Pass 0 to go back to using the system time.");
    }
    if (!Params().MineBlocksOnDemand()) {
        throw std::runtime_error("setmocktime for regression testing (-regtest mode) only");
    }
    // Under cs_main, so that no validation step sees the clock change half-way.
    LOCK(cs_main);
    // A fraction such as 1.5 passes this test as a number, but get_int64 then throws and the clock
    // stays unchanged.
    RPCTypeCheck(params, {UniValue::VNUM});
    SetMockTime(params[0].get_int64());
    return NullUniValue;
}

void RegisterMockTimeRPCCommand()
{
    // If the binding throws, call_once leaves the flag unset, so a later call tries again.
    static std::once_flag once;
    std::call_once(once, [] { BindRPCHandler("setmocktime", &setmocktime); });
}
