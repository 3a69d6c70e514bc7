// What the mixing commands ("getpoolinfo", "cloakpay") read and drive of the mixing layer, which
// lives above this one and installs its own view at start-up. The default is a node whose mixing
// pool stays idle: state "IDLE", no queue, no entry, the client's status "CloakPay is idle.", no
// mixing masternode, and a step of automatic mixing that never succeeds.
#ifndef ZORVANE_MASTERNODE_MIXING_POOL_VIEW_H
#define ZORVANE_MASTERNODE_MIXING_POOL_VIEW_H

#include "masternode/masternode_entry.h"

#include <memory>
#include <string>

class CConnman;

// The state of the mixing object in charge, read in one step under the mixing lock.
struct CMixingPoolState {
    std::string strStateName = "IDLE";
    int nQueueCount = 0;
    int nEntriesCount = 0;
};

class CMixingPoolView
{
public:
    virtual ~CMixingPoolView() = default;

    // The server's pool when fServer (a masternode), else the client's.
    virtual CMixingPoolState PoolState(bool fServer) const;
    // The client mixes in several sessions at once.
    virtual bool IsMultiSession() const;
    virtual std::string ClientStatusText() const;
    // True with the masternode the client mixes with now.
    virtual bool CurrentMixingMasternode(CMasternodeInfo& infoRet) const;
    // One step of automatic mixing (not a dry run); true when it succeeded.
    virtual bool DoAutomaticDenominating(CConnman* connman);
    // Forgets the client's session, unlocks its coins and returns its reserved keys.
    virtual void ResetMixing();
};

// Installs the mixing layer's view; null brings back the idle default. Start-up and tests, before
// the RPC server runs.
void SetMixingPoolView(std::shared_ptr<CMixingPoolView> view);
// The installed view (or the default). Any thread.
std::shared_ptr<CMixingPoolView> GetMixingPoolView();

#endif // ZORVANE_MASTERNODE_MIXING_POOL_VIEW_H
