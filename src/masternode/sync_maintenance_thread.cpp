/*
 * Drives the periodic upkeep of the masternode layer: a loop sleeps, then runs one pass that ticks
 * the synchronisation and, once ready, picks the due steps by a pass counter. The default targets
 * forward to the global managers, except for the payment, lock and governance steps, which call
 * functions that other layers put into a shared struct under csMaintenanceStores.
 */
#include "masternode/sync_maintenance_thread.h"

#include "masternode/active_masternode.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync.h"
#include "mining/masternode_mining_hooks.h"
#include "util/process_settings.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/time.h"

#include <atomic>
#include <utility>

namespace {

CCriticalSection csMaintenanceStores;
MaintenanceStores maintenanceStores; // csMaintenanceStores

// Returns a copy so that the lock is free again before a step is called; a slow step then holds up
// no setter, and its own locks are not nested inside this one.
MaintenanceStores CopyMaintenanceStores()
{
    LOCK(csMaintenanceStores);
    return maintenanceStores;
}

} // namespace

void SetMaintenanceStores(MaintenanceStores stores)
{
    LOCK(csMaintenanceStores);
    maintenanceStores = std::move(stores);
}

void UpdateMaintenanceStores(const std::function<void(MaintenanceStores&)>& update)
{
    LOCK(csMaintenanceStores);
    // The callback runs with the lock held, so two layers that set different members at the same
    // time cannot lose each other's change.
    update(maintenanceStores);
}

void CMaintenanceTargets::SyncTick(CConnman* connman) { syncTracker.ProcessTick(connman); }

bool CMaintenanceTargets::ReadyForUpkeep() const
{
    return syncTracker.GetStage() >= MASTERNODE_SYNC_LIST && !ShutdownRequested();
}

bool CMaintenanceTargets::IsMasternode() const { return fMasternodeMode; }

void CMaintenanceTargets::CheckList() { masternodeRegistry.Check(); }

void CMaintenanceTargets::ManageLocalMasternode(CConnman& connman) { localMasternode.ManageState(connman); }

void CMaintenanceTargets::CloseMasternodeConnections(CConnman& connman)
{
    masternodeRegistry.CloseMasternodeConnections(connman);
}

void CMaintenanceTargets::CleanList(CConnman& connman) { masternodeRegistry.CheckAndRemove(connman); }

void CMaintenanceTargets::CleanPayments()
{
    if (auto clean = CopyMaintenanceStores().cleanPayments) clean();
}

void CMaintenanceTargets::CleanSwiftLocks()
{
    if (auto clean = CopyMaintenanceStores().cleanSwiftLocks) clean();
}

void CMaintenanceTargets::VerifyMasternodes(CConnman& connman) { masternodeRegistry.DoFullVerificationStep(connman); }

void CMaintenanceTargets::RunGovernanceMaintenance(CConnman& connman)
{
    if (auto maintain = CopyMaintenanceStores().governanceMaintenance) maintain(connman);
}

void RunMaintenancePass(CMaintenanceTargets& targets, CConnman* connman, uint32_t& nPasses)
{
    targets.SyncTick(connman);
    if (!targets.ReadyForUpkeep()) return;
    // Passes that are not ready do not count, so the cadence starts at readiness: the local
    // masternode is managed on passes 15, 615 and 1215, the cleanup runs on 60 and 120, the
    // verification on 300 and 600. Pass 300 does the cleanup first, then the verification.
    ++nPasses;
    targets.CheckList();
    if (connman == nullptr) return;
    if (nPasses % MAINTENANCE_MANAGE_STATE_PERIOD == MAINTENANCE_MANAGE_STATE_OFFSET) {
        targets.ManageLocalMasternode(*connman);
    }
    if (nPasses % MAINTENANCE_CLEANUP_PERIOD == 0) {
        targets.CloseMasternodeConnections(*connman);
        targets.CleanList(*connman);
        targets.CleanPayments();
        targets.CleanSwiftLocks();
    }
    if (nPasses % MAINTENANCE_VERIFY_PERIOD == 0) {
        if (targets.IsMasternode()) targets.VerifyMasternodes(*connman);
        targets.RunGovernanceMaintenance(*connman);
    }
}

void ThreadMixingMaintenance(CConnman* connman)
{
    static std::atomic<bool> fStarted{false};
    // The exchange sets the flag and returns its old value in one step, so just one of several
    // concurrent callers goes on. Lite mode is tested first and leaves the flag unset.
    if (fLiteMode || fStarted.exchange(true)) return;
    CMaintenanceTargets targets;
    uint32_t nPasses = 0;
    while (true) {
        SleepMilliseconds(1000);
        RunMaintenancePass(targets, connman, nPasses);
    }
}
