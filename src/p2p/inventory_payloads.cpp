/*
 * Supplies the fallback answers for masternode and governance item requests: each default returns
 * false and leaves the stream or vector it was given untouched. The setter and getter share one
 * process-wide slot, so a replacement is seen by the next GetInventoryPayloads call, while a
 * caller that already holds the earlier implementation can finish with it.
 */
#include "p2p/inventory_payloads.h"

#include "p2p/installed_hooks.h"

namespace {
// Starts out null, which Get turns into the defaults until a layer calls Set.
CInstalledHooks<CInventoryPayloads> installed;
} // namespace

bool CInventoryPayloads::CopySporkMessage(const uint256&, CDataStream&) const { return false; }
bool CInventoryPayloads::CopySignedPaymentVote(const uint256&, CDataStream&) const { return false; }
bool CInventoryPayloads::CopyPaymentBlockVotes(int, std::vector<CDataStream>&) const { return false; }
bool CInventoryPayloads::CopySeenAnnouncement(const uint256&, CDataStream&) const { return false; }
bool CInventoryPayloads::CopySeenPing(const uint256&, CDataStream&) const { return false; }
bool CInventoryPayloads::CopySeenVerification(const uint256&, CDataStream&) const { return false; }
bool CInventoryPayloads::KnowsObjectHash(const uint256&) const { return false; }
bool CInventoryPayloads::SerializeObjectByHash(const uint256&, CDataStream&) const { return false; }
bool CInventoryPayloads::KnowsVoteHash(const uint256&) const { return false; }
bool CInventoryPayloads::SerializeVoteByHash(const uint256&, CDataStream&) const { return false; }

void SetInventoryPayloads(std::shared_ptr<CInventoryPayloads> payloads) { installed.Set(std::move(payloads)); }
std::shared_ptr<CInventoryPayloads> GetInventoryPayloads() { return installed.Get(); }
