// The chain commands' rows as start-up binds them. Binding changes the process's one table for
// good, so it runs in a child process and the rest of the binary keeps its unbound rows.
#include "rpc/blockchain.h"
#include "rpc/command_table.h"
#include "rpc/server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

TEST(ChainCommandBindingTest, TheSeventeenRowsAreBoundOnce)
{
    const std::vector<std::pair<const char*, rpcfn_type>> rows = {
        {"getblockchaininfo", &getblockchaininfo}, {"getbestblockhash", &getbestblockhash},
        {"getblockcount", &getblockcount},         {"getblock", &getblock},
        {"getblockhashes", &getblockhashes},       {"getblockhash", &getblockhash},
        {"getblockheader", &getblockheader},       {"getblockheaders", &getblockheaders},
        {"getchaintips", &getchaintips},           {"getdifficulty", &getdifficulty},
        {"getmempoolinfo", &getmempoolinfo},       {"getrawmempool", &getrawmempool},
        {"gettxout", &gettxout},                   {"gettxoutsetinfo", &gettxoutsetinfo},
        {"verifychain", &verifychain},             {"invalidateblock", &invalidateblock},
        {"reconsiderblock", &reconsiderblock},
    };
    EXPECT_EXIT(
        {
            RegisterBlockchainRPCCommands();
            RegisterBlockchainRPCCommands(); // a second call does nothing
            for (const auto& [name, handler] : rows) {
                const CRPCCommand* row = tableRPC[name];
                if (row == nullptr || row->actor != handler) {
                    std::fprintf(stderr, "unbound %s\n", name);
                    std::exit(1);
                }
            }
            // The listing carries the chain rows but not the hidden two.
            const std::string listing = tableRPC.help("");
            if (listing.find("== Blockchain ==\n") == std::string::npos ||
                listing.find("\ngetblockheaders \"hash\" ( count verbose )\n") == std::string::npos ||
                listing.find("invalidateblock") != std::string::npos) {
                std::fprintf(stderr, "listing:\n%s\n", listing.c_str());
                std::exit(2);
            }
            if (tableRPC.help("reconsiderblock").rfind("reconsiderblock \"hash\"\n", 0) != 0) std::exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
