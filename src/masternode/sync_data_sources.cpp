/*
 * Holds the process-wide provider that answers the synchronisation's questions about masternodes,
 * payments and votes, and gives the fallback answers while none is installed. The setter swaps a
 * shared pointer atomically and the getter hands out a counted reference, so a caller keeps its
 * provider alive even if another thread replaces it in the meantime.
 */
#include "masternode/sync_data_sources.h"

#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "primitives/transaction.h"

#include <atomic>

namespace {
std::shared_ptr<CSyncDataSources> installedSources;

constexpr int MASTERNODE_PAYMENT_PROTOCOL_CURRENT = 70208;
constexpr int MASTERNODE_PAYMENT_PROTOCOL_PREVIOUS = 70206;
} // namespace

void CSyncDataSources::NxegUpdate(CNode* pnode, CConnman& connman)
{
    connman.SendMsg(pnode, 0, 0, NetCommand::NXEG, CTxIn());
}

int CSyncDataSources::CountMasternodesAtLeast(int) const { return 0; }

int CSyncDataSources::MinPaymentProtocol() const
{
    // The spork is read on each call, so the minimum follows a change of its state without a
    // restart.
    return IsSporkActive(SPORK_10_MASTERNODE_PAY_UPDATED_NODES) ? MASTERNODE_PAYMENT_PROTOCOL_CURRENT
                                                                 : MASTERNODE_PAYMENT_PROTOCOL_PREVIOUS;
}

int CSyncDataSources::PaymentStorageLimit() const { return 0; }
bool CSyncDataSources::HasEnoughPaymentData() const { return false; }
void CSyncDataSources::SyncLowDataPaymentBlocks(CNode*, CConnman&) {}
int CSyncDataSources::RequestObjectVotesFromPeer(CNode*, CConnman&) { return 0; }
int CSyncDataSources::GetKnownVoteCount() const { return 0; }

void CSyncDataSources::ManageLocalMasternode(CConnman&) {}

void SetSyncDataSources(std::shared_ptr<CSyncDataSources> sources)
{
    std::atomic_store(&installedSources, std::move(sources));
}

std::shared_ptr<CSyncDataSources> GetSyncDataSources()
{
    // Built once, on the first call; the language makes this initialisation thread-safe, so
    // concurrent first callers share one object.
    static const auto defaults = std::make_shared<CSyncDataSources>();
    auto sources = std::atomic_load(&installedSources);
    return sources ? sources : defaults;
}
