// Helpers of the peer-logic tests: a fixture on the regression-test network that starts and ends
// with empty peer-logic state and drives the peer clock, and peers whose states exist.
#ifndef ZORVANE_TEST_UNIT_P2P_PEER_LOGIC_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_P2P_PEER_LOGIC_TEST_UTIL_H

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "p2p/peer_clock.h"
#include "p2p/peer_logic_reset.h"
#include "util/base_chain_params.h"

#include "net/node_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>

namespace p2ptest {

class PeerLogicTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SelectParams(CBaseChainParams::REGTEST);
        ResetPeerLogicState();
        SetPeerClock([this] { return nNowMicros; });
    }
    void TearDown() override
    {
        SetPeerClock({});
        ResetPeerLogicState();
        SelectParams(CBaseChainParams::MAIN);
    }

    // A peer with a state: an inbound node, which is sent nothing when it is initialised.
    CNodeState& AddPeer(NodeId id)
    {
        auto node = std::make_unique<CNode>(id, NODE_NETWORK, 0, INVALID_SOCKET, nodetest::PeerAt("1.2.3.4", 18444),
                                            "", true, false);
        InitializeNode(node.get(), connman);
        nodes[id] = std::move(node);
        LOCK(cs_main);
        return *GetNodeState(id);
    }
    // Finalises the peer's state; returns fUpdateConnectionTime.
    bool RemovePeer(NodeId id)
    {
        bool fUpdateConnectionTime = true;
        FinalizeNode(id, fUpdateConnectionTime);
        nodes.erase(id);
        return fUpdateConnectionTime;
    }

    // What the peer clock reads.
    int64_t nNowMicros = 1700000000000000;
    CConnman connman;
    std::map<NodeId, std::unique_ptr<CNode>> nodes;
};

} // namespace p2ptest

#endif // ZORVANE_TEST_UNIT_P2P_PEER_LOGIC_TEST_UTIL_H
