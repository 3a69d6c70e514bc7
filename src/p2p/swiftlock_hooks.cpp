/*
 * Holds the one installed SwiftLock implementation and the inert base methods behind it, so the
 * transaction and getdata handlers call the result of the getter without a null check.
 */
#include "p2p/swiftlock_hooks.h"

#include "p2p/installed_hooks.h"

namespace {
CInstalledHooks<CSwiftLockHooks> installed;
} // namespace

// With false, ProcessTransactionMessage drops an "sx" before it takes cs_main or tries the pool.
bool CSwiftLockHooks::ProcessTxLockRequest(const CTransaction&, CConnman&) { return false; }
void CSwiftLockHooks::StoreAcceptedRequest(const CTransaction&) {}
void CSwiftLockHooks::StoreRejectedRequest(const CTransaction&) {}
void CSwiftLockHooks::DropRefusedRequest(const uint256&) {}
void CSwiftLockHooks::VoteForTxid(const uint256&, CConnman&) {}
// The payload stays untouched, and ProcessGetData lists the vote in its "notfound".
bool CSwiftLockHooks::CopyLockVote(const uint256&, CDataStream&) const { return false; }
bool CSwiftLockHooks::IsTransactionLocked(const uint256&) const { return false; }
int CSwiftLockHooks::CountCompletedLocks() const { return 0; }
// Not 0, which would mean a candidate still without votes.
int CSwiftLockHooks::CountLockSignatures(const uint256&) const { return -1; }
bool CSwiftLockHooks::IsLockCandidateTimedOut(const uint256&) const { return false; }

void SetSwiftLockHooks(std::shared_ptr<CSwiftLockHooks> hooks) { installed.Set(std::move(hooks)); }

std::shared_ptr<CSwiftLockHooks> GetSwiftLockHooks() { return installed.Get(); }
