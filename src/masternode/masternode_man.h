// The node's masternode list: one entry per collateral outpoint, built from announcements ("mnb")
// and kept alive by pings ("mnp"), with the bookkeeping that keeps the list traffic cheap and
// safe (seen announcements, pings and verifications, list, entry and verification requests, the
// recovery records, the fetch queue for the "mnbcon" thread, the mixing-queue counter, the
// watchdog time). It handles "mnb", "mnp", the list request "nxeg" and the proof-of-service
// "mnv". One instance: masternodeRegistry.
//
// One recursive lock cs guards every member, also those other parts read directly (the seen
// maps, nNxqCount); every operation takes it itself. Lock order: cs_main, then cs, then an
// entry's cs. EntryCount and nCachedBlockHeight are atomics, read without cs.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_MAN_H
#define ZORVANE_MASTERNODE_MASTERNODE_MAN_H

#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_score_order.h"
#include "masternode/masternode_verify_message.h"
#include "net/endpoint.h"
#include "net/netaddress.h"
#include "primitives/transaction.h"
#include "primitives/script.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "util/log_throttle.h"
#include "util/sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlockIndex;
class CConnman;
class CNode;
class CPeerAddress;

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
    std::map<CNetAddress, CMasternodeVerifyMessage> mVerifyRequestsOut;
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
    std::map<uint256, CMasternodeVerifyMessage> mapSeenVerifications;
    int64_t nNxqCount = 0;
    // Told of list changes (entries added, entries removed) without cs held; governance installs
    // it. Set before the network threads run.
    std::function<void(bool fAdded, bool fRemoved)> notifyGovernance;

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
    // A snapshot of the whole list, taken under cs.
    std::map<COutPoint, CMasternode> CopyMasternodeMap() const;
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
    bool KnowsSeenVerification(const uint256& hash) const;
    bool CopySeenAnnouncement(const uint256& hash, CDataStream& payload) const;
    bool CopySeenPing(const uint256& hash, CDataStream& payload) const;
    bool CopySeenVerification(const uint256& hash, CDataStream& payload) const;
    // The endpoint of the seen announcement; false when none is stored under the hash. Takes cs.
    bool FindSeenAnnouncementEndpoint(const uint256& hash, CNetEndpoint& addrRet) const;

    // ---- Updates.

    // False when the outpoint is listed already.
    bool Add(const CMasternode& mn);
    // A received announcement (from null for recovery reprocessing and the relay command).
    // A copy of a seen announcement is accepted only when it carries the stored one's fields
    // (its first ping aside); one that differs is dropped with score 0. Takes cs_main, then cs.
    bool CheckMnbAndUpdateMasternodeList(CNode* pfrom, CMasternodeBroadcast mnb, int& nDos, CConnman& connman);
    // Whether an announcement of the local masternode's key was accepted since the last call;
    // clears the mark. Its taker runs the local masternode's step holding none of the list's
    // locks (the local masternode's lock comes first). Without a lock.
    bool TakeLocalAnnouncement();
    // An announcement built by this node. Takes cs_main, then cs.
    void UpdateMasternodeList(CMasternodeBroadcast mnb, CConnman& connman);
    // A ping the local masternode has just signed.
    void StoreLocalPing(const COutPoint& outpoint, const CMasternodePing& ping);
    void CheckByMasternodeKey(const CPubKey& pubKeyMasternode, bool fForce);
    bool MarkMixingQueue(const COutPoint& outpoint);
    bool BlockMixingTx(const COutPoint& outpoint);
    void ForcePoSeBan(const COutPoint& outpoint);
    void SetWatchdogVoteTime(const COutPoint& outpoint, int64_t nVoteTime);
    // A received ping whose signature checked: remembered as seen and, with the watchdog flag,
    // its time recorded as the masternode's watchdog vote time (and the node-wide one).
    void NoteCheckedPing(const CMasternodePing& ping);
    bool RecordGovernanceVote(const COutPoint& outpoint, const uint256& hashGovernanceObject);
    void ForgetGovernanceObject(const uint256& hashGovernanceObject);
    void QueueGovernanceRecheck(const uint256& hashGovernanceObject);
    std::vector<uint256> TakeGovernanceRechecks();
    // Tells notifyGovernance (when set) of the changes since the last call, without cs, then
    // clears the change flags.
    void NotifyGovernanceOfListChanges();

    // ---- Upkeep and ranking.

    // Re-checks every entry (not forced). Takes cs.
    void Check();
    // The periodic upkeep once the list is synced: re-checks entries, removes those whose
    // collateral is gone, starts and finishes recoveries of entries that need a new start, and
    // expires the request bookkeeping and the seen maps. Takes cs_main, then cs; tells governance
    // afterwards without either.
    void CheckAndRemove(CConnman& connman);
    // Every entry of at least the protocol with its score for the block, best first (greatest
    // score, ties to the greater outpoint). False, vecRet empty, while the list is not synced or
    // no entry qualifies. Requires cs; the pointers are valid only while it is held.
    bool ScoreMasternodes(const uint256& blockHash, std::vector<ScoredMasternode>& vecRet, int nMinProtocol) const;
    // The rank (from 1) of the outpoint for the active block at nBlockHeight (-1: the tip). False
    // and -1 while the list is not synced, for an unknown height and for an outpoint not ranked.
    // Takes cs_main briefly, then cs.
    bool GetMasternodeRank(const COutPoint& outpoint, int& nRankRet, int nBlockHeight = -1, int nMinProtocol = 0) const;
    // The outpoints of ScoreMasternodes for the block, rank 1 first (none while the list is not
    // synced), and the list's revision they were ranked at. Takes cs.
    void RankOutpoints(const uint256& blockHash, int nMinProtocol, std::vector<COutPoint>& vecRet,
                       uint64_t& nRevisionRet) const;
    // Changes with every entry added or removed and every announcement applied to an entry: a
    // ranking made at one revision holds until the next. Without a lock.
    uint64_t ListRevision() const { return nListRevision.load(); }
    // All ranks for the block, rank 1 first. False (vecRet empty) as GetMasternodeRank.
    bool GetMasternodeRanks(std::vector<std::pair<int, CMasternode>>& vecRet, int nBlockHeight = -1,
                            int nMinProtocol = 0) const;
    // The entry at the rank for the block; false when there is none.
    bool GetMasternodeByRank(int nRank, CMasternodeInfo& infoRet, int nBlockHeight = -1, int nMinProtocol = 0) const;
    // A random enabled entry of at least the protocol (-1: MinPaymentProtocol) whose outpoint is
    // not excluded; an info with fValid false when none is left. Takes cs.
    CMasternodeInfo FindRandomNotInVec(const std::vector<COutPoint>& vecToExclude, int nProtocolVersion = -1) const;
    // The payment queue: among the enabled entries of the minimum payment protocol that are not
    // scheduled, collateral at least as deep as their count and (with fFilterSigTime) announced
    // long enough ago, the best-scored for the block at nBlockHeight - 101 of the tenth paid
    // longest ago. False (infoRet fValid false) before the winners list is synced, without that
    // block and when none qualifies. Takes cs_main, then cs, then the payment store's locks.
    bool GetNextMasternodeInQueueForPayment(int nBlockHeight, bool fFilterSigTime, int& nCountRet,
                                            CMasternodeInfo& infoRet) const;
    // The same for the height after the list's cached one.
    bool GetNextMasternodeInQueueForPayment(bool fFilterSigTime, int& nCountRet, CMasternodeInfo& infoRet) const;
    // Every entry's last payment from the tip down: the storage limit deep on the first run and on
    // a node that is no masternode, else LAST_PAID_SCAN_DEPTH blocks. Takes cs.
    void RefreshLastPaid(const CBlockIndex* pindex);
    // Marks every masternode connection but the current mixing peer's for disconnection; nothing
    // where ClosesMasternodeConnections is false. Takes cs_vNodes.
    void CloseMasternodeConnections(CConnman& connman) const;
    // Whether masternode connections are closed on the selected network: everywhere but regtest,
    // where they stay open for the node's life.
    static bool ClosesMasternodeConnections();

    // ---- Network.

    // ---- Proof of service.

    // The masternode step: requests to the masternodes 10, 20, ... ranks below this one while it
    // ranks in the top 10. Picks the targets under cs_main and cs, connects without them.
    void DoFullVerificationStep(CConnman& connman);
    // The targets of the step, best rank first; none (nullopt) when the step ends before its walk:
    // no local masternode, the layer not synced, not in the top ranks, or nobody ten ranks below.
    // Takes cs_main briefly, then cs_main and cs.
    std::optional<std::vector<CNetEndpoint>> PickVerificationTargets() const;
    // Connects to the address and sends a request; false when the address was asked within the
    // fulfilled-request expiry or the connect failed. Takes cs for the bookkeeping only.
    bool SendVerifyRequest(const CPeerAddress& addr, CConnman& connman);
    // Raises the score of enabled entries that share an endpoint with a verified one. Takes cs.
    void CheckSameAddr();

    // Acts on "mnb", "mnp", "nxeg" and "mnv"; ignores every other command and, in lite mode, all.
    // Message-handler thread; a cut payload throws the stream's error before anything changed.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);
    // Asks the peer (nothing when null) for one missing announcement, once per LIST_ASK_INTERVAL.
    // The records of what was asked are bounded per peer (the listed count plus
    // ENTRY_REQUESTS_MARGIN) and in all (ENTRY_REQUESTS_PEER_BUDGETS such budgets), the oldest
    // forgotten first; its log line is written at most once a second.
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
    std::atomic<uint64_t> nListRevision{0};
    bool fFirstLastPaidRun = true; // cs
    std::atomic<bool> fLocalAnnouncementPending{false};
    // Upper bounds of the records in mEntryRequestsOut, in all and per peer address: raised for
    // every new record, made exact by each trim (expiry lowers the true counts only). cs.
    size_t nEntryRequestsBound = 0;
    std::map<CNetAddress, size_t> mapEntryRequestsBound;
    // AskForMN's lines, which any peer can make the node write. cs.
    LogThrottle askForMNLog{std::chrono::seconds(1)};

    // Counts a new record of the peer in mEntryRequestsOut and trims the map when the peer or the
    // whole map is over its budget. Requires cs.
    void NoteNewEntryRequest(const COutPoint& outpoint, const CNetAddress& addr);
    // Drops the oldest records (earliest ask first, never the one just made) of the peer down to
    // three quarters of nPeerLimit when it is over it, then of everyone down to three quarters of
    // nTotalLimit when the map is over that, and makes the bounds exact. Requires cs.
    void TrimEntryRequests(const COutPoint& outpointKept, const CNetAddress& addrKept, size_t nPeerLimit,
                           size_t nTotalLimit);
    // Makes the bounds exact. Requires cs.
    void CountEntryRequests();

    // Marks an accepted announcement of the local masternode's key at this protocol.
    void NoteLocalAnnouncement(const CMasternodeBroadcast& mnb);
    void ProcessAnnouncement(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessPing(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessListRequest(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessVerification(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    // The three kinds of "mnv"; each returns the sender's ban score. Require cs_main and cs.
    int SendVerifyReply(CNode* pnode, CMasternodeVerifyMessage& mnv, CConnman& connman);
    int ProcessVerifyReply(CNode* pnode, CMasternodeVerifyMessage& mnv, CConnman& connman);
    int ProcessVerifyBroadcast(CNode* pnode, const CMasternodeVerifyMessage& mnv, CConnman& connman);
    // Records a whole-list request; false for a public peer on the main network that asked within
    // the interval.
    bool AcceptListRequest(CNode* pfrom);
    // Step 2 of acceptance: a seen announcement, perhaps a recovery reply. Requires cs.
    void NoteSeenAnnouncement(CNode* pfrom, const CMasternodeBroadcast& mnb, const uint256& hash);
    // The stored announcement of the entry's current one; an empty one when none is stored.
    // Inserts nothing. Requires cs.
    CMasternodeBroadcast StoredAnnouncementOf(const CMasternode& mn) const;
    void RecountEntries()
    {
        nEntryCount.store(mapEntries.size());
        ++nListRevision;
    }
    // Steps of the upkeep. Require cs (the first two also cs_main, taken before it).
    void RemoveSpentAndStartRecoveries();
    void FinishRecoveries(CConnman& connman);
    void ExpireBookkeeping();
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
        CountEntryRequests();
    }
}

#endif // ZORVANE_MASTERNODE_MASTERNODE_MAN_H
