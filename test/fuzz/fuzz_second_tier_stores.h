// What the second tier's stores hold of one peer message, asked through their own accessors, for
// the fuzz targets that check what a refused message left behind. A message is given as its
// command and its payload (the wire form), and two questions are asked of the store it would
// enter: whether the store holds the message itself (the same wire form, signature included), and
// whether it knows the message's hash (a record that would turn a later message of that hash away).
// The stores asked, by command: "mnb" the list's entry and its seen announcements; "mnp" the
// entry's last ping and the seen pings; "mnw" the payment votes; "txlvote" SwiftLock's votes;
// "govobj" governance's objects (postponed and held back ones too); "govobjvote" the votes of
// governance's objects, and for a vote no peer may send (CGovernanceVote::IsWellFormed) the votes
// held back as well; "nxq" the mixing server's and client's queues; "nxa" the mixing session's
// collaterals. Each question takes the locks of the store it asks, one at a time.
#ifndef ZORVANE_TEST_FUZZ_FUZZ_SECOND_TIER_STORES_H
#define ZORVANE_TEST_FUZZ_FUZZ_SECOND_TIER_STORES_H

#include "cloakpay/cloakpay_client.h"
#include "cloakpay/cloakpay_server.h"
#include "cloakpay/nocmix_queue.h"
#include "governance/governance_manager.h"
#include "governance/governance_object.h"
#include "governance/governance_vote.h"
#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_payment_vote.h"
#include "masternode/masternode_payments.h"
#include "masternode/masternode_ping.h"
#include "masternode/swiftlock.h"
#include "masternode/swiftlock_vote.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Wire = std::vector<unsigned char>;

template <typename T>
Wire WireOf(const T& message)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << message;
    return Wire(ss.begin(), ss.end());
}

inline Wire WireOf(const CDataStream& payload) { return Wire(payload.begin(), payload.end()); }

// The message of the wire form. nType SER_DISK takes byte fields whole that a peer's copy may not
// carry (governance votes' long signatures and scripts), so that such a message can be asked about.
template <typename T>
T ReadWire(const Wire& wire, int nType = SER_NETWORK)
{
    CDataStream ss(wire, nType, PROTOCOL_VERSION);
    T message;
    ss >> message;
    return message;
}

namespace stores {

inline bool HoldsAnnouncement(const Wire& wire)
{
    const auto mnb = ReadWire<CMasternodeBroadcast>(wire);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    if (masternodeRegistry.CopySeenAnnouncement(mnb.GetHash(), ss)) {
        CMasternodeBroadcast seen;
        ss >> seen;
        if (seen.CarriesSameFields(mnb)) return true;
    }
    CMasternode mn;
    return masternodeRegistry.CopyMasternode(mnb.vin.prevout, mn) && CMasternodeBroadcast(mn).CarriesSameFields(mnb);
}

inline bool HoldsPing(const Wire& wire)
{
    const auto ping = ReadWire<CMasternodePing>(wire);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    if (masternodeRegistry.CopySeenPing(ping.GetHash(), ss) && WireOf(ss) == wire) return true;
    CMasternode mn;
    return masternodeRegistry.CopyMasternode(ping.vin.prevout, mn) && WireOf(mn.lastPing) == wire;
}

inline bool HoldsPaymentVote(const Wire& wire)
{
    const auto vote = ReadWire<CMasternodePaymentVote>(wire);
    LOCK(masternodePayments.cs_mapMasternodePaymentVotes);
    const auto it = masternodePayments.mapMasternodePaymentVotes.find(vote.GetHash());
    return it != masternodePayments.mapMasternodePaymentVotes.end() && WireOf(it->second) == wire;
}

inline bool HoldsLockVote(const Wire& wire)
{
    const auto vote = ReadWire<CTxLockVote>(wire);
    CTxLockVote stored;
    return swiftLockManager.CopyLockVote(vote.GetHash(), stored) && WireOf(stored) == wire;
}

inline bool HoldsObject(const Wire& wire)
{
    const auto object = ReadWire<CGovernanceObject>(wire);
    const uint256 hash = object.ComputeHash();
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    if (governance.SerializeObjectByHash(hash, ss) && WireOf(ss) == wire) return true;
    LOCK(governance.cs);
    const auto it = governance.mapMasternodeOrphanObjects.find(hash);
    return it != governance.mapMasternodeOrphanObjects.end() && WireOf(it->second.object) == wire;
}

template <typename Cache>
bool CacheHoldsVote(const Cache& cache, const Wire& wire)
{
    return std::any_of(cache.Items().begin(), cache.Items().end(),
                       [&](const auto& item) { return WireOf(item.second.first) == wire; });
}

inline bool HoldsObjectVote(const Wire& wire)
{
    const auto vote = ReadWire<CGovernanceVote>(wire, SER_DISK);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    if (governance.SerializeVoteByHash(vote.GetHash(), ss) && WireOf(ss) == wire) return true;
    // A vote no peer may send is not even held back.
    if (vote.IsWellFormed()) return false;
    LOCK(governance.cs);
    if (CacheHoldsVote(governance.cmmapOrphanVotes, wire)) return true;
    return std::any_of(governance.mapObjects.begin(), governance.mapObjects.end(), [&](const auto& entry) {
        LOCK(entry.second.cs);
        return CacheHoldsVote(entry.second.GetOrphanVotes(), wire);
    });
}

// Compares the signature as well: the queues' own comparison leaves it out.
inline bool QueuesHold(const CCloakPayBase& pool, const CNocmixQueue& queue, bool fSignatureToo)
{
    LOCK(pool.cs_nocmix);
    return std::any_of(pool.vecQueues.begin(), pool.vecQueues.end(), [&](const CNocmixQueue& known) {
        return known == queue && (!fSignatureToo || known.vchSig == queue.vchSig);
    });
}

inline bool HoldsQueue(const Wire& wire, bool fSignatureToo)
{
    const auto queue = ReadWire<CNocmixQueue>(wire);
    return QueuesHold(mixingServer, queue, fSignatureToo) || QueuesHold(mixingClient, queue, fSignatureToo);
}

inline bool HoldsCollateral(const Wire& wire)
{
    CDataStream ss(wire, SER_NETWORK, PROTOCOL_VERSION);
    int32_t nDenom = 0;
    CTransaction txCollateral;
    ss >> nDenom >> txCollateral;
    LOCK(mixingServer.cs_nocmix);
    const std::vector<CTransaction>& vec = mixingServer.vecSessionCollaterals;
    return std::find(vec.begin(), vec.end(), txCollateral) != vec.end();
}

} // namespace stores

// Whether the store the command's message enters holds this very message. False for a command
// without a store here.
inline bool StoreHolds(const std::string& command, const Wire& wire)
{
    if (command == "mnb") return stores::HoldsAnnouncement(wire);
    if (command == "mnp") return stores::HoldsPing(wire);
    if (command == "mnw") return stores::HoldsPaymentVote(wire);
    if (command == "txlvote") return stores::HoldsLockVote(wire);
    if (command == "govobj") return stores::HoldsObject(wire);
    if (command == "govobjvote") return stores::HoldsObjectVote(wire);
    if (command == "nxq") return stores::HoldsQueue(wire, true);
    if (command == "nxa") return stores::HoldsCollateral(wire);
    return false;
}

// Whether the store knows the message's hash, by any message of it: seen announcements and pings,
// payment and lock votes, governance objects (held back too) and accepted votes, a vote refused
// for what its hash covers (CGovernanceVote::HasInvalidContent) aside, and queues equal but for
// the signature. False for a command without such a record ("nxa" included).
inline bool StoreKnowsHash(const std::string& command, const Wire& wire)
{
    if (command == "mnb") return masternodeRegistry.KnowsSeenAnnouncement(ReadWire<CMasternodeBroadcast>(wire).GetHash());
    if (command == "mnp") return masternodeRegistry.KnowsSeenPing(ReadWire<CMasternodePing>(wire).GetHash());
    if (command == "mnw") return masternodePayments.HasVerifiedOrSeenVote(ReadWire<CMasternodePaymentVote>(wire).GetHash());
    if (command == "txlvote") {
        CTxLockVote stored;
        return swiftLockManager.CopyLockVote(ReadWire<CTxLockVote>(wire).GetHash(), stored);
    }
    if (command == "govobj") {
        const uint256 hash = ReadWire<CGovernanceObject>(wire).ComputeHash();
        if (governance.KnowsObjectHash(hash)) return true;
        LOCK(governance.cs);
        return governance.mapMasternodeOrphanObjects.count(hash) != 0;
    }
    if (command == "govobjvote") {
        const auto vote = ReadWire<CGovernanceVote>(wire, SER_DISK);
        const uint256 hash = vote.GetHash();
        return governance.KnowsVoteHash(hash) || (!vote.HasInvalidContent() && governance.IsInvalidVote(hash));
    }
    if (command == "nxq") return stores::HoldsQueue(wire, false);
    return false;
}

} // namespace fuzz

#endif // ZORVANE_TEST_FUZZ_FUZZ_SECOND_TIER_STORES_H
