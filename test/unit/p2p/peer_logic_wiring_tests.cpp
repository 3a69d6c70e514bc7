// The peer logic wired as start-up wires it: the validation listener registered with the hub,
// then the node signals connected, then a running connection manager on loopback.
#include "chain/chainstate_globals.h"
#include "chain/validation_interface.h"
#include "net/connman.h"
#include "net/node_signals.h"
#include "p2p/node_state.h"
#include "p2p/peer_logic_reset.h"
#include "p2p/peer_logic_signals.h"
#include "p2p/validation_listener.h"
#include "util/scheduler.h"

#include "chain/header_tree.h"
#include "net/network_data_dir.h"
#include "net/raw_peer.h"
#include "net/socket_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nettest::WaitFor;

class PeerLogicWiringTest : public NetworkDataDirTest
{
protected:
    void SetUp() override
    {
        NetworkDataDirTest::SetUp();
        ResetPeerLogicState();
        connman = std::make_unique<CConnman>();
        listener = std::make_unique<PeerLogicValidation>(connman.get());
        RegisterValidationInterface(listener.get());
        ConnectNodeSignals(GetNodeSignals());
    }
    void TearDown() override
    {
        // The order of shutdown: the manager stops (its nodes finalised), the listener goes,
        // then the node signals are disconnected.
        connman.reset();
        UnregisterValidationInterface(listener.get());
        listener.reset();
        DisconnectNodeSignals(GetNodeSignals());
        ResetPeerLogicState();
        NetworkDataDirTest::TearDown();
    }

    static size_t StateCount()
    {
        LOCK(cs_main);
        return mapNodeStates.size();
    }

    CConnmanOptions Options() const
    {
        CConnmanOptions options;
        options.nLocalServices = NODE_NETWORK;
        options.nMaxConnections = 8;
        options.nMaxOutbound = 0;
        options.nSendBufferSize = 1000 * DEFAULT_MAXSENDBUFFER;
        options.nReceiveFloodSize = 1000 * DEFAULT_MAXRECEIVEBUFFER;
        return options;
    }

    CScheduler scheduler;
    std::unique_ptr<CConnman> connman;
    std::unique_ptr<PeerLogicValidation> listener;
};

} // namespace

TEST_F(PeerLogicWiringTest, NodesOfARunningManagerGetStatesForTheirLifetime)
{
    const CNetEndpoint endpoint = nettest::ClosedLoopbackEndpoint();
    std::string strError;
    ASSERT_TRUE(connman->BindListenPort(endpoint, strError)) << strError;
    ASSERT_TRUE(connman->Start(scheduler, Options()));
    // The local pseudo-node.
    EXPECT_EQ(StateCount(), 1u);

    {
        nettest::RawPeer peer(endpoint);
        ASSERT_TRUE(peer.Connected());
        ASSERT_TRUE(WaitFor([] { return StateCount() == 2; }));
        // An inbound peer speaks first: it is sent nothing.
        std::string command;
        nodetest::Bytes payload;
        EXPECT_FALSE(peer.ReadFrame(command, payload, 200));

        // A tip change reaches the manager through the hub.
        headertree::HeaderTree tree;
        const std::vector<CBlockIndex*> chain = tree.Chain(7);
        GetMainSignals().UpdatedBlockTip(chain.back(), chain[6], false);
        EXPECT_EQ(connman->GetBestHeight(), 7);
    }
    // The peer went: its state went with it.
    EXPECT_TRUE(WaitFor([] { return StateCount() == 1; }));

    connman->Interrupt();
    connman->Stop();
    EXPECT_EQ(StateCount(), 0u);
}
