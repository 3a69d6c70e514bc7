// A base for the layers that each serve some of the requested payloads: every request goes to the
// payloads installed before, unless the subclass serves it itself. A layer installs itself with
// SetInventoryPayloads(std::make_shared<Mine>(GetInventoryPayloads())).
#ifndef ZORVANE_P2P_FORWARDING_INVENTORY_PAYLOADS_H
#define ZORVANE_P2P_FORWARDING_INVENTORY_PAYLOADS_H

#include "p2p/inventory_payloads.h"

#include <memory>
#include <utility>

// Passes each payload request unchanged to the next object in a chain and returns that object's
// answer. A subclass overrides the requests it serves and can fall back on the base method for
// hashes it does not hold, so the layer installed last is asked first. A virtual method added to
// the interface needs a forwarder here too, or calls to it would not travel down the chain.
class CForwardingInventoryPayloads : public CInventoryPayloads
{
public:
    // next must not be null, as the forwarders dereference it without a test. Inside the
    // initialiser the name means the parameter, which is moved into the member.
    explicit CForwardingInventoryPayloads(std::shared_ptr<CInventoryPayloads> next) : next(std::move(next)) {}

    bool CopySporkMessage(const uint256& hash, CDataStream& payload) const override
    {
        return next->CopySporkMessage(hash, payload);
    }
    bool CopySignedPaymentVote(const uint256& hash, CDataStream& payload) const override
    {
        return next->CopySignedPaymentVote(hash, payload);
    }
    bool CopyPaymentBlockVotes(int nHeight, std::vector<CDataStream>& votes) const override
    {
        return next->CopyPaymentBlockVotes(nHeight, votes);
    }
    bool CopySeenAnnouncement(const uint256& hash, CDataStream& payload) const override
    {
        return next->CopySeenAnnouncement(hash, payload);
    }
    bool CopySeenPing(const uint256& hash, CDataStream& payload) const override
    {
        return next->CopySeenPing(hash, payload);
    }
    bool CopySeenVerification(const uint256& hash, CDataStream& payload) const override
    {
        return next->CopySeenVerification(hash, payload);
    }
    // Forwarded separately from SerializeObjectByHash: a subclass that answers one should override
    // both, or the two can disagree about a hash.
    bool KnowsObjectHash(const uint256& hash) const override { return next->KnowsObjectHash(hash); }
    bool SerializeObjectByHash(const uint256& hash, CDataStream& payload) const override
    {
        return next->SerializeObjectByHash(hash, payload);
    }
    bool KnowsVoteHash(const uint256& hash) const override { return next->KnowsVoteHash(hash); }
    bool SerializeVoteByHash(const uint256& hash, CDataStream& payload) const override
    {
        return next->SerializeVoteByHash(hash, payload);
    }

protected:
    // Shared ownership keeps the earlier layer alive as long as this one, and const fixes the link
    // at construction.
    const std::shared_ptr<CInventoryPayloads> next;
};

#endif // ZORVANE_P2P_FORWARDING_INVENTORY_PAYLOADS_H
