// The added-node list and its report.
#include "net/connman.h"

#include "chainparams/chainparams.h"
#include "net/lookup.h"

#include <algorithm>
#include <map>
#include <utility>

// Keeps a list of added-node strings and reports which of them match a peer we hold now. The edits
// and the report's copy of the list run under cs_vAddedNodes, and the report reads vNodes under
// cs_vNodes afterwards, so the two locks are never nested here. The report is therefore two
// snapshots taken one after the other, and a peer may come or go between them.
bool CConnman::AddAddedNode(const std::string& strNode)
{
    LOCK(cs_vAddedNodes);
    if (std::find(vAddedNodes.begin(), vAddedNodes.end(), strNode) != vAddedNodes.end()) return false;
    vAddedNodes.push_back(strNode);
    return true;
}

// Matches the exact text given on adding, so an entry with a port is not removed by the same host
// without one. An open connection to the node is left as it is.
bool CConnman::RemoveAddedNode(const std::string& strNode)
{
    LOCK(cs_vAddedNodes);
    const auto it = std::find(vAddedNodes.begin(), vAddedNodes.end(), strNode);
    if (it == vAddedNodes.end()) return false;
    vAddedNodes.erase(it);
    return true;
}

std::vector<AddedNodeInfo> CConnman::CollectAddedNodeInfo() const
{
    std::vector<std::string> added;
    {
        LOCK(cs_vAddedNodes);
        added = vAddedNodes;
    }

    // A later node of the same endpoint or name wins.
    std::map<CNetEndpoint, bool> inboundByEndpoint;
    std::map<std::string, std::pair<bool, CNetEndpoint>> byName;
    {
        LOCK(cs_vNodes);
        for (const CNode* pnode : vNodes) {
            if (pnode->peerAddr.IsValid()) inboundByEndpoint[pnode->peerAddr] = pnode->fInbound;
            if (!pnode->strName.empty()) byName[pnode->strName] = {pnode->fInbound, pnode->peerAddr};
        }
    }

    std::vector<AddedNodeInfo> rows;
    rows.reserve(added.size());
    const uint16_t nDefaultPort = static_cast<uint16_t>(Params().GetDefaultPort());
    for (const std::string& strAdded : added) {
        AddedNodeInfo row;
        row.strDestination = strAdded;
        // An entry that parses is looked up by endpoint; one that gives no valid endpoint is
        // looked up by its text among the node names.
        const CNetEndpoint endpoint = ParseNumericEndpoint(strAdded, nDefaultPort);
        if (endpoint.IsValid()) {
            const auto it = inboundByEndpoint.find(endpoint);
            if (it != inboundByEndpoint.end()) {
                row.connectedEndpoint = endpoint;
                row.fConnected = true;
                row.fInbound = it->second;
            }
        } else {
            const auto it = byName.find(strAdded);
            if (it != byName.end()) {
                row.connectedEndpoint = it->second.second;
                row.fConnected = true;
                row.fInbound = it->second.first;
            }
        }
        // Entries without a match are reported too, so the rows keep the order and number of the
        // list.
        rows.push_back(row);
    }
    return rows;
}
