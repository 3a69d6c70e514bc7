// Peers over socket pairs in front of a node's real chain state: the block files, databases and
// pool of the validation tests' node fixture, holding the committed regtest chain, with the peer
// logic's validation listener and empty peer-logic state.
#ifndef ZORVANE_TEST_UNIT_P2P_PEER_NODE_TEST_H
#define ZORVANE_TEST_UNIT_P2P_PEER_NODE_TEST_H

#include "chainparams/chainparams.h"
#include "p2p/validation_listener.h"
#include "p2p/version_message.h"
#include "util/base_chain_params.h"

#include "peer_messages_test_util.h"
#include "validation/node_fixture.h"
#include "wired_peer.h"

#include <memory>

namespace p2ptest {

// The validation tests' node fixture as a plain object, set up and torn down inside the peer
// fixture's own steps.
class ChainNode : public nodetest::NodeTest
{
public:
    void TestBody() override {}

    using NodeTest::EntryOf;
    using NodeTest::FixtureCoinbase;
    using NodeTest::FixtureCoinbaseValue;
    using NodeTest::LoadFixture;
    using NodeTest::MakeBlock;
    using NodeTest::Mine;
    using NodeTest::MineOnTip;
    using NodeTest::SetOptions;
    using NodeTest::SetUp;
    using NodeTest::Spend;
    using NodeTest::Store;
    using NodeTest::TearDown;
    using NodeTest::Tip;
    using NodeTest::ToKey;
    using NodeTest::messages;
    using NodeTest::tree;
};

class PeerNodeTest : public PeerMessagesTest
{
protected:
    void SetUp() override
    {
        node.SetUp();
        PeerMessagesTest::SetUp();
        listener = std::make_unique<PeerLogicValidation>(&connman);
        node.LoadFixture();
    }
    void TearDown() override
    {
        listener.reset();
        fWantTxRelay = true;
        PeerMessagesTest::TearDown();
        // The node fixture ends on the network it began on.
        SelectParams(CBaseChainParams::REGTEST);
        node.TearDown();
        SelectParams(CBaseChainParams::MAIN);
    }

    // A fully connected peer that wants transactions relayed to it.
    WiredPeer& ConnectRelaying(NodeId id)
    {
        WiredPeer& peer = ConnectFully(id);
        LOCK(peer->cs_filter);
        peer->fRelayTransactions = true;
        return peer;
    }

    ChainNode node;
    std::unique_ptr<PeerLogicValidation> listener;
};

} // namespace p2ptest

#endif // ZORVANE_TEST_UNIT_P2P_PEER_NODE_TEST_H
