// Relaying transactions and other inventory items to the peers that want them.
#include "net/connman.h"

#include "net/relay_map.h"
#include "net/relay_payload_sources.h"
#include "primitives/transaction.h"
#include "serialize/version.h"
#include "util/time.h"

namespace {
// Room for a typical transaction, so it serializes without reallocating.
constexpr size_t kRelayStreamReserve = 10000;
} // namespace

// Picks the bytes to relay: a stored mixing broadcast first, then a stored lock request, and the
// bare transaction only if neither is found.
void CConnman::RelayTx(const CTransaction& tx)
{
    const uint256& hash = tx.GetHash();
    CDataStream payload(SER_NETWORK, PROTOCOL_VERSION);
    payload.reserve(kRelayStreamReserve);
    if (!FindMixingBroadcast(hash, &payload)) {
        // Clears whatever the failed lookup may have written, so the next form starts at the first
        // byte.
        payload.clear();
        if (!FindTxLockRequest(hash, &payload)) {
            payload.clear();
            payload << tx;
        }
    }
    RelayTxPayload(tx, payload);
}

void CConnman::RelayTxPayload(const CTransaction& tx, const CDataStream& payload)
{
    const uint256& hash = tx.GetHash();
    // The lookups repeat RelayTx's order, so the announced type fits the payload chosen there.
    int type = MSG_TX;
    if (FindMixingBroadcast(hash, nullptr)) {
        type = MSG_NXTX;
    } else if (FindTxLockRequest(hash, nullptr)) {
        type = MSG_TXLOCK_REQUEST;
    }
    const CInv inv(type, hash);
    // Stored before the first announcement, so the payload is in place when a peer asks for it.
    GetRelayMap().Store(inv, payload, GetTimeSeconds());

    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (!pnode->fRelayTransactions) continue;
        LOCK(pnode->cs_filter);
        // A node without a filter gets every transaction. Matching can also update the filter,
        // hence cs_filter around both the test and the call.
        if (pnode->pBloomFilter == nullptr || pnode->pBloomFilter->IsRelevantAndUpdate(tx)) pnode->PushInventory(inv);
    }
}

void CConnman::RelayInventory(const CInv& inv, int nMinProtoVersion)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (pnode->nPeerVersion >= nMinProtoVersion) pnode->PushInventory(inv);
    }
}
