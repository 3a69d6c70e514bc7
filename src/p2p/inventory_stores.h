// What the masternode layer, governance and the mixing layer know of the items peers announce,
// as far as the peer logic asks before it requests one. Each store is asked under a lock that its
// writers take too.
//
// The defaults are the answers of a node whose layers hold nothing: no lock request, vote,
// spork, payment, announcement, ping or verification is known, and governance wants no item
// requested (so governance items read as known) and notes no request. The layers install their
// own implementation at start-up, before the network threads run. The mixing layer's broadcasts
// are asked through the connection manager's lookup (FindMixingBroadcast).
#ifndef ZORVANE_P2P_INVENTORY_STORES_H
#define ZORVANE_P2P_INVENTORY_STORES_H

#include "net/inventory.h"
#include "serialize/uint256.h"

#include <cstdint>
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
    // Governance object (type 17) or vote (type 18): whether to request it. Nothing is recorded.
    virtual bool ConfirmInventoryRequest(const CInv& inv);
    // The item was asked of the peer (a "getdata" went out), so that its arrival is taken.
    virtual void NoteInventoryRequested(const CInv& inv, int32_t nPeer);
    // The peer left: what it was asked for is no longer awaited from it.
    virtual void ForgetPeerRequests(int32_t nPeer);
};

// Installs the layers' implementation; null brings back the defaults. Thread-safe, but meant for
// start-up and tests.
void SetInventoryStores(std::shared_ptr<CInventoryStores> stores);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<CInventoryStores> GetInventoryStores();

#endif // ZORVANE_P2P_INVENTORY_STORES_H
