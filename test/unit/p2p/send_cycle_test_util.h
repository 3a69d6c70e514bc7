// Helpers of the send-cycle tests: peers on socket pairs past their handshake, an active chain of
// synthetic headers whose tip is recent at the mock time, turns of the send cycle, and readers of
// the lists the peer was sent.
#ifndef ZORVANE_TEST_UNIT_P2P_SEND_CYCLE_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_P2P_SEND_CYCLE_TEST_UTIL_H

#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "p2p/send_messages.h"
#include "p2p/validation_listener.h"
#include "primitives/block.h"
#include "primitives/block_locator.h"
#include "serialize/version.h"
#include "util/time.h"

#include "chain/header_tree.h"
#include "peer_intake_test_util.h"
#include "peer_logic_test_util.h"
#include "wired_peer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace p2ptest {

// The payload of each message with that command, read as T.
template <typename T>
std::vector<T> PayloadsOf(const std::vector<SentMessage>& sent, const std::string& command)
{
    std::vector<T> payloads;
    for (SentMessage msg : sent) {
        if (msg.command != command) continue;
        T value;
        msg.payload >> value;
        payloads.push_back(value);
    }
    return payloads;
}

// A "getheaders" as the peer reads it.
struct GetHeadersFields {
    CBlockLocator locator;
    uint256 hashStop;
};

inline std::vector<GetHeadersFields> GetHeadersOf(const std::vector<SentMessage>& sent)
{
    std::vector<GetHeadersFields> requests;
    for (SentMessage msg : sent) {
        if (msg.command != "getheaders") continue;
        GetHeadersFields fields;
        msg.payload >> fields.locator >> fields.hashStop;
        requests.push_back(fields);
    }
    return requests;
}

class SendCycleTest : public PeerLogicTest
{
protected:
    void SetUp() override
    {
        PeerLogicTest::SetUp();
        // The known-inventory test needs the listener's filter of rejects.
        listener = std::make_unique<PeerLogicValidation>(&connman);
        ResetInitialBlockDownloadLatch();
        LOCK(cs_main);
        chain = tree.Chain(20);
        chainActive.SetTip(chain.back());
        pindexBestHeader = chain.back();
        SetMockTime(chain.back()->GetBlockTime() + 60);
    }
    void TearDown() override
    {
        {
            LOCK(connman.cs_vNodes);
            connman.vNodes.clear();
        }
        peers.clear();
        {
            LOCK(cs_main);
            chainActive.SetTip(nullptr);
            pindexBestHeader = nullptr;
        }
        SetMockTime(0);
        ResetInitialBlockDownloadLatch();
        listener.reset();
        PeerLogicTest::TearDown();
    }

    // A peer with a state whose handshake is done: it speaks our protocol version, sends at it,
    // and has been sent nothing yet.
    WiredPeer& Connect(NodeId id, const CPeerAddress& addr = nodetest::PeerAt("8.8.8.8", 18444), bool fInbound = true)
    {
        peers.push_back(std::make_unique<WiredPeer>(connman, id, fInbound, addr));
        WiredPeer& peer = *peers.back();
        InitializeNode(&peer.Node(), connman);
        peer.Sent();
        peer->nPeerVersion = PROTOCOL_VERSION;
        peer->SetSendVersion(PROTOCOL_VERSION);
        peer->fHandshakeDone = true;
        return peer;
    }

    // One send cycle for the peer, and what it was sent.
    std::vector<SentMessage> Cycle(WiredPeer& peer, const CChainParams& params = Params())
    {
        RunSendCycle(&peer.Node(), connman, params);
        return peer.Sent();
    }

    // A peer that has had its first cycle: its timers are running and its first ping is out.
    WiredPeer& ConnectSettled(NodeId id, const CPeerAddress& addr = nodetest::PeerAt("8.8.8.8", 18444))
    {
        WiredPeer& peer = Connect(id, addr);
        Cycle(peer);
        return peer;
    }

    static CNodeState& StateOf(WiredPeer& peer)
    {
        CNodeState* state = GetNodeState(peer->nId);
        EXPECT_NE(state, nullptr);
        return *state;
    }

    std::unique_ptr<PeerLogicValidation> listener;
    headertree::HeaderTree tree{mapBlockIndex};
    // The active chain: element h is the entry at height h.
    std::vector<CBlockIndex*> chain;
    std::vector<std::unique_ptr<WiredPeer>> peers;
};

} // namespace p2ptest

#endif // ZORVANE_TEST_UNIT_P2P_SEND_CYCLE_TEST_UTIL_H
