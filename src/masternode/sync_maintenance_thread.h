// The masternode layer's maintenance thread "zorvane-cp": the synchronisation tick once a second
// and, once the synchronisation reached the list stage, the upkeep of the list, the local
// masternode, the payment and lock stores and governance, each at its own cadence of synchronised
// passes.
#ifndef ZORVANE_MASTERNODE_SYNC_MAINTENANCE_THREAD_H
#define ZORVANE_MASTERNODE_SYNC_MAINTENANCE_THREAD_H

#include <cstdint>
#include <functional>

class CConnman;

// Synchronised passes between the runs of each step (the local masternode's at the given offset).
inline constexpr uint32_t MAINTENANCE_MANAGE_STATE_PERIOD = 600;
inline constexpr uint32_t MAINTENANCE_MANAGE_STATE_OFFSET = 15;
inline constexpr uint32_t MAINTENANCE_CLEANUP_PERIOD = 60;
inline constexpr uint32_t MAINTENANCE_VERIFY_PERIOD = 300;

// What one pass drives. The defaults act on the node's own managers; the payment, lock and
// governance steps default to nothing until those stores install theirs (SetMaintenanceStores).
class CMaintenanceTargets
{
public:
    virtual ~CMaintenanceTargets() = default;
    virtual void SyncTick(CConnman* connman);
    // The synchronisation reached the list stage (not failed) and no shutdown was requested.
    virtual bool ReadyForUpkeep() const;
    virtual bool IsMasternode() const;
    virtual void CheckList();
    virtual void ManageLocalMasternode(CConnman& connman);
    virtual void CloseMasternodeConnections(CConnman& connman);
    virtual void CleanList(CConnman& connman);
    virtual void CleanPayments();
    virtual void CleanSwiftLocks();
    virtual void VerifyMasternodes(CConnman& connman);
    virtual void RunGovernanceMaintenance(CConnman& connman);
};

// The payment, lock and governance steps of the default targets. Empty functions do nothing.
// Set at start-up, before the thread runs.
struct MaintenanceStores {
    std::function<void()> cleanPayments;
    std::function<void()> cleanSwiftLocks;
    std::function<void(CConnman&)> governanceMaintenance;
};
void SetMaintenanceStores(MaintenanceStores stores);
// Changes the steps in place, so that each store sets only its own member.
void UpdateMaintenanceStores(const std::function<void(MaintenanceStores&)>& update);

// One pass after the one-second sleep: the tick every time; the rest only when ready, counting
// the pass in nPasses first. Without connman a pass runs only the tick and the list check.
void RunMaintenancePass(CMaintenanceTargets& targets, CConnman* connman, uint32_t& nPasses);

// The thread's body: returns at once in lite mode and on any call after the first in the
// process; else runs until interrupted (boost::thread_interrupted, from its sleep). connman must
// outlive the thread. Start it with RunTracedThread("cp", ...) so that it carries its name.
void ThreadMixingMaintenance(CConnman* connman);

#endif // ZORVANE_MASTERNODE_SYNC_MAINTENANCE_THREAD_H
