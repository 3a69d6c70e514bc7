// The node's masternode list: one entry per collateral outpoint, built from announcements ("mnb")
// and kept alive by pings ("mnp"), with the bookkeeping that keeps the list traffic cheap and
// safe (seen announcements and pings, list and entry requests in and out, the recovery records,
// the fetch queue for the "mnbcon" thread, the mixing-queue counter, the watchdog time). It
// handles "mnb", "mnp" and the list request "nxeg". One instance: masternodeRegistry.
//
// One recursive lock cs guards every member, also those other parts read directly (the seen
// maps, nNxqCount); every operation takes it itself. Lock order: cs_main, then cs, then an
// entry's cs. EntryCount and nCachedBlockHeight are atomics, read without cs.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_MAN_H
#define ZORVANE_MASTERNODE_MASTERNODE_MAN_H

#include "masternode/masternode_broadcast.h"
#include "net/endpoint.h"
#include "net/netaddress.h"
#include "primitives/transaction.h"
#include "primitives/script.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "util/sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlockIndex;
class CConnman;
class CNode;

class CMasternodeMan
{
public:
    mutable CCriticalSection cs;

    // The text the persisted payload begins with.
    static const std::string SERIALIZATION_VERSION_STRING;

    std::atomic<int> nCachedBlockHeight{0};
    std::map<COutPoint, CMasternode> mapEntries;
    std::map<CNetAddress, int64_t> mListRequestsIn;
    std::map<CNetAddress, int64_t> mListRequestsOut;
    std::map<COutPoint, std::map<CNetAddress, int64_t>> mEntryRequestsOut;
    std::map<uint256, std::pair<int64_t, std::set<CNetAddress>>> mMnbRecoveryAsked;
    std::map<uint256, std::vector<CMasternodeBroadcast>> mMnbRecoveryGoodReplies;
    std::list<std::pair<CNetEndpoint, uint256>> listMnbFetchQueue;
    bool fEntriesAdded = false;
    bool fEntriesRemoved = false;
    std::vector<uint256> vecGovernanceRecheck;
    int64_t nLastWatchdogVoteTime = 0;
    // Per announcement hash: the local time it was first seen or last refreshed, and the
    // announcement.
    std::map<uint256, std::pair<int64_t, CMasternodeBroadcast>> mapSeenAnnouncements;
    std::map<uint256, CMasternodePing> mapSeenPings;
    int64_t nNxqCount = 0;

    CMasternodeMan() = default;
    CMasternodeMan(const CMasternodeMan&) = delete;
    CMasternodeMan& operator=(const CMasternodeMan&) = delete;

    // ---- Life cycle and the persisted payload.

    // Empties the list, the request maps and the seen maps; the counters go to 0.
    void ClearAll();
    // A payload of another version text leaves the manager cleared.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int);
    std::string ToString() const;
    // The new tip outside the initial block download.
    void UpdatedBlockTip(const CBlockIndex* pindex);

    // ---- Queries (copies or plain values).

    // Without a lock.
    size_t EntryCount() const { return nEntryCount.load(); }
    bool Contains(const COutPoint& outpoint) const;
    // Valid only while the caller holds cs.
    CMasternode* FindEntry(const COutPoint& outpoint);
    bool FindInfo(const COutPoint& outpoint, CMasternodeInfo& infoRet) const;
    bool CopyMasternode(const COutPoint& outpoint, CMasternode& mnRet) const;
    bool FindInfoByMasternodeKey(const CPubKey& pubKeyMasternode, CMasternodeInfo& infoRet) const;
    bool FindInfoByPayee(const CScript& payee, CMasternodeInfo& infoRet) const;
    // -1 stands for MinPaymentProtocol.
    int CountMasternodesAtLeast(int nProtocolVersion) const;
    int CountEnabledAtLeast(int nProtocolVersion) const;
    bool PingedWithin(const COutPoint& outpoint, int nSeconds, int64_t nTimeToCheckAt = -1) const;
    bool IsWatchdogActive() const;
    bool IsUnderRecovery(const uint256& hash) const;
    // Whether the seen maps hold the item, and its wire form appended to the stream.
    bool KnowsSeenAnnouncement(const uint256& hash) const;
    bool KnowsSeenPing(const uint256& hash) const;
    bool CopySeenAnnouncement(const uint256& hash, CDataStream& payload) const;
    bool CopySeenPing(const uint256& hash, CDataStream& payload) const;

    // ---- Updates.

    // False when the outpoint is listed already.
    bool Add(const CMasternode& mn);
    // A received announcement (from null for recovery reprocessing and the relay command).
    // Takes cs_main, then cs.
    bool CheckMnbAndUpdateMasternodeList(CNode* pfrom, CMasternodeBroadcast mnb, int& nDos, CConnman& connman);
    // An announcement built by this node. Takes cs_main, then cs.
    void UpdateMasternodeList(CMasternodeBroadcast mnb, CConnman& connman);
    // A ping the local masternode has just signed.
    void StoreLocalPing(const COutPoint& outpoint, const CMasternodePing& ping);
    void CheckByMasternodeKey(const CPubKey& pubKeyMasternode, bool fForce);
    bool MarkMixingQueue(const COutPoint& outpoint);
    bool BlockMixingTx(const COutPoint& outpoint);
    void ForcePoSeBan(const COutPoint& outpoint);
    void SetWatchdogVoteTime(const COutPoint& outpoint, int64_t nVoteTime);
    bool RecordGovernanceVote(const COutPoint& outpoint, const uint256& hashGovernanceObject);
    void ForgetGovernanceObject(const uint256& hashGovernanceObject);
    void QueueGovernanceRecheck(const uint256& hashGovernanceObject);
    std::vector<uint256> TakeGovernanceRechecks();
    // Reads and clears the change flags; governance is told nothing while it is not built.
    void NotifyGovernanceOfListChanges();

    // ---- Network.

    // Acts on "mnb", "mnp" and "nxeg"; ignores every other command and, in lite mode, all.
    // Message-handler thread; a cut payload throws the stream's error before anything changed.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);
    // Asks the peer (nothing when null) for one missing announcement, once per LIST_ASK_INTERVAL.
    void AskForMN(CNode* pnode, const COutPoint& outpoint, CConnman& connman);
    // Asks the peer for the whole list.
    void NxegUpdate(CNode* pnode, CConnman& connman);
    // Schedules a fetch of the announcement from the endpoint for the "mnbcon" thread.
    void ScheduleMnbRequest(const CNetEndpoint& endpoint, const uint256& hash);
    // The first endpoint of the sorted queue with all its hashes, taken off; an unset endpoint
    // and an empty set when nothing is scheduled.
    std::pair<CNetEndpoint, std::set<uint256>> TakeScheduledMnbRequest();

private:
    std::atomic<size_t> nEntryCount{0};

    void ProcessAnnouncement(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessPing(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessListRequest(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    // Records a whole-list request; false for a public peer on the main network that asked within
    // the interval.
    bool AcceptListRequest(CNode* pfrom);
    // Step 2 of acceptance: a seen announcement, perhaps a recovery reply. Requires cs.
    void NoteSeenAnnouncement(CNode* pfrom, const CMasternodeBroadcast& mnb, const uint256& hash);
    // The stored announcement of the entry's current one; an empty one when none is stored.
    // Inserts nothing. Requires cs.
    CMasternodeBroadcast StoredAnnouncementOf(const CMasternode& mn) const;
    void RecountEntries() { nEntryCount.store(mapEntries.size()); }
};

extern CMasternodeMan masternodeRegistry;

template <typename Stream, typename Operation>
void CMasternodeMan::SerializationOp(Stream& s, Operation ser_action, int, int)
{
    LOCK(cs);
    std::string strVersion = SERIALIZATION_VERSION_STRING;
    READWRITE(strVersion, mapEntries, mListRequestsIn, mListRequestsOut, mEntryRequestsOut, mMnbRecoveryAsked);
    READWRITE(mMnbRecoveryGoodReplies, nLastWatchdogVoteTime, nNxqCount, mapSeenAnnouncements, mapSeenPings);
    if (ser_action.ForRead()) {
        RecountEntries();
        if (strVersion != SERIALIZATION_VERSION_STRING) ClearAll();
    }
}

#endif // ZORVANE_MASTERNODE_MASTERNODE_MAN_H
