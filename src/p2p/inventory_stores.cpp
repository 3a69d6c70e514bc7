/*
 * Holds the process-wide answer to whether an announced item is already known or wanted, with
 * defaults that know nothing and record nothing. Callers fetch the current implementation through
 * GetInventoryStores and ask it; installing another affects later fetches only.
 */
#include "p2p/inventory_stores.h"

#include <atomic>

namespace {
std::shared_ptr<CInventoryStores> installedStores;
} // namespace

bool CInventoryStores::KnowsHash(const uint256&) const { return false; }
bool CInventoryStores::KnowsSpork(const uint256&) const { return false; }
bool CInventoryStores::KnowsPaymentVote(const uint256&) const { return false; }
bool CInventoryStores::HasPayeesForHeight(int) const { return false; }
bool CInventoryStores::KnowsAnnouncement(const uint256&) const { return false; }
bool CInventoryStores::KnowsPing(const uint256&) const { return false; }
bool CInventoryStores::KnowsVerification(const uint256&) const { return false; }
bool CInventoryStores::IsUnderRecovery(const uint256&) const { return false; }
// The sense is opposite to the Knows methods: false here means the item is not to be requested.
bool CInventoryStores::ConfirmInventoryRequest(const CInv&) { return false; }
void CInventoryStores::NoteInventoryRequested(const CInv&, int32_t) {}
void CInventoryStores::ForgetPeerRequests(int32_t) {}

void SetInventoryStores(std::shared_ptr<CInventoryStores> stores)
{
    std::atomic_store(&installedStores, std::move(stores));
}

std::shared_ptr<CInventoryStores> GetInventoryStores()
{
    static const auto defaults = std::make_shared<CInventoryStores>();
    // One atomic load into a local: the test and the return see the same pointer even if another
    // thread installs or clears it in between.
    auto stores = std::atomic_load(&installedStores);
    return stores ? stores : defaults;
}
