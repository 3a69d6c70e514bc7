/*
 * Runs the state machine of the node's own masternode and sends its pings. Each ManageState pass
 * checks mode and sync, lets ManageStateInitial find and probe an endpoint while the type is
 * unknown, compares the list entry in ManageStateRemote and ends with an attempt to ping. A
 * successful probe makes the type remote and the first start enables the pinger; of the methods
 * here only Reset takes either back. The working fields sit under cs, and PublishCopies mirrors
 * four of them under a separate mutex for the accessors. SetKeys must come first, since the list
 * lookup and the ping signature use its keys.
 */
#include "masternode/active_masternode.h"

#include "chainparams/chainparams.h"
#include "masternode/local_masternode_identity.h"
#include "masternode/masternode_entry.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/local_address.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "util/adjusted_time.h"
#include "util/base_chain_params.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/format.h"

#include <cstdlib>

CActiveMasternode localMasternode;

void CActiveMasternode::SetKeys(const CKey& key, const CPubKey& pubKey)
{
    LOCK(cs);
    keyMasternode = key;
    pubKeyMasternode = pubKey;
    // Published while cs is still held, so two writers cannot leave the older key pair in the
    // copies.
    PublishCopies();
}

void CActiveMasternode::Reset()
{
    LOCK(cs);
    nType = MASTERNODE_UNKNOWN;
    fPingerEnabled = false;
    nWatchdogPingTime = 0;
    nWatchdogVersion = 0;
    pubKeyMasternode = CPubKey();
    keyMasternode = CKey();
    outpointCollateral.SetNull();
    endpoint = CNetEndpoint();
    nState = ACTIVE_MASTERNODE_INITIAL;
    strNotCapableReason.clear();
    PublishCopies();
}

// Callers hold cs, which fixes the lock order as cs, then mutexCopies. The four copies change
// together, but a reader that calls two accessors may see a publish in between.
void CActiveMasternode::PublishCopies()
{
    std::lock_guard<std::mutex> lock(mutexCopies);
    outpointCopy = outpointCollateral;
    endpointCopy = endpoint;
    keyCopy = keyMasternode;
    pubKeyCopy = pubKeyMasternode;
}

// Null until ManageStateRemote has first accepted the list entry, because the collateral is
// learned from there.
COutPoint CActiveMasternode::Outpoint() const
{
    std::lock_guard<std::mutex> lock(mutexCopies);
    return outpointCopy;
}

// Published before the probe connection, so a filled endpoint does not mean that it was reachable.
CNetEndpoint CActiveMasternode::Endpoint() const
{
    std::lock_guard<std::mutex> lock(mutexCopies);
    return endpointCopy;
}

CKey CActiveMasternode::Key() const
{
    std::lock_guard<std::mutex> lock(mutexCopies);
    return keyCopy;
}

CPubKey CActiveMasternode::PubKey() const
{
    std::lock_guard<std::mutex> lock(mutexCopies);
    return pubKeyCopy;
}

// The steps of ManageState call this with cs already held, so cs has to remain a recursive lock.
std::string CActiveMasternode::StateName() const
{
    LOCK(cs);
    switch (nState) {
    case ACTIVE_MASTERNODE_INITIAL: return "INITIAL";
    case ACTIVE_MASTERNODE_SYNC_IN_PROCESS: return "SYNC_IN_PROCESS";
    case ACTIVE_MASTERNODE_NOT_CAPABLE: return "NOT_CAPABLE";
    case ACTIVE_MASTERNODE_STARTED: return "STARTED";
    default: return "UNKNOWN";
    }
}

std::string CActiveMasternode::StatusText() const
{
    LOCK(cs);
    switch (nState) {
    case ACTIVE_MASTERNODE_INITIAL: return "Node just started, not yet activated";
    case ACTIVE_MASTERNODE_SYNC_IN_PROCESS:
        return "Sync in progress. Must wait until sync is complete to start Masternode";
    // The reason is read in this state alone; leaving the state does not clear the text.
    case ACTIVE_MASTERNODE_NOT_CAPABLE: return "Not capable masternode: " + strNotCapableReason;
    case ACTIVE_MASTERNODE_STARTED: return "Masternode successfully started";
    default: return "Unknown";
    }
}

std::string CActiveMasternode::TypeName() const
{
    LOCK(cs);
    return nType == MASTERNODE_REMOTE ? "REMOTE" : "UNKNOWN";
}

// Nothing is sent here: the version and time wait for the next ping. The time comes from the same
// adjusted clock that SendMasternodePing compares it with.
bool CActiveMasternode::UpdateWatchdogPing(uint32_t nVersion)
{
    LOCK(cs);
    nWatchdogVersion = nVersion;
    nWatchdogPingTime = GetNetworkAdjustedTime();
    return true;
}

// Reads fPingerEnabled without locking, so the caller must hold cs.
void CActiveMasternode::LogStatus(const char* pszPrefix) const
{
    LogPrint("masternode", "%s status = %s, type = %s, pinger enabled = %d\n", pszPrefix, StatusText(), TypeName(),
             fPingerEnabled ? 1 : 0);
}

// Called with cs held. The state is set before logging so that StateName prints the new one. nType
// and fPingerEnabled stay as they are, so a masternode that was started can recover on a later
// pass without a new probe.
void CActiveMasternode::SetNotCapable(const char* pszStep, const std::string& strReason)
{
    nState = ACTIVE_MASTERNODE_NOT_CAPABLE;
    strNotCapableReason = strReason;
    LogPrintf("CActiveMasternode::%s -- %s: %s\n", pszStep, StateName(), strNotCapableReason);
}

void CActiveMasternode::ManageState(CConnman& connman)
{
    LOCK(cs);
    LogPrint("masternode", "CActiveMasternode::ManageState -- Start\n");
    if (!fMasternodeMode) {
        LogPrint("masternode", "CActiveMasternode::ManageState -- Not a masternode, returning\n");
        return;
    }
    // Regtest skips the wait for sync. Elsewhere an unsynced node returns here, before the ping,
    // even if it was started earlier.
    if (Params().NetworkIDString() != CBaseChainParams::REGTEST && !IsBlockchainSynced()) {
        nState = ACTIVE_MASTERNODE_SYNC_IN_PROCESS;
        LogPrintf("CActiveMasternode::ManageState -- %s: %s\n", StateName(), StatusText());
        return;
    }
    // A started masternode that lost sync goes from SYNC_IN_PROCESS to INITIAL, and
    // ManageStateRemote can then set STARTED again in this same pass.
    if (nState == ACTIVE_MASTERNODE_SYNC_IN_PROCESS) nState = ACTIVE_MASTERNODE_INITIAL;
    LogStatus("CActiveMasternode::ManageState --");
    // Two separate tests, in this order: a successful initial step changes nType to remote, so the
    // remote step follows at once instead of one pass later.
    if (nType == MASTERNODE_UNKNOWN) ManageStateInitial(connman);
    if (nType == MASTERNODE_REMOTE) ManageStateRemote();
    SendMasternodePing(connman);
}

void CActiveMasternode::ManageStateInitial(CConnman& connman)
{
    static const char* const STEP = "ManageStateInitial";
    LogStatus("CActiveMasternode::ManageStateInitial --");
    if (!fListenEnabled) {
        SetNotCapable(STEP, "Masternode must accept connections from outside. Make sure listen configuration option "
                            "is not overwritten by some another parameter.");
        return;
    }
    // The working field serves as the output; accessors read the copy and see no candidate until
    // PublishCopies runs.
    bool fFound = GetBestLocalAddress(endpoint) && CMasternode::IsAcceptableAddress(endpoint);
    if (!fFound) {
        const std::vector<CNode*> nodes = connman.CopyNodeList();
        for (const CNode* pnode : nodes) {
            if (!pnode->peerAddr.IsIPv4()) continue;
            fFound = GetBestLocalAddress(endpoint, &pnode->peerAddr) && CMasternode::IsAcceptableAddress(endpoint);
            if (fFound) break;
        }
        const bool fNoPeers = nodes.empty();
        // Released before either return below, so no path keeps the nodes; pnode must not be used
        // after this.
        CConnman::ReleaseNodeList(nodes);
        if (fNoPeers) {
            SetNotCapable(STEP, "Can't detect valid external address. Will retry when there are some connections "
                                "available.");
            return;
        }
        if (!fFound) {
            SetNotCapable(STEP, "Can't detect valid external address. Please consider using the externalip "
                                "configuration option if problem persists. Make sure to use IPv4 address only.");
            return;
        }
    }
    // Mainnet's port is looked up whatever network is running, since it is the required port there
    // and the forbidden one elsewhere.
    const int nMainPort = Params(CBaseChainParams::MAIN).GetDefaultPort();
    if (Params().NetworkIDString() == CBaseChainParams::MAIN) {
        if (endpoint.GetPort() != nMainPort) {
            SetNotCapable(STEP, FormatToString("Invalid port: %u - only %d is supported on mainnet.",
                                               endpoint.GetPort(), nMainPort));
            return;
        }
    } else if (endpoint.GetPort() == nMainPort) {
        SetNotCapable(STEP, FormatToString("Invalid port: %u - %d is only supported on mainnet.", endpoint.GetPort(),
                                           nMainPort));
        return;
    }
    PublishCopies();
    LogPrintf("CActiveMasternode::ManageStateInitial -- Checking inbound connection to '%s'\n", endpoint.ToString());
    // On failure nType stays unknown, so the next pass repeats the address search and the probe.
    if (!connman.ConnectToNode(CPeerAddress(endpoint, NODE_NETWORK), std::nullopt, true)) {
        SetNotCapable(STEP, "Could not connect to " + endpoint.ToString());
        return;
    }
    nType = MASTERNODE_REMOTE;
    LogStatus("CActiveMasternode::ManageStateInitial -- End");
}

void CActiveMasternode::ManageStateRemote()
{
    static const char* const STEP = "ManageStateRemote";
    LogPrint("masternode",
             "CActiveMasternode::ManageStateRemote -- Start status = %s, type = %s, pinger enabled = %d, "
             "pubKeyMasternode.GetID() = %s\n",
             StatusText(), TypeName(), fPingerEnabled ? 1 : 0, pubKeyMasternode.GetID().ToString());
    // Runs before info is filled, so the state judged below is the one after this check.
    masternodeRegistry.CheckByMasternodeKey(pubKeyMasternode, true);
    CMasternodeInfo info;
    if (!masternodeRegistry.FindInfoByMasternodeKey(pubKeyMasternode, info)) {
        SetNotCapable(STEP, "Masternode not in masternode list");
        return;
    }
    if (info.nProtocolVersion != MASTERNODE_PROTOCOL_CURRENT) {
        SetNotCapable(STEP, "Invalid protocol version");
        return;
    }
    if (info.addr != endpoint) {
        SetNotCapable(STEP, "Broadcasted IP doesn't match our external address. Make sure you issued a new broadcast "
                            "if IP of this masternode changed recently.");
        return;
    }
    // Expired entries pass as well: the pinger is first enabled further down, so refusing them
    // would keep a restarted node with an expired entry silent.
    if (info.nState != MASTERNODE_PRE_ENABLED && info.nState != MASTERNODE_ENABLED &&
        info.nState != MASTERNODE_EXPIRED && info.nState != MASTERNODE_WATCHDOG_EXPIRED) {
        SetNotCapable(STEP, "Masternode in " + CMasternode::StateName(info.nState) + " state");
        return;
    }
    // Already started, so there is nothing to publish again. After a NOT_CAPABLE pass the state
    // differs, and the outpoint is taken from the list anew.
    if (nState == ACTIVE_MASTERNODE_STARTED) return;
    LogPrintf("CActiveMasternode::ManageStateRemote -- STARTED!\n");
    fPingerEnabled = true;
    nState = ACTIVE_MASTERNODE_STARTED;
    outpointCollateral = info.vin.prevout;
    endpoint = info.addr;
    PublishCopies();
    SetLocalMasternodeOutpoint(outpointCollateral);
}

bool CActiveMasternode::SendMasternodePing(CConnman& connman)
{
    if (!fPingerEnabled) {
        LogPrint("masternode", "CActiveMasternode::SendMasternodePing -- %s: masternode ping service is disabled, "
                               "skipping...\n",
                 StateName());
        return false;
    }
    if (!masternodeRegistry.Contains(outpointCollateral)) {
        SetNotCapable("SendMasternodePing", "Masternode not in masternode list");
        return false;
    }
    CMasternodePing ping(outpointCollateral);
    const int64_t nNow = GetNetworkAdjustedTime();
    ping.nVigilorVersion = nWatchdogVersion;
    // A report 7199 seconds old counts, one of 7200 does not. The absolute value applies the same
    // limit to a report time ahead of the clock, and a time of 0, meaning no report yet, lies far
    // outside it.
    ping.fVigilorCurrent = std::llabs(nNow - nWatchdogPingTime) < WATCHDOG_CURRENT_TIME;
    if (!ping.Sign(keyMasternode, pubKeyMasternode)) {
        LogPrintf("CActiveMasternode::SendMasternodePing -- ERROR: Couldn't sign Masternode Ping\n");
        return false;
    }
    // The interval is measured at the new ping's own sigTime, so the ping must exist before this
    // test; one that comes too early is dropped unsent.
    if (masternodeRegistry.PingedWithin(outpointCollateral, MASTERNODE_MIN_PING_INTERVAL, ping.sigTime)) {
        LogPrintf("CActiveMasternode::SendMasternodePing -- Too early to send Masternode Ping\n");
        return false;
    }
    // Stored before relaying, so the node's own list is given the ping before it goes out to
    // peers.
    masternodeRegistry.StoreLocalPing(outpointCollateral, ping);
    LogPrintf("CActiveMasternode::SendMasternodePing -- Relaying ping, collateral=%s\n",
              outpointCollateral.ToStringShort());
    ping.Relay(connman);
    return true;
}
