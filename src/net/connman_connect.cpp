// Outbound connects: the connect primitive, its guarded form, one-shot destinations, and the
// check that tells a connection to ourselves.
#include "net/connman.h"

#include "chainparams/chainparams.h"
#include "net/connect.h"
#include "net/local_address.h"
#include "net/node_signals.h"
#include "util/adjusted_time.h"
#include "util/log.h"

CNode* CConnman::ReferenceConnectedNode(const CNetEndpoint& endpoint, bool fMasternode)
{
    LOCK(cs_vNodes);
    CNode* pnode = FindNode(endpoint);
    if (pnode == nullptr) return nullptr;
    if (fMasternode && !pnode->fMasternode) {
        // The masternode layer's reference, given back when the node is retired.
        pnode->AddRef();
        pnode->fMasternode = true;
    }
    return pnode->AddRef();
}

CNode* CConnman::ConnectToNode(CPeerAddress addrConnect, const std::optional<std::string>& destination, bool fMasternode)
{
    CNode* pnode = ConnectToNodeReferenced(std::move(addrConnect), destination, fMasternode);
    // The node list keeps the node; the caller holds it as it would hold a FindNode answer.
    if (pnode != nullptr) pnode->Release();
    return pnode;
}

CNode* CConnman::ConnectToNodeReferenced(CPeerAddress addrConnect, const std::optional<std::string>& destination,
                                         bool fMasternode)
{
    if (!fNetworkActive) return nullptr;
    if (!destination) {
        if (IsLocalAddress(addrConnect) && !fMasternode) return nullptr;
        if (CNode* pnode = ReferenceConnectedNode(addrConnect, fMasternode)) return pnode;
    }

    LogPrint("net", "trying connection %s lastseen=%.1fhrs\n", destination ? *destination : addrConnect.ToString(),
             destination ? 0.0 : static_cast<double>(GetNetworkAdjustedTime() - addrConnect.nTime) / 3600.0);

    SOCKET hSocket = INVALID_SOCKET;
    bool fProxyConnectionFailed = false;
    // By name, addrConnect takes the endpoint the name resolved to.
    const bool fConnected =
        destination ? ConnectSocketByName(addrConnect, hSocket, *destination, static_cast<uint16_t>(Params().GetDefaultPort()),
                                          nConnectTimeoutMs, &fProxyConnectionFailed)
                    : ConnectSocket(addrConnect, hSocket, nConnectTimeoutMs, &fProxyConnectionFailed);
    if (!fConnected) {
        // A proxy out of reach says nothing about the address.
        if (!fProxyConnectionFailed) addrman.AttemptLocked(addrConnect);
        return nullptr;
    }

    if (destination && addrConnect.IsValid()) {
        if (CNode* pnode = ReferenceConnectedNode(addrConnect, fMasternode)) {
            CloseSocket(hSocket);
            return pnode;
        }
    }

    addrman.AttemptLocked(addrConnect);

    // Owned by the node list from here on; DestroyNode deletes it.
    CNode* pnode = new CNode(NextNodeId(), nLocalServices, GetBestHeight(), hSocket, addrConnect,
                             destination.value_or(""), false, true);
    pnode->nExpectedServices = addrConnect.nServices & nRelevantServices;
    if (fMasternode) {
        pnode->AddRef();
        pnode->fMasternode = true;
    }
    pnode->AddRef(); // the caller's
    {
        LOCK(cs_vNodes);
        setConnectingNonces.insert(pnode->nVersionNonce);
    }
    // Sends our version: the peer may answer before the node joins the list.
    GetNodeSignals().InitializeNode(pnode, *this);
    {
        LOCK(cs_vNodes);
        setConnectingNonces.erase(pnode->nVersionNonce);
        vNodes.push_back(pnode);
    }
    return pnode;
}

bool CConnman::OpenOutboundConnection(const CPeerAddress& addrConnect, CCountingSemaphoreGrant* grantOutbound,
                                      const std::optional<std::string>& destination, bool fOneShot, bool fFeeler)
{
    if (netStopFlag.IsSet() || !fNetworkActive) return false;
    if (destination) {
        if (FindNode(*destination) != nullptr) return false;
    } else {
        const CNetAddress& address = addrConnect;
        if (IsLocalAddress(addrConnect) || FindNode(address) != nullptr || banList.IsBanned(address) ||
            FindNode(addrConnect.ToStringIPPort()) != nullptr) {
            return false;
        }
    }

    CNode* pnode = ConnectToNodeReferenced(addrConnect, destination, false);
    if (pnode == nullptr) return false;
    if (grantOutbound != nullptr) {
        // The socket thread gives a retired node's grants back under this lock.
        LOCK(cs_vNodes);
        grantOutbound->TransferTo(pnode->outboundGrant);
    }
    if (fOneShot) pnode->fOneShotConn = true;
    if (fFeeler) pnode->fFeelerConn = true;
    pnode->Release();
    return true;
}

void CConnman::AddOneShot(const std::string& strDest)
{
    LOCK(cs_vOneShots);
    vOneShots.push_back(strDest);
}

void CConnman::ConnectOneShot()
{
    std::string strDest;
    {
        LOCK(cs_vOneShots);
        if (vOneShots.empty()) return;
        strDest = vOneShots.front();
        vOneShots.pop_front();
    }
    CCountingSemaphoreGrant grant(*semOutbound, true);
    if (!grant.IsHeld()) return;
    if (!OpenOutboundConnection(CPeerAddress(), &grant, strDest, true)) AddOneShot(strDest);
}

bool CConnman::IsForeignNonce(uint64_t nNonce) const
{
    LOCK(cs_vNodes);
    if (setConnectingNonces.count(nNonce) != 0) return false;
    for (const CNode* pnode : vNodes) {
        if (!pnode->fHandshakeDone && !pnode->fInbound && pnode->nVersionNonce == nNonce) return false;
    }
    return true;
}
