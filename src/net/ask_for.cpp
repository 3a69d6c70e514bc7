#include "net/ask_for.h"

#include "net/connman.h"
#include "net/node.h"
#include "util/log.h"
#include "util/time.h"

#include <algorithm>
#include <iterator>
#include <map>

AskedForTimes mapAskedForTimes(ASKED_FOR_MAX_ITEMS);
SharedCount g_pendingAskFor;
SharedCount g_scheduledAskFor;

int64_t AskForRetryMicros(int nInvType)
{
    if (nInvType == MSG_TXLOCK_REQUEST || nInvType == MSG_TXLOCK_VOTE) return ASK_FOR_LOCK_RETRY_MICROS;
    return ASK_FOR_RETRY_MICROS;
}

AskedItem& AskedForTimes::NewItem(const uint256& hash)
{
    // Makes room by dropping the item recorded longest ago. The hash must not be in mapItems yet,
    // or its old mapBySequence entry would stay behind.
    if (mapItems.size() >= nMaxItems) {
        const auto oldest = mapBySequence.begin();
        mapItems.erase(oldest->second);
        mapBySequence.erase(oldest);
    }
    AskedItem& item = mapItems[hash];
    item.nSequence = nNextSequence++;
    mapBySequence.emplace(item.nSequence, hash);
    return item;
}

int64_t AskedForTimes::Schedule(const CInv& inv, NodeId nodeId, bool fOutbound, int64_t nNowMicros,
                                int64_t& nPreviousMicros)
{
    nLastTurnMicros = std::max(nNowMicros - 1000000, nLastTurnMicros + 1);
    const int64_t nRetry = AskForRetryMicros(inv.type);
    const auto it = mapItems.find(inv.hash);
    if (it == mapItems.end()) {
        nPreviousMicros = 0;
        AskedItem& item = NewItem(inv.hash);
        item.nNextInboundMicros = item.nNextOutboundMicros = std::max(nLastTurnMicros, nNowMicros) + nRetry;
        item.vAsks.push_back({nodeId, nLastTurnMicros});
        return nLastTurnMicros;
    }

    AskedItem& item = it->second;
    nPreviousMicros = fOutbound ? item.nNextOutboundMicros : item.nNextInboundMicros;
    const int64_t nTurn = std::max(nPreviousMicros, nLastTurnMicros);
    const int64_t nTurnEnd = std::max(nTurn, nNowMicros) + nRetry;
    if (fOutbound) item.nNextOutboundMicros = nTurnEnd;
    item.nNextInboundMicros = std::max(item.nNextInboundMicros, nTurnEnd);

    // Turns due before the latest due one are over: only the one holding the item and the waiting
    // ones are kept.
    std::vector<ScheduledAsk>& vAsks = item.vAsks;
    const auto itWaiting = std::find_if(vAsks.begin(), vAsks.end(),
                                        [nNowMicros](const ScheduledAsk& ask) { return ask.nTimeMicros > nNowMicros; });
    if (itWaiting - vAsks.begin() > 1) vAsks.erase(vAsks.begin(), itWaiting - 1);
    const auto itAfter = std::upper_bound(vAsks.begin(), vAsks.end(), nTurn,
                                          [](int64_t nTime, const ScheduledAsk& ask) { return nTime < ask.nTimeMicros; });
    vAsks.insert(itAfter, {nodeId, nTurn});
    if (vAsks.size() > ASKED_FOR_MAX_TURNS) vAsks.pop_back();
    return nTurn;
}

void AskedForTimes::Release(const uint256& hash, NodeId nodeId, int64_t nNowMicros,
                            const std::function<bool(const ScheduledAsk&)>& fWake)
{
    const auto it = mapItems.find(hash);
    if (it == mapItems.end()) return;
    std::vector<ScheduledAsk>& vAsks = it->second.vAsks;
    size_t nFirstWaiting = 0;
    while (nFirstWaiting < vAsks.size() && vAsks[nFirstWaiting].nTimeMicros <= nNowMicros) ++nFirstWaiting;
    const auto itPeer = std::find_if(vAsks.begin(), vAsks.end(),
                                     [nodeId](const ScheduledAsk& ask) { return ask.nodeId == nodeId; });
    if (itPeer == vAsks.end()) return;
    const size_t nPeer = itPeer - vAsks.begin();
    vAsks.erase(itPeer);
    // Only the latest turn due holds the item: an earlier one is over already, a later one waits.
    if (nPeer + 1 != nFirstWaiting) return;
    // The erase shifted the waiting turns down by one. With turns at 10, 40 and 70 and now 20,
    // releasing the first moves the second to 20, if fWake accepts it, and leaves 70 alone.
    --nFirstWaiting;
    while (nFirstWaiting < vAsks.size()) {
        ScheduledAsk& next = vAsks[nFirstWaiting];
        // fWake needs the old time to find the request, so the time changes only after it
        // succeeds. It must not alter vAsks, which next refers into.
        if (fWake(next)) {
            // No earlier than the turns already due, so the order holds.
            next.nTimeMicros = nNowMicros;
            return;
        }
        vAsks.erase(vAsks.begin() + nFirstWaiting);
    }
    // No waiting peer took over, so the item is forgotten and its next announcement is scheduled
    // as a first one.
    erase(hash);
}

void AskedForTimes::erase(const uint256& hash)
{
    const auto it = mapItems.find(hash);
    if (it == mapItems.end()) return;
    mapBySequence.erase(it->second.nSequence);
    mapItems.erase(it);
}

const AskedItem* AskedForTimes::Find(const uint256& hash) const
{
    const auto it = mapItems.find(hash);
    return it == mapItems.end() ? nullptr : &it->second;
}

void AskedForTimes::clear()
{
    mapItems.clear();
    mapBySequence.clear();
    nLastTurnMicros = 0;
}

size_t AskForShare(const SharedCount& count, size_t nOwn, size_t nMaxInAll)
{
    const size_t nHolders = count.nHolders + (nOwn == 0 ? 1 : 0);
    return nMaxInAll / std::max<size_t>(nHolders, 1) + 1;
}

namespace {

// No further entry: the bound is reached and the holder has its share.
bool HoldsShare(const SharedCount& count, size_t nOwn, size_t nMaxInAll)
{
    return count.nEntries >= nMaxInAll && nOwn >= AskForShare(count, nOwn, nMaxInAll);
}

// Entries to give back: the bound is passed and the holder has more than its share.
bool HoldsMoreThanShare(const SharedCount& count, size_t nOwn, size_t nMaxInAll)
{
    return count.nEntries > nMaxInAll && nOwn > AskForShare(count, nOwn, nMaxInAll);
}

} // namespace

bool CNode::IsAskForFull() const
{
    return mapAskFor.size() > MAPASKFOR_MAX_SZ || setAskFor.size() > SETASKFOR_MAX_SZ ||
           HoldsShare(g_scheduledAskFor, mapAskFor.size(), MAPASKFOR_MAX_SZ_IN_ALL) ||
           HoldsShare(g_pendingAskFor, setAskFor.size(), SETASKFOR_MAX_SZ_IN_ALL);
}

void CNode::AskFor(const CInv& inv) { AskFor(inv, GetTimeMicroseconds()); }

void CNode::AskFor(const CInv& inv, int64_t nNowMicros)
{
    // Tested before setAskFor is touched, so a dropped announcement leaves no mark and the item
    // can be asked for when announced again.
    if (IsAskForFull()) {
        NoteDroppedAnnouncements(*this, 1);
        return;
    }
    // At most one pending request per item and peer.
    if (!setAskFor.insert(inv.hash).second) return;

    int64_t nPreviousMicros = 0;
    const int64_t nRequestTime = mapAskedForTimes.Schedule(inv, nId, !fInbound, nNowMicros, nPreviousMicros);
    if (LogCategoryEnabled("net")) {
        LogPrint("net", "askfor %s  %d (%s) peer=%d\n", inv.ToString(), nPreviousMicros,
                 FormatDateTime("%H:%M:%S", nPreviousMicros / 1000000), nId);
    }
    mapAskFor.insert(std::make_pair(nRequestTime, inv));
}

namespace {

// The node's request of the item scheduled at nTimeMicros, or the end of its map.
std::multimap<int64_t, CInv>::iterator FindScheduledRequest(CNode& node, const uint256& hash, int64_t nTimeMicros)
{
    const auto range = node.mapAskFor.equal_range(nTimeMicros);
    // Several requests may share one time, so the hash decides.
    const auto it =
        std::find_if(range.first, range.second, [&hash](const auto& entry) { return entry.second.hash == hash; });
    return it == range.second ? node.mapAskFor.end() : it;
}

// Moves the node's request of the item from nTimeMicros to nNowMicros; false when the node holds
// no such request (answered, dropped, or asked already).
bool MoveRequestForward(CNode& node, const uint256& hash, int64_t nTimeMicros, int64_t nNowMicros)
{
    if (node.fDisconnectRequested || node.setAskFor.count(hash) == 0) return false;
    const auto it = FindScheduledRequest(node, hash, nTimeMicros);
    if (it == node.mapAskFor.end()) return false;
    const CInv inv = it->second;
    node.mapAskFor.erase(it);
    node.mapAskFor.insert(std::make_pair(nNowMicros, inv));
    return true;
}

} // namespace

void ReleaseAskFor(CNode* pfrom, const uint256& hash, CConnman& connman, int64_t nNowMicros)
{
    if (pfrom->setAskFor.erase(hash) == 0) return;
    // A request still waiting for its turn goes too, so that a new announcement starts afresh.
    if (const AskedItem* item = mapAskedForTimes.Find(hash)) {
        const auto itAsk = std::find_if(item->vAsks.begin(), item->vAsks.end(),
                                        [pfrom](const ScheduledAsk& ask) { return ask.nodeId == pfrom->nId; });
        if (itAsk != item->vAsks.end()) {
            // Has to happen before Release, which removes the ask whose time is the key to this
            // request.
            const auto it = FindScheduledRequest(*pfrom, hash, itAsk->nTimeMicros);
            if (it != pfrom->mapAskFor.end()) pfrom->mapAskFor.erase(it);
        }
    }
    mapAskedForTimes.Release(hash, pfrom->nId, nNowMicros, [&](const ScheduledAsk& next) {
        return connman.ForNodeById(next.nodeId, CConnman::CAllNodes(), [&](CNode* pnode) {
            return MoveRequestForward(*pnode, hash, next.nTimeMicros, nNowMicros);
        });
    });
}

size_t TrimAskForToShare(CNode* pfrom, CConnman& connman, int64_t nNowMicros)
{
    size_t nGivenBack = 0;
    while (nGivenBack < ASKFOR_TRIM_PER_TURN &&
           (HoldsMoreThanShare(g_scheduledAskFor, pfrom->mapAskFor.size(), MAPASKFOR_MAX_SZ_IN_ALL) ||
            HoldsMoreThanShare(g_pendingAskFor, pfrom->setAskFor.size(), SETASKFOR_MAX_SZ_IN_ALL))) {
        if (!pfrom->mapAskFor.empty()) {
            // Its schedule may be gone, so the entry is erased here and not looked up by its turn.
            const auto itLatest = std::prev(pfrom->mapAskFor.end());
            const uint256 hash = itLatest->second.hash;
            pfrom->mapAskFor.erase(itLatest);
            ReleaseAskFor(pfrom, hash, connman, nNowMicros);
        } else {
            ReleaseAskFor(pfrom, *pfrom->setAskFor.begin(), connman, nNowMicros);
        }
        ++nGivenBack;
    }
    if (nGivenBack != 0) {
        LogPrint("net", "askfor: %u requests given back, beyond the peer's share of the node's requests, peer=%d\n",
                 nGivenBack, pfrom->nId);
    }
    return nGivenBack;
}

void NoteDroppedAnnouncements(CNode& node, size_t nDropped)
{
    const int64_t nNow = GetTimeSeconds();
    // Limits the warning to one per interval and node; nSkippedWarnings counts the calls that
    // stayed silent since the last one, not the announcements.
    if (nNow - node.nLastWarningTime > ASK_FOR_WARNING_INTERVAL) {
        LogPrintf("CNode::AskFor -- WARNING: inventory message dropped: mapAskFor.size = %d, "
                  "setAskFor.size = %d, MAPASKFOR_MAX_SZ = %d, SETASKFOR_MAX_SZ = %d, nSkipped = %d, peer=%d\n",
                  node.mapAskFor.size(), node.setAskFor.size(), MAPASKFOR_MAX_SZ, SETASKFOR_MAX_SZ,
                  node.nSkippedWarnings, node.nId);
        node.nLastWarningTime = nNow;
        node.nSkippedWarnings = 0;
    } else {
        ++node.nSkippedWarnings;
    }
    LogPrint("net", "inv: %u announcements dropped, the request map is full, peer=%d\n", nDropped, node.nId);
}
