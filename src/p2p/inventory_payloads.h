// What the masternode layer and governance serve when a peer asks for one of their items with
// "getdata": each copy appends the item's wire form to a payload stream (network serialization at
// PROTOCOL_VERSION) under the owning store's lock, so that its maintenance and RPC threads cannot
// change the store meanwhile.
//
// The defaults are the answers of a node whose layers hold nothing: no spork, payment vote, payee
// record, announcement, ping, verification, governance object or vote, so every such request is
// answered with "notfound". The layers install their own implementation at start-up, before the
// network threads run.
#ifndef ZORVANE_P2P_INVENTORY_PAYLOADS_H
#define ZORVANE_P2P_INVENTORY_PAYLOADS_H

#include "serialize/streams.h"
#include "serialize/uint256.h"

#include <memory>
#include <vector>

class CInventoryPayloads
{
public:
    virtual ~CInventoryPayloads() = default;

    // A spork message this node signed ("spork").
    virtual bool CopySporkMessage(const uint256& hash, CDataStream& payload) const;
    // A stored payment vote whose signature was verified ("mnw"); a vote not verified is not
    // served.
    virtual bool CopySignedPaymentVote(const uint256& hash, CDataStream& payload) const;
    // The verified votes of every payee of the block height, payees and votes in stored order, one
    // stream each ("mnw" each); false when the height has no payee records (true, with no vote,
    // when it has records but no verified vote).
    virtual bool CopyPaymentBlockVotes(int nHeight, std::vector<CDataStream>& votes) const;
    // The masternode list's seen announcement ("mnb"), ping ("mnp") and verification ("mnv").
    virtual bool CopySeenAnnouncement(const uint256& hash, CDataStream& payload) const;
    virtual bool CopySeenPing(const uint256& hash, CDataStream& payload) const;
    virtual bool CopySeenVerification(const uint256& hash, CDataStream& payload) const;
    // Governance: whether the store knows the object (or postponed object) or the vote, and its
    // wire form ("govobj", "govobjvote").
    virtual bool KnowsObjectHash(const uint256& hash) const;
    virtual bool SerializeObjectByHash(const uint256& hash, CDataStream& payload) const;
    virtual bool KnowsVoteHash(const uint256& hash) const;
    virtual bool SerializeVoteByHash(const uint256& hash, CDataStream& payload) const;
};

// Installs the layers' implementation; null brings back the defaults. Thread-safe, but meant for
// start-up and tests.
void SetInventoryPayloads(std::shared_ptr<CInventoryPayloads> payloads);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<CInventoryPayloads> GetInventoryPayloads();

#endif // ZORVANE_P2P_INVENTORY_PAYLOADS_H
