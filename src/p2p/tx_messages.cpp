#include "p2p/tx_messages.h"

#include "chain/chainstate_globals.h"
#include "chain/validation_state.h"
#include "mempool/txmempool.h"
#include "net/ask_for.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "net/relay_payload_sources.h"
#include "p2p/already_have.h"
#include "p2p/inventory_messages.h"
#include "p2p/mixing_broadcast.h"
#include "p2p/node_state.h"
#include "p2p/orphan_pool.h"
#include "p2p/reject_message.h"
#include "p2p/swiftlock_hooks.h"
#include "p2p/validation_listener.h"
#include "primitives/transaction.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/time.h"
#include "validation/mempool_accept.h"
#include "validation/pool_refusal.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace {

// What a transaction message carries, read in the form of its command.
struct ReceivedTransaction {
    CTransaction tx;
    CNocmixBroadcastTx nxtx; // "nxtx" only
    int nInvType = MSG_TX;
};

ReceivedTransaction ReadTransaction(const std::string& strCommand, CDataStream& vRecv)
{
    ReceivedTransaction received;
    if (strCommand == NetCommand::NXTX) {
        vRecv >> received.nxtx;
        received.tx = received.nxtx.tx;
        received.nInvType = MSG_NXTX;
    } else {
        vRecv >> received.tx;
        if (strCommand == NetCommand::SX) received.nInvType = MSG_TXLOCK_REQUEST;
    }
    return received;
}

// The checks of a mixing broadcast before the pool sees it: false when the message is to go no
// further, with fResult the handler's answer.
bool PassesMixingChecks(const CNocmixBroadcastTx& nxtx, bool& fResult)
{
    const uint256& hash = nxtx.tx.GetHash();
    const std::shared_ptr<CMixingBroadcastHooks> hooks = GetMixingBroadcastHooks();
    fResult = true;
    if (FindMixingBroadcast(hash, nullptr)) {
        LogPrint("cloakpay", "NXTX -- Already have %s, skipping...\n", hash.ToString());
        return false;
    }
    CMasternodeMixingInfo masternode;
    if (!hooks->CopyMasternode(nxtx.vin.prevout, masternode)) {
        LogPrint("cloakpay", "NXTX -- Can't find masternode %s to verify %s\n", nxtx.vin.prevout.ToStringShort(),
                 hash.ToString());
        fResult = false;
        return false;
    }
    if (!masternode.fMixingTxAllowed) {
        LogPrint("cloakpay", "NXTX -- Masternode %s is sending too many transactions %s\n",
                 nxtx.vin.prevout.ToStringShort(), hash.ToString());
        return false;
    }
    if (!nxtx.CheckSignature(masternode.pubKeyMasternode)) {
        LogPrint("cloakpay", "NXTX -- CheckSignature() failed for %s\n", hash.ToString());
        fResult = false;
        return false;
    }
    LogPrintf("NXTX -- Got Masternode transaction %s\n", hash.ToString());
    mempool.PrioritiseTransaction(hash, hash.ToString(), MIXING_TX_PRIORITY_DELTA, MIXING_TX_FEE_DELTA);
    hooks->BlockMixingTx(nxtx.vin.prevout);
    return true;
}

void CheckPoolConsistency() { mempool.CheckConsistency(*pcoinsTip); }

// Tries the orphans of every transaction in vWorkQueue, which grows with each orphan accepted.
// Requires cs_main.
void ResolveOrphans(std::vector<uint256>& vWorkQueue, CConnman& connman)
{
    std::vector<uint256> vEraseQueue;
    std::set<NodeId> setMisbehaving;
    for (size_t i = 0; i < vWorkQueue.size(); i++) {
        const auto itByPrev = mapOrphansByPrev.find(vWorkQueue[i]);
        if (itByPrev == mapOrphansByPrev.end()) continue;
        for (const uint256& orphanHash : itByPrev->second) {
            const COrphanEntry& orphan = mapOrphans.at(orphanHash);
            const NodeId fromPeer = orphan.nFromPeer;
            // One invalid orphan is enough to judge its sender for this round.
            if (setMisbehaving.count(fromPeer)) continue;

            // A fresh state: the outcome concerns the orphan's sender, not the parent's.
            CValidationState stateDummy;
            bool fMissingInputs = false;
            if (AcceptToMemoryPool(mempool, stateDummy, orphan.tx, true, &fMissingInputs)) {
                LogPrint("mempool", "   accepted orphan tx %s\n", orphanHash.ToString());
                connman.RelayTx(orphan.tx);
                vWorkQueue.push_back(orphanHash);
                vEraseQueue.push_back(orphanHash);
            } else if (!fMissingInputs) {
                int nDoS = 0;
                if (stateDummy.IsInvalid(nDoS) && nDoS > 0) {
                    Misbehaving(fromPeer, nDoS);
                    setMisbehaving.insert(fromPeer);
                    LogPrint("mempool", "   invalid orphan tx %s\n", orphanHash.ToString());
                }
                LogPrint("mempool", "   removed orphan tx %s\n", orphanHash.ToString());
                vEraseQueue.push_back(orphanHash);
                recentRejects->Insert(orphanHash);
            }
            CheckPoolConsistency();
        }
    }
    for (const uint256& hash : vEraseQueue) EraseOrphan(hash);
}

// Requires cs_main.
void KeepAsOrphan(const CTransaction& tx, NodeId nodeid)
{
    AddOrphan(tx, nodeid);
    const unsigned int nMaxOrphans =
        static_cast<unsigned int>(std::clamp<int64_t>(GetArgInt64("-maxorphantx", DEFAULT_MAX_ORPHAN_TRANSACTIONS), 0,
                                                      std::numeric_limits<unsigned int>::max()));
    const unsigned int nEvicted = LimitOrphans(nMaxOrphans);
    if (nEvicted > 0) LogPrint("mempool", "mapOrphan overflow, removed %u tx\n", nEvicted);
}

// A lock request the pool refused competes for votes only when another transaction spends its
// inputs and its own scripts pass (the pool stops before them then), or when the pool holds the
// transaction already. Any other refusal (a size, a fee, a script) could never be locked here, and
// keeping or relaying such a request would let any peer fill this node and the next with junk.
// Requires cs_main.
bool KeepsRefusedLockRequest(const CTransaction& tx, const CValidationState& state)
{
    if (mempool.HasTransaction(tx.GetHash())) return true;
    return IsConflictRefusal(state) && HaveValidInputScripts(tx);
}

// A refusal with every input present, or a transaction we had already. Requires cs_main.
void HandleRefused(CNode* pfrom, const ReceivedTransaction& received, const CInv& inv, const CValidationState& state,
                   CConnman& connman)
{
    const uint256& hash = received.tx.GetHash();
    recentRejects->Insert(hash);

    int nDoS = 0;
    const bool fScoreless = !state.IsInvalid(nDoS) || nDoS == 0;
    if (inv.type == MSG_TXLOCK_REQUEST && !AlreadyHaveInventory(inv)) {
        if (KeepsRefusedLockRequest(received.tx, state)) {
            GetSwiftLockHooks()->StoreRejectedRequest(received.tx);
            // Relayed so that conflicting lock requests compete for votes elsewhere; a request that
            // earned its sender a penalty would earn us one from every peer we pass it to.
            if (fScoreless) connman.RelayTx(received.tx);
        } else {
            GetSwiftLockHooks()->DropRefusedRequest(hash);
        }
    }
    if (pfrom->fWhitelistedPeer && GetArgBool("-whitelistforcerelay", DEFAULT_WHITELISTFORCERELAY)) {
        if (fScoreless) {
            LogPrintf("Force relaying tx %s from whitelisted peer=%d\n", hash.ToString(), pfrom->nId);
            connman.RelayTx(received.tx);
        } else {
            LogPrintf("Not relaying invalid transaction %s from whitelisted peer=%d (%s)\n", hash.ToString(),
                      pfrom->nId, FormatStateMessage(state));
        }
    }
}

// Requires cs_main.
void HandleAccepted(CNode* pfrom, const ReceivedTransaction& received, CConnman& connman)
{
    const uint256& hash = received.tx.GetHash();
    if (received.nInvType == MSG_NXTX) {
        LogPrintf("NXTX -- Masternode transaction accepted, txid=%s, peer=%d\n", hash.ToString(), pfrom->nId);
        GetMixingBroadcastHooks()->StoreNXTX(received.nxtx);
    } else if (received.nInvType == MSG_TXLOCK_REQUEST) {
        LogPrintf("TXLOCKREQUEST -- Transaction Lock Request accepted, txid=%s, peer=%d\n", hash.ToString(),
                  pfrom->nId);
        const std::shared_ptr<CSwiftLockHooks> swiftLock = GetSwiftLockHooks();
        swiftLock->StoreAcceptedRequest(received.tx);
        swiftLock->VoteForTxid(hash, connman);
    }

    CheckPoolConsistency();
    connman.RelayTx(received.tx);
    pfrom->nLastTxTime = GetTimeSeconds();
    LogPrint("mempool", "AcceptToMemoryPool: peer=%d: accepted %s (poolsz %u txn, %u kB)\n", pfrom->nId,
             hash.ToString(), mempool.Size(), mempool.MemoryUsage() / 1000);

    std::vector<uint256> vWorkQueue{hash};
    ResolveOrphans(vWorkQueue, connman);
}

} // namespace

bool ProcessTransactionMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (!AcceptsTransactionsFrom(pfrom)) {
        LogPrint("net", "transaction sent in violation of protocol peer=%d\n", pfrom->nId);
        return true;
    }

    const ReceivedTransaction received = ReadTransaction(strCommand, vRecv);
    const uint256& hash = received.tx.GetHash();
    const CInv inv(received.nInvType, hash);
    pfrom->MarkInventoryKnown(inv);
    pfrom->setAskFor.erase(hash);

    if (received.nInvType == MSG_TXLOCK_REQUEST && !GetSwiftLockHooks()->ProcessTxLockRequest(received.tx, connman)) {
        LogPrint("swiftlock", "TXLOCKREQUEST -- failed %s\n", hash.ToString());
        return false;
    }
    if (received.nInvType == MSG_NXTX) {
        bool fResult = true;
        if (!PassesMixingChecks(received.nxtx, fResult)) return fResult;
    }

    LOCK(cs_main);
    mapAskedForTimes.erase(hash);
    CValidationState state;
    bool fMissingInputs = false;
    if (!AlreadyHaveInventory(inv) && AcceptToMemoryPool(mempool, state, received.tx, true, &fMissingInputs)) {
        HandleAccepted(pfrom, received, connman);
    } else if (fMissingInputs) {
        KeepAsOrphan(received.tx, pfrom->nId);
    } else {
        HandleRefused(pfrom, received, inv, state, connman);
    }

    int nDoS = 0;
    if (state.IsInvalid(nDoS)) {
        LogPrint("mempoolrej", "%s from peer=%d was not accepted: %s\n", hash.ToString(), pfrom->nId,
                 FormatStateMessage(state));
        // The node's own codes are not for the wire.
        if (state.GetRejectCode() < REJECT_INTERNAL) {
            PushRejectMessage(connman, pfrom, 0, strCommand, state.GetRejectCode(),
                              state.GetRejectReason().substr(0, MAX_REJECT_REASON_LENGTH), hash);
        }
        if (nDoS > 0) Misbehaving(pfrom->nId, nDoS);
    }
    return true;
}
