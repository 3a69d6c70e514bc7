/*
 * Fakes a running node for the model tests by filling the real global objects by hand. A peer
 * lives in two lists: the manager's vNodes, which the code under test reads, and the ground's own
 * list, which decides what is deleted. Removal therefore clears both lists, then the peer-logic
 * state, then the memory. Peers need g_connman for their ids and its lock, so they must be gone
 * before it is reset.
 */
#include "node_ground.h"

#include "../chainfixture/regtest_chain.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/lookup.h"
#include "net/subnet.h"
#include "p2p/node_state.h"
#include "util/sync.h"
#include "util/ui_interface.h"

#include <algorithm>
#include <arpa/inet.h>
#include <stdexcept>

NodeGround::NodeGround()
{
    SelectParams("regtest");
    g_connman = std::make_unique<CConnman>();
    CConnmanOptions options;
    options.nLocalServices = NODE_NETWORK;
    options.nRelevantServices = NODE_NETWORK;
    options.nMaxConnections = 125;
    options.nMaxOutbound = 8;
    options.nMaxFeeler = 1;
    options.uiInterface = &uiInterface;
    g_connman->ApplyOptions(options);
}

// Works also after a test has called DropConnectionManager() itself: the peer list is then empty
// and resetting an empty pointer does nothing. pindexBestHeader is cleared here because a test may
// have pointed it at one of the held headers, which are freed right after this body.
NodeGround::~NodeGround()
{
    DropConnectionManager();
    LOCK(cs_main);
    pindexBestHeader = nullptr;
    ClearNodeStates();
}

// A text that is not IPv4 throws before the node is allocated, so nothing is left half listed. The
// state is set up before the peer enters vNodes, and the returned pointer stays owned by the
// ground until RemovePeer().
CNode* NodeGround::AddPeer(const std::string& ip, uint16_t port, bool fInbound)
{
    in_addr ipv4;
    if (inet_pton(AF_INET, ip.c_str(), &ipv4) != 1) throw std::invalid_argument("not an IPv4 text: " + ip);
    const CPeerAddress addr(CNetEndpoint(CNetAddress(ipv4), port), NODE_NETWORK);
    auto* pnode = new CNode(g_connman->NextNodeId(), NODE_NETWORK, 0, INVALID_SOCKET, addr, "", fInbound, false);
    InitializeNode(pnode, *g_connman);
    {
        LOCK(g_connman->cs_vNodes);
        g_connman->vNodes.push_back(pnode);
    }
    peers.push_back(pnode);
    return pnode;
}

// Adds to vNodes alone, not to the ground's own list, so the node is still deleted once.
void NodeGround::ListAgain(CNode* pnode)
{
    LOCK(g_connman->cs_vNodes);
    g_connman->vNodes.push_back(pnode);
}

void NodeGround::SetMinPing(CNode* pnode, int64_t nMicros) { pnode->nMinPingMicros = nMicros; }

void NodeGround::RemovePeer(CNode* pnode)
{
    {
        LOCK(g_connman->cs_vNodes);
        auto& nodes = g_connman->vNodes;
        // Erases all entries equal to the pointer, including those made by ListAgain(), so no
        // dangling one stays behind.
        nodes.erase(std::remove(nodes.begin(), nodes.end(), pnode), nodes.end());
    }
    peers.erase(std::remove(peers.begin(), peers.end(), pnode), peers.end());
    bool fUpdateConnectionTime = false;
    // Reads the id from the node, so it has to come before the delete. The flag is an output that
    // is not used here.
    FinalizeNode(pnode->nId, fUpdateConnectionTime);
    delete pnode;
}

void NodeGround::DropConnectionManager()
{
    while (!peers.empty()) RemovePeer(peers.back());
    g_connman.reset();
}

void NodeGround::SetUserAgent(CNode* pnode, const std::string& text)
{
    LOCK(pnode->cs_peerStats);
    pnode->strSubVersion = text;
}

// Keeps the longest chain built so far: after Headers(5), Headers(3) returns all five. A longer
// request rebuilds everything and frees the earlier entries, so pointers taken from them end
// there. A request beyond the fixture's length returns what the fixture has.
const std::vector<std::unique_ptr<CBlockIndex>>& NodeGround::Headers(size_t n)
{
    if (headers.size() >= n) return headers;
    const std::vector<CBlock> blocks = regtestchain::Blocks();
    n = std::min(n, blocks.size());
    headers.clear();
    // Sized in full before the loop, because each entry keeps a pointer into this vector and
    // growing it would move the hashes.
    hashes.assign(n, uint256());
    for (size_t h = 0; h < n; ++h) {
        hashes[h] = blocks[h].GetHash();
        auto index = std::make_unique<CBlockIndex>(blocks[h]);
        index->phashBlock = &hashes[h];
        index->nHeight = static_cast<int>(h);
        index->pprev = h ? headers.back().get() : nullptr;
        headers.push_back(std::move(index));
    }
    return headers;
}

CNetSubnet NodeGround::Subnet(const std::string& text)
{
    CNetSubnet subnet;
    if (!ParseSubnet(text, subnet)) throw std::invalid_argument("not a subnet: " + text);
    return subnet;
}
