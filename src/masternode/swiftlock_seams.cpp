/*
 * Connects the rest of the node to swiftLockManager through adapters that hold no state of their
 * own. The peer hooks turn plain transactions into CTxLockRequest and votes into payload bytes,
 * while the validation hooks and inventory stores are wrappers that take over the questions
 * SwiftLock answers. FindLockRequest serves both the question whether a request is known and the
 * one that wants its bytes. InstallSwiftLock registers all of these and then the handlers for
 * messages, tips, transactions and periodic clean-up.
 */
#include "masternode/swiftlock_seams.h"

#include "chain/forwarding_masternode_hooks.h"
#include "masternode/swiftlock.h"
#include "masternode/sync_maintenance_thread.h"
#include "masternode/tip_subscribers.h"
#include "net/relay_payload_sources.h"
#include "p2p/extension_handlers.h"
#include "p2p/forwarding_inventory_stores.h"
#include "p2p/swiftlock_hooks.h"

#include <memory>

namespace {

class CSwiftLockPeerHooks : public CSwiftLockHooks
{
public:
    bool ProcessTxLockRequest(const CTransaction& request, CConnman& connman) override
    {
        return swiftLockManager.ProcessTxLockRequest(CTxLockRequest(request), connman);
    }
    void StoreAcceptedRequest(const CTransaction& request) override
    {
        swiftLockManager.StoreAcceptedRequest(CTxLockRequest(request));
    }
    void StoreRejectedRequest(const CTransaction& request) override
    {
        swiftLockManager.StoreRejectedRequest(CTxLockRequest(request));
    }
    void DropRefusedRequest(const uint256& txHash) override { swiftLockManager.DropRefusedRequest(txHash); }
    void VoteForTxid(const uint256& txHash, CConnman& connman) override { swiftLockManager.VoteForTxid(txHash, connman); }
    bool CopyLockVote(const uint256& voteHash, CDataStream& payload) const override
    {
        // The payload is written after the vote has been found, so a false return leaves it
        // untouched.
        CTxLockVote vote;
        if (!swiftLockManager.CopyLockVote(voteHash, vote)) return false;
        payload << vote;
        return true;
    }
    bool IsTransactionLocked(const uint256& txHash) const override
    {
        return swiftLockManager.IsTransactionLocked(txHash);
    }
    int CountCompletedLocks() const override { return swiftLockManager.CountCompletedLocks(); }
    int CountLockSignatures(const uint256& txHash) const override
    {
        return swiftLockManager.CountLockSignatures(txHash);
    }
    bool IsLockCandidateTimedOut(const uint256& txHash) const override
    {
        return swiftLockManager.IsLockCandidateTimedOut(txHash);
    }
};

// Validation's lock questions; the hooks installed before answer the rest.
class CSwiftLockValidationHooks : public CForwardingMasternodeLayerHooks
{
public:
    using CForwardingMasternodeLayerHooks::CForwardingMasternodeLayerHooks;

    bool GetLockedOutPointTxHash(const COutPoint& outpoint, uint256& hashTxRet) const override
    {
        return swiftLockManager.LockingTxOf(outpoint, hashTxRet);
    }
    bool HasTxLockRequest(const uint256& txHash) const override { return swiftLockManager.KnowsLockRequest(txHash); }
    // Judges the transaction as it stands, whether or not a request for it was ever stored; the
    // request built here is a temporary copy.
    bool IsTxLockRequestValid(const CTransaction& tx) const override { return CTxLockRequest(tx).IsValid(); }
};

class CSwiftLockInventoryStores : public CForwardingInventoryStores
{
public:
    using CForwardingInventoryStores::CForwardingInventoryStores;

    bool KnowsHash(const uint256& hash) const override { return swiftLockManager.KnowsHash(hash); }
};

// The request relay and "getdata" send. A candidate made from votes alone holds no request to
// send, only the empty transaction: it is known, but nothing is sent for it.
bool FindLockRequest(const uint256& txHash, CDataStream* payload)
{
    // Without a payload the caller asks only whether the request is known, which an empty
    // candidate also satisfies; the emptiness test below applies when there is something to send.
    if (payload == nullptr) return swiftLockManager.KnowsLockRequest(txHash);
    CTxLockRequest request;
    if (!swiftLockManager.CopyLockRequest(txHash, request) || request.IsEmpty()) return false;
    *payload << static_cast<const CTransaction&>(request);
    return true;
}

} // namespace

void InstallSwiftLock()
{
    SetSwiftLockHooks(std::make_shared<CSwiftLockPeerHooks>());
    // The current hooks are read before the new ones replace them, so the wrapper holds its
    // predecessor and not itself. Layers that must sit underneath have to be installed before this
    // call; the inventory stores below work the same way.
    SetMasternodeLayerHooks(std::make_shared<CSwiftLockValidationHooks>(GetMasternodeLayerHooks()));
    SetInventoryStores(std::make_shared<CSwiftLockInventoryStores>(GetInventoryStores()));
    SetExtensionMessageHandler(ExtensionHandler::SWIFTLOCK,
                               [](CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman) {
                                   swiftLockManager.ProcessMessage(pfrom, strCommand, vRecv, connman);
                               });
    SetTxLockRequestLookup(&FindLockRequest);
    SetTipSubscriber(TipSubscriber::SWIFTLOCK,
                     [](const CBlockIndex* pindexNew, CConnman*) { swiftLockManager.UpdatedBlockTip(pindexNew); });
    // Writes the field directly and so takes cs_swiftlock here; UpdatedBlockTip above takes the
    // lock itself. The voter ranks are left alone on this path.
    SetTipHeightSubscriber(TipSubscriber::SWIFTLOCK, [](int nHeight) {
        LOCK(swiftLockManager.cs_swiftlock);
        swiftLockManager.nCachedHeight = nHeight;
    });
    SetTransactionSubscriber(TransactionSubscriber::SWIFTLOCK, [](const CTransaction& tx, const CBlock* pblock) {
        swiftLockManager.SyncTransaction(tx, pblock);
    });
    // Edits the stores in place, so the clean-up steps other parts have set stay as they are.
    UpdateMaintenanceStores([](MaintenanceStores& stores) {
        stores.cleanSwiftLocks = [] { swiftLockManager.CheckAndRemove(); };
    });
}
