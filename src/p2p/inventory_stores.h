// What the masternode layer, governance and the mixing layer know of the items peers announce,
// as far as the peer logic asks before it requests one. Each store is asked under a lock that its
// writers take too.
//
// The defaults are the answers of a node whose layers hold nothing: no lock request, vote,
// spork, payment, announcement, ping or verification is known, and governance wants no item
// requested (so governance items read as known). The layers install their own implementation at
// start-up, before the network threads run. The mixing layer's broadcasts are asked through the
// connection manager's lookup (FindMixingBroadcast).
#ifndef ZORVANE_P2P_INVENTORY_STORES_H
#define ZORVANE_P2P_INVENTORY_STORES_H

#include "net/inventory.h"
#include "serialize/uint256.h"

#include <memory>

class CInventoryStores
{
public:
    virtual ~CInventoryStores() = default;

    // SwiftLock holds an accepted or rejected lock request, or a lock vote, with the hash.
    virtual bool KnowsHash(const uint256& hash) const;
    // The spork store holds a spork message with the hash.
    virtual bool KnowsSpork(const uint256& hash) const;
    // The payment store holds a payment vote with the hash, signed or not.
    virtual bool KnowsPaymentVote(const uint256& hash) const;
    // The payment store has payee records for the block height.
    virtual bool HasPayeesForHeight(int nHeight) const;
    // The masternode list has seen the announcement, the ping or the verification.
    virtual bool KnowsAnnouncement(const uint256& hash) const;
    virtual bool KnowsPing(const uint256& hash) const;
    virtual bool KnowsVerification(const uint256& hash) const;
    // A recovery request for the announcement is pending: it is to be fetched again.
    virtual bool IsUnderRecovery(const uint256& hash) const;
    // Governance object (type 17) or vote (type 18): whether to request it; a yes is recorded, so
    // the next announcement of the hash gets a no.
    virtual bool ConfirmInventoryRequest(const CInv& inv);
};

// Installs the layers' implementation; null brings back the defaults. Thread-safe, but meant for
// start-up and tests.
void SetInventoryStores(std::shared_ptr<CInventoryStores> stores);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<CInventoryStores> GetInventoryStores();

#endif // ZORVANE_P2P_INVENTORY_STORES_H
