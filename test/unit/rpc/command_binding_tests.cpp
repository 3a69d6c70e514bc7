// The rows the command files bind at start-up. Binding changes the process's one table for good,
// so it runs in a child process and the rest of the binary keeps its unbound rows.
#include "rpc/address_index.h"
#include "rpc/ban_list.h"
#include "rpc/command_table.h"
#include "rpc/misc.h"
#include "rpc/net.h"
#include "rpc/server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The child's exit code carries the verdict: 0 when the listed rows hold their handlers and a
// repeated binding throws, 1 for a row that is missing or holds another handler, 2 for a listing
// without the new synopses, 3 when the second binding goes through.
TEST(CommandBindingTest, EachFileBindsItsRowsOnce)
{
    // Handlers are compared by address, so a name bound to its neighbour's function is caught too.
    // A command missing from this list is not checked.
    const std::vector<std::pair<const char*, rpcfn_type>> rows = {
        {"addnode", &addnode},
        {"disconnectnode", &disconnectnode},
        {"getconnectioncount", &getconnectioncount},
        {"setnetworkactive", &setnetworkactive},
        {"getnettotals", &getnettotals},
        {"ping", &ping},
        {"getnetworkinfo", &getnetworkinfo},
        {"getaddednodeinfo", &getaddednodeinfo},
        {"getpeerinfo", &getpeerinfo},
        {"setban", &setban},
        {"listbanned", &listbanned},
        {"clearbanned", &clearbanned},
        {"getinfo", &getinfo},
        {"debug", &debug},
        {"validateaddress", &validateaddress},
        {"createmultisig", &createmultisig},
        {"verifymessage", &verifymessage},
        {"getaddressmempool", &getaddressmempool},
        {"getaddressutxos", &getaddressutxos},
        {"getaddressdeltas", &getaddressdeltas},
        {"getaddresstxids", &getaddresstxids},
        {"getaddressbalance", &getaddressbalance},
        {"getspentinfo", &getspentinfo},
    };
    EXPECT_EXIT(
        {
            RegisterNetRPCCommands();
            RegisterBanListRPCCommands();
            RegisterMiscRPCCommands();
            RegisterAddressIndexRPCCommands();
            for (const auto& [name, handler] : rows) {
                // The lookup gives null for a name the table lacks, so that is tested before the
                // handler is read.
                const CRPCCommand* row = tableRPC[name];
                if (row == nullptr || row->actor != handler) {
                    std::fprintf(stderr, "unbound %s\n", name);
                    std::exit(1);
                }
            }
            // The listing now carries their synopses, and a second binding is refused.
            const std::string listing = tableRPC.help("");
            if (listing.find("\ngetaddressdeltas\n") == std::string::npos ||
                listing.find("\nsetban \"ip(/netmask)\"") == std::string::npos) {
                // Both searches begin with a newline, so the name has to open a line of the
                // listing and cannot match inside another entry.
                std::fprintf(stderr, "listing lacks the rows\n");
                std::exit(2);
            }
            try {
                // Only std::logic_error counts as the refusal; an exception of another type leaves
                // the block uncaught and fails the test.
                RegisterNetRPCCommands();
            } catch (const std::logic_error&) {
                std::exit(0);
            }
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
