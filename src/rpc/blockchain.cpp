/*
 * Pairs the command names with their handlers in one static table and, on the first call, hands
 * the pairs one by one to BindRPCHandler. A once flag keeps later calls from binding again.
 */
#include "rpc/blockchain.h"

#include "rpc/command_table.h"

#include <mutex>

void RegisterBlockchainRPCCommands()
{
    static std::once_flag once;
    static const struct {
        const char* name;
        rpcfn_type actor;
    } rows[] = {
        {"getblockchaininfo", &getblockchaininfo},
        {"getbestblockhash", &getbestblockhash},
        {"getblockcount", &getblockcount},
        {"getblock", &getblock},
        {"getblockhashes", &getblockhashes},
        {"getblockhash", &getblockhash},
        {"getblockheader", &getblockheader},
        {"getblockheaders", &getblockheaders},
        {"getchaintips", &getchaintips},
        {"getdifficulty", &getdifficulty},
        {"getmempoolinfo", &getmempoolinfo},
        {"getrawmempool", &getrawmempool},
        {"gettxout", &gettxout},
        {"gettxoutsetinfo", &gettxoutsetinfo},
        {"verifychain", &verifychain},
        {"invalidateblock", &invalidateblock},
        {"reconsiderblock", &reconsiderblock},
    };
    // If BindRPCHandler throws, call_once leaves the flag unset, so a later call would start again
    // at the first row.
    std::call_once(once, [] {
        for (const auto& row : rows) BindRPCHandler(row.name, row.actor);
    });
}
