// The ground of the network and ban-list command tests: a connection manager installed as
// g_connman (options applied, its threads not started) in a temporary regtest data directory, and
// socketless peers put into its node list by hand.
#ifndef ZORVANE_TEST_UNIT_RPC_CONNMAN_RPC_FIXTURE_H
#define ZORVANE_TEST_UNIT_RPC_CONNMAN_RPC_FIXTURE_H

#include "chain/chainstate_globals.h"
#include "net/connman.h"
#include "p2p/node_state.h"

#include "net/connman_options.h"
#include "net/net_test_util.h"
#include "net/network_data_dir.h"

#include <memory>
#include <string>

class ConnmanRpcTest : public NetworkDataDirTest
{
protected:
    void SetUp() override
    {
        NetworkDataDirTest::SetUp();
        g_connman = std::make_unique<CConnman>();
        g_connman->ApplyOptions(TestConnmanOptions());
    }
    void TearDown() override
    {
        g_connman.reset();
        {
            LOCK(cs_main);
            ClearNodeStates();
        }
        NetworkDataDirTest::TearDown();
    }

    // A socketless peer at ip:port (its name "ip:port"), listed; the manager owns it.
    CNode* ListNode(const std::string& ip, uint16_t port, bool fInbound = true)
    {
        const CPeerAddress addr(CNetEndpoint(nettest::Addr(ip), port), NODE_NETWORK);
        auto* pnode = new CNode(g_connman->NextNodeId(), NODE_NETWORK, 0, INVALID_SOCKET, addr, "", fInbound, !fInbound);
        LOCK(g_connman->cs_vNodes);
        g_connman->vNodes.push_back(pnode);
        return pnode;
    }
};

#endif // ZORVANE_TEST_UNIT_RPC_CONNMAN_RPC_FIXTURE_H
