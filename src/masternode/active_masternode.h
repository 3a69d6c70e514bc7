// The node's own masternode when it runs with "-masternode": it finds its public endpoint,
// checks that the endpoint is reachable from outside, waits for the list to carry an
// announcement for its key, and from then on signs and relays a ping at most every 600 s.
// One instance: localMasternode.
//
// Locks: cs serialises ManageState and UpdateWatchdogPing and is taken before cs_main, the list's
// cs and cs_vNodes; code holding any of those never takes it (the list runs its own-announcement
// call after releasing them). Other parts read the outpoint, endpoint and keys through the
// accessors, which take only a leaf lock.
#ifndef ZORVANE_MASTERNODE_ACTIVE_MASTERNODE_H
#define ZORVANE_MASTERNODE_ACTIVE_MASTERNODE_H

#include "key/key.h"
#include "key/pubkey.h"
#include "net/endpoint.h"
#include "primitives/transaction.h"
#include "util/sync.h"

#include <cstdint>
#include <mutex>
#include <string>

class CConnman;

enum ActiveMasternodeType {
    MASTERNODE_UNKNOWN = 0,
    MASTERNODE_REMOTE = 1,
};

enum ActiveMasternodeState {
    ACTIVE_MASTERNODE_INITIAL = 0,
    ACTIVE_MASTERNODE_SYNC_IN_PROCESS = 1,
    ACTIVE_MASTERNODE_NOT_CAPABLE = 2,
    ACTIVE_MASTERNODE_STARTED = 3,
};

// The watchdog counts as current in a ping while its last report is younger than this.
inline constexpr int64_t WATCHDOG_CURRENT_TIME = 7200;

class CActiveMasternode
{
public:
    mutable CCriticalSection cs;

    // Guarded by cs.
    int nType = MASTERNODE_UNKNOWN;
    bool fPingerEnabled = false;
    int64_t nWatchdogPingTime = 0;
    uint32_t nWatchdogVersion = 0;
    CPubKey pubKeyMasternode;
    CKey keyMasternode;
    COutPoint outpointCollateral;
    CNetEndpoint endpoint;
    int nState = ACTIVE_MASTERNODE_INITIAL;
    std::string strNotCapableReason;

    // Start-up: the key pair of "-masternodeprivkey".
    void SetKeys(const CKey& key, const CPubKey& pubKey);
    // Back to the state at start, keys dropped (tests, shutdown).
    void Reset();

    // The periodic step. Takes cs, then the locks of the list and the connection manager.
    void ManageState(CConnman& connman);
    // Records a report of the watchdog tool. Takes cs.
    bool UpdateWatchdogPing(uint32_t nVersion);

    std::string StateName() const;
    std::string StatusText() const;
    std::string TypeName() const;

    // Copies for code that signs as this masternode; leaf lock only.
    COutPoint Outpoint() const;
    CNetEndpoint Endpoint() const;
    CKey Key() const;
    CPubKey PubKey() const;

private:
    mutable std::mutex mutexCopies;
    COutPoint outpointCopy;
    CNetEndpoint endpointCopy;
    CKey keyCopy;
    CPubKey pubKeyCopy;

    void ManageStateInitial(CConnman& connman);
    void ManageStateRemote();
    bool SendMasternodePing(CConnman& connman);
    void SetNotCapable(const char* pszStep, const std::string& strReason);
    // The status line of a step, in the "masternode" category.
    void LogStatus(const char* pszPrefix) const;
    void PublishCopies();
};

extern CActiveMasternode localMasternode;

#endif // ZORVANE_MASTERNODE_ACTIVE_MASTERNODE_H
