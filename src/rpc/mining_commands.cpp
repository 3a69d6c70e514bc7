/*
 * Ties the mining, generating and estimating command names to their handlers. std::call_once runs
 * the list a single time even when threads arrive together, and the others wait until it is done.
 */
#include "rpc/mining.h"

#include "rpc/command_table.h"

#include <mutex>

void RegisterMiningRPCCommands()
{
    static std::once_flag once;
    // Should a binding throw, the flag stays unset and the next call runs the whole list again.
    std::call_once(once, [] {
        BindRPCHandler("getblocktemplate", &getblocktemplate);
        BindRPCHandler("getmininginfo", &getmininginfo);
        BindRPCHandler("getnetworkhashps", &getnetworkhashps);
        BindRPCHandler("prioritisetransaction", &prioritisetransaction);
        BindRPCHandler("submitblock", &submitblock);
        BindRPCHandler("createauxblock", &createauxblock);
        BindRPCHandler("submitauxblock", &submitauxblock);
        BindRPCHandler("getgenerate", &getgenerate);
        BindRPCHandler("setgenerate", &setgenerate);
        BindRPCHandler("generate", &generate);
        BindRPCHandler("estimatefee", &estimatefee);
        BindRPCHandler("estimatepriority", &estimatepriority);
        BindRPCHandler("estimatesmartfee", &estimatesmartfee);
        BindRPCHandler("estimatesmartpriority", &estimatesmartpriority);
    });
}
