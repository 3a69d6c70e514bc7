// The list's peer messages: announcements ("mnb"), pings ("mnp") and list requests ("nxeg"), and
// the requests this node sends for the list or for single entries.
#include "masternode/masternode_man.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_sync_view.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/local_address.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "p2p/node_state.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/time.h"

#include <algorithm>
#include <vector>

namespace {

// A public peer on the main network: its whole-list requests are throttled.
bool IsThrottledListPeer(const CNetAddress& addr)
{
    // Peers on private or local addresses, and all peers on other networks, may ask for the list
    // as often as they like.
    return Params().NetworkIDString() == "main" && !addr.IsRFC1918() && !addr.IsLocal();
}

// A test network's loopback entries are served all the same.
bool IsPrivateOrLocal(const CNetAddress& addr)
{
    return addr.IsRFC1918() || (addr.IsLocal() && !IsTestLoopback(addr));
}

void Punish(CNode* pfrom, int nDos)
{
    if (nDos <= 0) return;
    // Misbehaving runs under cs_main. As cs_main comes before cs in the lock order, this must not
    // be called by a thread that holds cs without already holding cs_main.
    LOCK(cs_main);
    Misbehaving(pfrom->nId, nDos);
}

void ForgetAsked(CNode* pfrom, const uint256& hash)
{
    // The item has arrived, so it no longer counts as outstanding for this peer. The handlers do
    // this before their sync checks, so it happens even when the message is then ignored.
    LOCK(pfrom->cs_inventory);
    pfrom->setAskFor.erase(hash);
}

} // namespace

void CMasternodeMan::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (fLiteMode) return;
    if (strCommand == NetCommand::MNB) {
        ProcessAnnouncement(pfrom, vRecv, connman);
    } else if (strCommand == NetCommand::MNP) {
        ProcessPing(pfrom, vRecv, connman);
    } else if (strCommand == NetCommand::NXEG) {
        ProcessListRequest(pfrom, vRecv, connman);
    } else if (strCommand == NetCommand::MNV) {
        ProcessVerification(pfrom, vRecv, connman);
    }
}

void CMasternodeMan::ProcessVerification(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    int nDos = 0;
    {
        // Both locks are taken up front because the three handlers below require them; taking
        // cs_main later, with cs held, would break the lock order.
        LOCK2(cs_main, cs);
        CMasternodeVerifyMessage mnv;
        vRecv >> mnv;
        ForgetAsked(pfrom, mnv.GetHash());
        if (!IsMasternodeListSynced()) return;
        // The signatures present tell the stage of the exchange: none is a request to this node,
        // the first alone is a reply to its own request, and both make a finished verification
        // being passed around.
        if (mnv.vchSigMasternode1.empty()) {
            nDos = SendVerifyReply(pfrom, mnv, connman);
        } else if (mnv.vchSigMasternode2.empty()) {
            nDos = ProcessVerifyReply(pfrom, mnv, connman);
        } else {
            nDos = ProcessVerifyBroadcast(pfrom, mnv, connman);
        }
    }
    Punish(pfrom, nDos);
}

void CMasternodeMan::ProcessAnnouncement(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CMasternodeBroadcast mnb;
    vRecv >> mnb;
    ForgetAsked(pfrom, mnb.GetHash());
    // Before the chain is synced the message is dropped without a score, so the peer is not blamed
    // for this node's state.
    if (!IsBlockchainSynced()) return;
    LogPrint("masternode", "MNANNOUNCE -- Masternode announce, masternode=%s\n", mnb.vin.prevout.ToStringShort());
    int nDos = 0;
    if (CheckMnbAndUpdateMasternodeList(pfrom, mnb, nDos, connman)) {
        // The endpoint of the announcement that passed, as stored: never one a copy brings along.
        CNetEndpoint addrAccepted;
        if (FindSeenAnnouncementEndpoint(mnb.GetHash(), addrAccepted)) {
            connman.AddNewAddress(CPeerAddress(addrAccepted, NODE_NETWORK), pfrom->peerAddr, 2 * 60 * 60);
        }
    } else {
        Punish(pfrom, nDos);
    }
    bool fAdded = false;
    {
        // The flag is read in a scope of its own because the governance callback must run without
        // cs.
        LOCK(cs);
        fAdded = fEntriesAdded;
    }
    if (fAdded) NotifyGovernanceOfListChanges();
    // Outside the list's locks: the local masternode's lock comes before them.
    if (TakeLocalAnnouncement()) localMasternode.ManageState(connman);
}

void CMasternodeMan::ProcessPing(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CMasternodePing ping;
    vRecv >> ping;
    const uint256 hash = ping.GetHash();
    ForgetAsked(pfrom, hash);
    if (!IsBlockchainSynced()) return;
    const COutPoint& outpoint = ping.vin.prevout;
    LogPrint("masternode", "MNPING -- Masternode ping, masternode=%s\n", outpoint.ToStringShort());

    // cs_main is needed for the direct Misbehaving call below and has to come before cs.
    LOCK2(cs_main, cs);
    // Only pings whose signature checked are remembered (and carry a watchdog time): a refused
    // or unchecked one leaves nothing behind, and a later copy is checked again.
    if (mapSeenPings.count(hash)) return;
    LogPrint("masternode", "MNPING -- Masternode ping, masternode=%s new\n", outpoint.ToStringShort());

    CMasternode* pmn = FindEntry(outpoint);
    // Only a new announcement revives it.
    if (pmn && pmn->nState == MASTERNODE_NEW_START_REQUIRED) return;
    int nDos = 0;
    // A false result splits three ways. With a score, the peer is punished and then asked for the
    // announcement. Without a score but with a listed entry, nothing more happens. Without an
    // entry, the announcement is asked for, since a ping cannot create one.
    if (ping.CheckAndUpdate(pmn, false, nDos, connman)) return;
    if (nDos > 0) {
        Misbehaving(pfrom->nId, nDos);
    } else if (pmn) {
        return;
    }
    // The masternode is unknown, or something significant failed.
    AskForMN(pfrom, outpoint, connman);
}

void CMasternodeMan::ProcessListRequest(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (!IsSynced()) return;
    CTxIn vin;
    vRecv >> vin;
    LogPrint("masternode", "NXEG -- Masternode list, masternode=%s\n", vin.prevout.ToStringShort());
    // An empty input asks for the whole list; any other names the one entry wanted. AskForMN and
    // NxegUpdate send these two forms.
    const bool fWholeList = vin == CTxIn();
    if (fWholeList && !AcceptListRequest(pfrom)) {
        // Punished without the list's lock: cs_main comes first.
        Punish(pfrom, LIST_REQUEST_REPEAT_SCORE);
        LogPrintf("NXEG -- peer already asked me for the list, peer=%d\n", pfrom->nId);
        return;
    }
    LOCK(cs);
    const int64_t nNow = GetTimeSeconds();

    int nInvCount = 0;
    for (const auto& [outpoint, mn] : mapEntries) {
        if (!fWholeList && vin != mn.vin) continue;
        // Skipped entries are not counted either, so a request naming one of them ends with no
        // inventory sent.
        if (IsPrivateOrLocal(mn.addr) || mn.nState == MASTERNODE_UPDATE_REQUIRED) continue;
        LogPrint("masternode", "NXEG -- Sending Masternode entry: masternode=%s  addr=%s\n", outpoint.ToStringShort(),
                 mn.addr.ToString(false));
        const CMasternodeBroadcast mnb(mn);
        const uint256 hashMnb = mnb.GetHash();
        const uint256 hashPing = mn.lastPing.GetHash();
        pfrom->PushInventory(CInv(MSG_MASTERNODE_ANNOUNCE, hashMnb));
        pfrom->PushInventory(CInv(MSG_MASTERNODE_PING, hashPing));
        // Counts entries, not inventory items: three entries give six items, an announcement and a
        // ping each, but a count of 3.
        nInvCount++;
        // The peer will ask for what was just offered, so both items must be in the seen maps,
        // where their wire form is copied from. Records already there are kept.
        mapSeenAnnouncements.emplace(hashMnb, std::make_pair(nNow, mnb));
        mapSeenPings.emplace(hashPing, mn.lastPing);
        if (!fWholeList) {
            LogPrintf("NXEG -- Sent 1 Masternode inv to peer %d\n", pfrom->nId);
            return;
        }
    }
    if (fWholeList) {
        // Tells the peer how many entries were offered, so it is sent after the loop, and also
        // when the count is 0.
        connman.SendMsg(pfrom, PROTOCOL_VERSION, 0, NetCommand::SSC, static_cast<int32_t>(MASTERNODE_SYNC_LIST),
                        static_cast<int32_t>(nInvCount));
        LogPrintf("NXEG -- Sent %d Masternode invs to peer %d\n", nInvCount, pfrom->nId);
        return;
    }
    LogPrint("masternode", "NXEG -- No invs sent to peer %d\n", pfrom->nId);
}

bool CMasternodeMan::AcceptListRequest(CNode* pfrom)
{
    if (!IsThrottledListPeer(pfrom->peerAddr)) return true;
    LOCK(cs);
    const int64_t nNow = GetTimeSeconds();
    const auto it = mListRequestsIn.find(pfrom->peerAddr);
    // The map holds the time from which the peer may ask again, not the time it asked. Accepted at
    // 1000, it is refused until 1000 plus the interval and accepted from that second on. A refused
    // request does not prolong the wait.
    if (it != mListRequestsIn.end() && it->second > nNow) return false;
    mListRequestsIn[pfrom->peerAddr] = nNow + LIST_ASK_INTERVAL;
    return true;
}

void CMasternodeMan::AskForMN(CNode* pnode, const COutPoint& outpoint, CConnman& connman)
{
    if (!pnode) return;
    LOCK(cs);
    const CNetAddress& addr = pnode->peerAddr;
    const int64_t nNow = GetTimeSeconds();
    const char* pszPeer = "";
    const char* pszWhen = " for the first time";
    const auto itOutpoint = mEntryRequestsOut.find(outpoint);
    if (itOutpoint != mEntryRequestsOut.end()) {
        const auto itPeer = itOutpoint->second.find(addr);
        if (itPeer != itOutpoint->second.end()) {
            // The stored time is the earliest next ask. Returning here, before the log and the
            // record, keeps a flood of pings for one unknown outpoint from causing repeated
            // requests to the same peer.
            if (nNow < itPeer->second) return;
            pszPeer = "same ";
            pszWhen = " again";
        } else {
            pszPeer = "new ";
            pszWhen = "";
        }
    }
    // Any peer can make the node ask: the line is written at most once a second.
    uint64_t nHeldBack = 0;
    if (askForMNLog.Allow(LogThrottle::Clock::now(), nHeldBack)) {
        if (nHeldBack > 0) {
            LogPrintf("CMasternodeMan::AskForMN -- %u more requests for missing masternode entries not logged\n",
                      nHeldBack);
        }
        LogPrintf("CMasternodeMan::AskForMN -- Asking %speer %s for missing masternode entry%s: %s\n", pszPeer,
                  pnode->peerAddr.ToString(false), pszWhen, outpoint.ToStringShort());
    }
    // insert_or_assign reports true only for a new record. Asking the same peer again just moves
    // its time, so the bounds must not be raised then.
    if (mEntryRequestsOut[outpoint].insert_or_assign(addr, nNow + LIST_ASK_INTERVAL).second) {
        NoteNewEntryRequest(outpoint, addr);
    }
    connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::NXEG, CTxIn(outpoint));
}

void CMasternodeMan::NoteNewEntryRequest(const COutPoint& outpoint, const CNetAddress& addr)
{
    // The budget follows the list size, because a peer can rightly be asked about as many entries
    // as there are; the margin leaves room while the list is still short.
    const size_t nPeerLimit = EntryCount() + ENTRY_REQUESTS_MARGIN;
    const size_t nTotalLimit = ENTRY_REQUESTS_PEER_BUDGETS * nPeerLimit;
    ++nEntryRequestsBound;
    // The peer's count is raised in the first operand, so it happens whichever limit decides. As
    // the bounds may exceed the true counts after expiry, a trim may find nothing to drop; it then
    // merely makes them exact.
    if (++mapEntryRequestsBound[addr] <= nPeerLimit && nEntryRequestsBound <= nTotalLimit) return;
    TrimEntryRequests(outpoint, addr, nPeerLimit, nTotalLimit);
}

void CMasternodeMan::TrimEntryRequests(const COutPoint& outpointKept, const CNetAddress& addrKept, size_t nPeerLimit,
                                       size_t nTotalLimit)
{
    struct Record {
        int64_t nUntil;
        COutPoint outpoint;
        CNetAddress addr;
    };
    // The records are copied out first: they have to be ordered by time across all outpoints, and
    // erasing while walking the maps would invalidate the walk.
    std::vector<Record> vecRecords;
    size_t nPeerCount = 0;
    for (const auto& [outpoint, mapAsked] : mEntryRequestsOut) {
        for (const auto& [addr, nUntil] : mapAsked) {
            if (addr == addrKept) ++nPeerCount;
            // The new record counts towards the peer but is no candidate for dropping, so the
            // request about to be sent is always remembered.
            if (outpoint == outpointKept && addr == addrKept) continue;
            vecRecords.push_back({nUntil, outpoint, addr});
        }
    }
    // Earliest asked first; the map order breaks ties.
    std::stable_sort(vecRecords.begin(), vecRecords.end(),
                     [](const Record& a, const Record& b) { return a.nUntil < b.nUntil; });
    // An outpoint whose last record goes is removed as well, so no empty inner maps pile up. The
    // lookup cannot fail, as each record came from the map and is dropped at most once.
    const auto drop = [&](const Record& record) {
        const auto it = mEntryRequestsOut.find(record.outpoint);
        it->second.erase(record.addr);
        if (it->second.empty()) mEntryRequestsOut.erase(it);
    };
    // The one added is the kept record, which is not in the vector.
    size_t nTotal = vecRecords.size() + 1;
    std::vector<Record> vecKept;
    vecKept.reserve(vecRecords.size());
    // Going down to three quarters spaces out the costly trims. With a limit of 1000, the 1001st
    // record causes 251 drops to 750, and 250 more fit before the next trim. Dividing first rounds
    // down: a limit of 10 gives 6.
    const size_t nPeerTarget = nPeerLimit / 4 * 3;
    const bool fPeerOver = nPeerCount > nPeerLimit;
    for (const Record& record : vecRecords) {
        if (fPeerOver && nPeerCount > nPeerTarget && record.addr == addrKept) {
            drop(record);
            --nPeerCount;
            --nTotal;
        } else {
            vecKept.push_back(record);
        }
    }
    if (nTotal > nTotalLimit) {
        const size_t nTotalTarget = nTotalLimit / 4 * 3;
        // vecKept preserves the sorted order, so here too the oldest go first, this time whichever
        // peer they belong to.
        for (const Record& record : vecKept) {
            if (nTotal <= nTotalTarget) break;
            drop(record);
            --nTotal;
        }
    }
    CountEntryRequests();
}

// Recounts from the map itself, which also sets the bounds after loading, since they are not part
// of the persisted payload.
void CMasternodeMan::CountEntryRequests()
{
    nEntryRequestsBound = 0;
    mapEntryRequestsBound.clear();
    for (const auto& [outpoint, mapAsked] : mEntryRequestsOut) {
        for (const auto& [addr, nUntil] : mapAsked) {
            ++nEntryRequestsBound;
            ++mapEntryRequestsBound[addr];
        }
    }
}

// The node must not be null here, unlike in AskForMN.
void CMasternodeMan::NxegUpdate(CNode* pnode, CConnman& connman)
{
    LOCK(cs);
    const CNetAddress& addr = pnode->peerAddr;
    const int64_t nNow = GetTimeSeconds();
    if (IsThrottledListPeer(addr)) {
        const auto it = mListRequestsOut.find(addr);
        if (it != mListRequestsOut.end() && it->second > nNow) {
            LogPrintf("CMasternodeMan::NxegUpdate -- we already asked %s for the list; skipping...\n",
                      pnode->peerAddr.ToString(false));
            return;
        }
    }
    connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::NXEG, CTxIn());
    // Noted for every peer, though only the throttled ones are checked against it above. The time
    // is set after the early return, so a skipped call does not extend the wait.
    mListRequestsOut[addr] = nNow + LIST_ASK_INTERVAL;
    LogPrint("masternode", "CMasternodeMan::NxegUpdate -- asked %s for the list\n", pnode->peerAddr.ToString(false));
}
