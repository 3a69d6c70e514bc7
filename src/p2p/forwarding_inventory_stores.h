// A base for the layers that each answer some of the inventory stores: every question goes to the
// stores installed before, unless the subclass answers it itself. A layer installs itself with
// SetInventoryStores(std::make_shared<Mine>(GetInventoryStores())), so installing twice wraps twice.
#ifndef ZORVANE_P2P_FORWARDING_INVENTORY_STORES_H
#define ZORVANE_P2P_FORWARDING_INVENTORY_STORES_H

#include "p2p/inventory_stores.h"

#include <memory>
#include <utility>

class CForwardingInventoryStores : public CInventoryStores
{
public:
    explicit CForwardingInventoryStores(std::shared_ptr<CInventoryStores> next) : next(std::move(next)) {}

    bool KnowsHash(const uint256& hash) const override { return next->KnowsHash(hash); }
    bool KnowsSpork(const uint256& hash) const override { return next->KnowsSpork(hash); }
    bool KnowsPaymentVote(const uint256& hash) const override { return next->KnowsPaymentVote(hash); }
    bool HasPayeesForHeight(int nHeight) const override { return next->HasPayeesForHeight(nHeight); }
    bool KnowsAnnouncement(const uint256& hash) const override { return next->KnowsAnnouncement(hash); }
    bool KnowsPing(const uint256& hash) const override { return next->KnowsPing(hash); }
    bool KnowsVerification(const uint256& hash) const override { return next->KnowsVerification(hash); }
    bool IsUnderRecovery(const uint256& hash) const override { return next->IsUnderRecovery(hash); }
    bool ConfirmInventoryRequest(const CInv& inv) override { return next->ConfirmInventoryRequest(inv); }
    void NoteInventoryRequested(const CInv& inv, int32_t nPeer) override { next->NoteInventoryRequested(inv, nPeer); }
    void ForgetPeerRequests(int32_t nPeer) override { next->ForgetPeerRequests(nPeer); }

protected:
    const std::shared_ptr<CInventoryStores> next;
};

#endif // ZORVANE_P2P_FORWARDING_INVENTORY_STORES_H
