#include "rpc/blockchain.h"

#include "rpc/command_table.h"

void RegisterBlockchainRPCCommands()
{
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
    for (const auto& row : rows) BindRPCHandler(row.name, row.actor);
}
