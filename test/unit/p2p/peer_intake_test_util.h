// Helpers of the message-intake tests: peers with states on socket pairs, turns of the intake,
// "version" payloads cut after any field, and the ban score and rejects a peer was given.
#ifndef ZORVANE_TEST_UNIT_P2P_PEER_INTAKE_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_P2P_PEER_INTAKE_TEST_UTIL_H

#include "chain/chainstate_globals.h"
#include "net/connman.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "p2p/node_state.h"
#include "p2p/peer_clock.h"
#include "p2p/peer_logic_reset.h"
#include "p2p/process_messages.h"
#include "p2p/version_message.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/arguments.h"
#include "util/time.h"

#include "net/node_test_util.h"
#include "wired_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace p2ptest {

// The fields of a "version" message; Payload(n) holds the first n of them (all 10 by default).
struct VersionFields {
    int32_t nVersion = PROTOCOL_VERSION;
    uint64_t nServices = NODE_NETWORK;
    int64_t nTime = GetTimeSeconds();
    CPeerAddress addrMe = nodetest::PeerAt("1.1.1.1", 18444);
    CPeerAddress addrFrom;
    uint64_t nNonce = 42;
    std::string strUserAgent = "/Peer:1.0/";
    int32_t nStartHeight = 77;
    bool fRelay = false;

    Bytes Payload(int nFields = 10) const
    {
        CDataStream ss(SER_NETWORK, INIT_PROTO_VERSION);
        ss << nVersion << nServices << nTime << addrMe;
        if (nFields >= 6) ss << addrFrom << nNonce;
        if (nFields >= 7) ss << strUserAgent;
        if (nFields >= 8) ss << nStartHeight;
        if (nFields >= 9) ss << fRelay;
        return Bytes(ss.begin(), ss.end());
    }
};

// A "reject" as the peer reads it.
struct RejectFields {
    std::string strCommand;
    uint8_t nCode = 0;
    std::string strReason;
};

inline std::vector<RejectFields> Rejects(const std::vector<SentMessage>& sent)
{
    std::vector<RejectFields> rejects;
    for (SentMessage msg : sent) {
        if (msg.command != "reject") continue;
        RejectFields r;
        msg.payload >> r.strCommand >> r.nCode >> r.strReason;
        rejects.push_back(r);
    }
    return rejects;
}

inline std::vector<std::string> Commands(const std::vector<SentMessage>& sent)
{
    std::vector<std::string> commands;
    for (const SentMessage& msg : sent) commands.push_back(msg.command);
    return commands;
}

// The command line holds only these options.
inline void SetCommandLine(std::vector<const char*> options)
{
    options.insert(options.begin(), "test_p2p");
    ParseCommandLine(static_cast<int>(options.size()), options.data());
}

// The peer logic's state empty before and after the test, the peer clock at nNowMicros, and peers
// on socket pairs talking to an unstarted connection manager, over the fixture Base (which selects
// the regression-test network).
template <typename Base>
class PeerIntakeFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        ResetPeerLogicState();
        SetPeerClock([this] { return nNowMicros; });
        strUserAgent = "/Zorvane:5.2.2/";
    }
    void TearDown() override
    {
        {
            LOCK(connman.cs_vNodes);
            connman.vNodes.clear();
        }
        for (auto& peer : peers) {
            bool fUpdate = false;
            FinalizeNode(peer->Node().nId, fUpdate);
        }
        peers.clear();
        strUserAgent.clear();
        SetPeerClock({});
        ResetPeerLogicState();
        SetCommandLine({});
        Base::TearDown();
    }

    // A peer with a state; an outbound one has been sent our "version", which is read off.
    WiredPeer& Connect(NodeId id, bool fInbound, const CPeerAddress& addr = nodetest::PeerAt("8.8.8.8", 18444),
                       uint64_t nOurServices = NODE_NETWORK)
    {
        peers.push_back(std::make_unique<WiredPeer>(connman, id, fInbound, addr, nOurServices));
        WiredPeer& peer = *peers.back();
        InitializeNode(&peer.Node(), connman);
        peer.Sent();
        return peer;
    }
    // A peer past "version" and "verack", listed in the connection manager as fully connected;
    // what it was sent is read off.
    WiredPeer& ConnectFully(NodeId id, bool fInbound = true,
                            const CPeerAddress& addr = nodetest::PeerAt("8.8.8.8", 18444),
                            uint64_t nOurServices = NODE_NETWORK)
    {
        WiredPeer& peer = Connect(id, fInbound, addr, nOurServices);
        peer.Deliver("version", VersionFields().Payload());
        peer.Deliver("verack");
        Turn(peer);
        Turn(peer);
        peer.Sent();
        EXPECT_TRUE(peer->fHandshakeDone);
        LOCK(connman.cs_vNodes);
        connman.vNodes.push_back(&peer.Node());
        return peer;
    }

    // One call of the intake for the peer.
    bool Turn(WiredPeer& peer) { return ProcessMessages(&peer.Node(), connman, interrupt); }

    static int Score(NodeId id)
    {
        CNodeStateStats stats;
        EXPECT_TRUE(GetNodeStateStats(id, stats));
        return stats.nBanScore;
    }

    // What the peer clock reads.
    int64_t nNowMicros = 1700000000000000;
    CConnman connman;
    std::atomic<bool> interrupt{false};
    std::vector<std::unique_ptr<WiredPeer>> peers;
};

using PeerIntakeTest = PeerIntakeFixture<nodetest::RegtestTest>;

} // namespace p2ptest

#endif // ZORVANE_TEST_UNIT_P2P_PEER_INTAKE_TEST_UTIL_H
