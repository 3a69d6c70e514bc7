// The mining commands on a node's chain state built from the committed regtest chain: the
// command table with the mining rows bound, the RPC server's run flag raised, a connection
// manager with one fake peer, and the configured algorithm SHA256D (quick to mine). Calls go
// through the table as a JSON-RPC request would.
#ifndef ZORVANE_TEST_UNIT_MINING_MINING_RPC_FIXTURE_H
#define ZORVANE_TEST_UNIT_MINING_MINING_RPC_FIXTURE_H

#include "net/node_test_util.h"
#include "validation/node_fixture.h"

#include "chain/chain_settings.h"
#include "net/connman.h"
#include "rpc/mining.h"
#include "rpc/mocktime_command.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "validation/mempool_accept.h"

#include <univalue.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace miningrpctest {

// The code and message of a JSON-RPC error object.
struct RpcError {
    int code = 0;
    std::string message;
};

inline UniValue Args(std::vector<UniValue> values = {})
{
    UniValue params(UniValue::VARR);
    for (UniValue& value : values) params.push_back(std::move(value));
    return params;
}

inline UniValue Call(const std::string& method, const UniValue& params = Args())
{
    return tableRPC.execute(method, params);
}

// What the call throws; code 0 when it returns.
inline RpcError ErrorOf(const std::string& method, const UniValue& params = Args())
{
    try {
        Call(method, params);
    } catch (const UniValue& error) {
        return {find_value(error, "code").get_int(), find_value(error, "message").get_str()};
    }
    return {};
}

// The keys of an object, in order.
inline std::vector<std::string> KeysOf(const UniValue& obj) { return obj.getKeys(); }

class MiningRpcTest : public nodetest::NodeTest
{
protected:
    explicit MiningRpcTest(const std::vector<std::string>& options = {}) : NodeTest(true, options) {}

    void SetUp() override
    {
        NodeTest::SetUp();
        static const bool fRegistered = [] {
            RegisterMiningRPCCommands();
            RegisterMockTimeRPCCommand();
            return true;
        }();
        (void)fRegistered;
        if (RPCIsInWarmup(nullptr)) SetRPCWarmupFinished();
        StartRPC();
        savedAlgo = miningAlgo;
        miningAlgo = ALGO_SHA256D;
        g_connman = std::make_unique<CConnman>();
        ConnectPeer();
    }

    void TearDown() override
    {
        DisconnectPeer();
        g_connman.reset();
        miningAlgo = savedAlgo;
        InterruptRPC();
        ForceRemoveArg("-gen");
        ForceRemoveArg("-genproclimit");
        NodeTest::TearDown();
    }

    // Fixture blocks 1..nHeight, with the clock a minute after the last (out of the download).
    static void LoadChain(int nHeight = 150)
    {
        LoadFixture(nHeight);
        SetMockTime(nodetest::FixtureBlocks()[nHeight].nTime + 60);
    }

    // One inbound peer in the connection manager's list (owned by the test).
    void ConnectPeer()
    {
        peer = nodetest::InboundNode();
        LOCK(g_connman->cs_vNodes);
        g_connman->vNodes.push_back(peer.get());
    }
    void DisconnectPeer()
    {
        if (!g_connman) return;
        LOCK(g_connman->cs_vNodes);
        g_connman->vNodes.clear();
    }

    // A signed spend of fixture outputs, accepted into the pool.
    CMutableTransaction AcceptSpend(const std::vector<COutPoint>& prevouts, const std::vector<CTxOut>& outputs)
    {
        const CMutableTransaction tx = Spend(prevouts, outputs);
        LOCK(cs_main);
        CValidationState state;
        EXPECT_TRUE(AcceptToMemoryPool(mempool, state, CTransaction(tx), false, nullptr)) << FormatStateMessage(state);
        return tx;
    }

    static std::string Hex(const CBlock& block)
    {
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        ss << block;
        return HexEncode(ss.begin(), ss.end());
    }

    int savedAlgo = 0;
    std::unique_ptr<CNode> peer;
};

} // namespace miningrpctest

#endif // ZORVANE_TEST_UNIT_MINING_MINING_RPC_FIXTURE_H
