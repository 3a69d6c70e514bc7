// Lookups and walks over the connection manager's node list.
#include "net/connman.h"

#include <algorithm>

namespace {
// Returns the first match in list order, or null. The callers pass the live vNodes, so they hold
// cs_vNodes during the search.
template <typename Predicate>
CNode* FindFirst(const std::vector<CNode*>& nodes, Predicate predicate)
{
    const auto it = std::find_if(nodes.begin(), nodes.end(), predicate);
    return it == nodes.end() ? nullptr : *it;
}
} // namespace

// The cast selects the comparison of CNetAddress instead of a derived type's. No reference is
// added for the returned node, so a caller that goes on using it needs cs_vNodes held around the
// call, as DisconnectNodeByName does.
CNode* CConnman::FindNode(const CNetAddress& address)
{
    LOCK(cs_vNodes);
    return FindFirst(vNodes, [&](const CNode* pnode) { return static_cast<const CNetAddress&>(pnode->peerAddr) == address; });
}

CNode* CConnman::FindNode(const CNetSubnet& subnet)
{
    LOCK(cs_vNodes);
    return FindFirst(vNodes, [&](const CNode* pnode) { return subnet.Match(pnode->peerAddr); });
}

CNode* CConnman::FindNode(const std::string& strName)
{
    LOCK(cs_vNodes);
    return FindFirst(vNodes, [&](const CNode* pnode) { return pnode->strName == strName; });
}

CNode* CConnman::FindNode(const CNetEndpoint& endpoint)
{
    LOCK(cs_vNodes);
    return FindFirst(vNodes, [&](const CNode* pnode) { return static_cast<const CNetEndpoint&>(pnode->peerAddr) == endpoint; });
}

size_t CConnman::CountNodes(NumConnections flags) const
{
    LOCK(cs_vNodes);
    if (flags == CONNECTIONS_ALL) return vNodes.size();
    return static_cast<size_t>(std::count_if(vNodes.begin(), vNodes.end(), [flags](const CNode* pnode) {
        // Each node is tested against the bit for its own direction.
        return (flags & (pnode->fInbound ? CONNECTIONS_IN : CONNECTIONS_OUT)) != 0;
    }));
}

bool CConnman::DisconnectNodeByName(const std::string& strName)
{
    // FindNode locks cs_vNodes again, which relies on the mutex being recursive. The outer lock
    // keeps the node listed until its flag is set.
    LOCK(cs_vNodes);
    CNode* pnode = FindNode(strName);
    if (pnode == nullptr) return false;
    // This only marks the node; RetireDisconnectedNodes closes it on the socket thread.
    pnode->fDisconnectRequested = true;
    return true;
}

bool CConnman::DisconnectNodeById(NodeId id)
{
    LOCK(cs_vNodes);
    CNode* pnode = FindFirst(vNodes, [id](const CNode* node) { return node->nId == id; });
    if (pnode == nullptr) return false;
    pnode->fDisconnectRequested = true;
    return true;
}

bool CConnman::ForNodeByAddress(const CNetEndpoint& endpoint, const NodeCondition& cond, const NodeFunction& func)
{
    LOCK(cs_vNodes);
    CNode* pnode = FindNode(endpoint);
    // func runs with cs_vNodes held. False can mean no such node, a refused condition, or func
    // itself returning false.
    return pnode != nullptr && cond(pnode) && func(pnode);
}

bool CConnman::ForNodeByAddress(const CNetEndpoint& endpoint, const NodeFunction& func)
{
    return ForNodeByAddress(endpoint, CFullyConnectedOnly(), func);
}

bool CConnman::ForNodeById(NodeId id, const NodeCondition& cond, const NodeFunction& func)
{
    LOCK(cs_vNodes);
    CNode* pnode = FindFirst(vNodes, [id](const CNode* node) { return node->nId == id; });
    return pnode != nullptr && cond(pnode) && func(pnode);
}

bool CConnman::ForNodeById(NodeId id, const NodeFunction& func) { return ForNodeById(id, CFullyConnectedOnly(), func); }

std::vector<CNode*> CConnman::CopyNodeList() const
{
    LOCK(cs_vNodes);
    std::vector<CNode*> nodes = vNodes;
    // The references are taken before the lock goes, so DeleteUnreferencedNodes cannot destroy a
    // copied node. Each copy has to be handed to ReleaseNodeList once.
    for (CNode* pnode : nodes) pnode->AddRef();
    return nodes;
}

void CConnman::ReleaseNodeList(const std::vector<CNode*>& nodes)
{
    // Works without cs_vNodes, since a node may have left the list meanwhile and only its
    // reference matters.
    for (CNode* pnode : nodes) pnode->Release();
}
