// The outbound threads: "dnsseed" asks the DNS seeds for addresses, "opencon" fills the outbound
// slots (from "-connect", or from the address manager with feelers), "addcon" keeps the added
// nodes connected, and "mnbcon" asks peers for the masternode announcements the masternode layer
// misses. Every sleep and slot wait ends when the manager is interrupted.
#include "net/connman.h"

#include "chainparams/chainparams.h"
#include "net/local_address.h"
#include "net/lookup.h"
#include "net/masternode_requests.h"
#include "net/net_commands.h"
#include "net/outbound_candidate.h"
#include "net/proxy.h"
#include "net/seed_addresses.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"

#include <algorithm>
#include <atomic>

namespace {
// Set once the fixed seeds have been added, for the rest of the process.
std::atomic<bool> fFixedSeedsAdded{false};

// The address manager's answers waited for before the fixed seeds are used.
constexpr int64_t kFixedSeedDelaySeconds = 60;
// The DNS seeds are left alone while this many peers connect within the first seconds.
constexpr int64_t kDnsSeedDelaySeconds = 11;
constexpr size_t kDnsSeedSkipPeers = 2;
// The pauses of "opencon" in milliseconds: between passes, and at most per listed destination.
constexpr int64_t kPassPauseMs = 500;
constexpr int64_t kMaxFixedListPauseSteps = 10;
constexpr int64_t kAddedNodePauseMs = 500;
constexpr int64_t kAddedNodeRoundMinutes = 2;
constexpr int64_t kMnbRequestPauseMs = 1000;
} // namespace

void CConnman::ThreadDNSAddressSeed()
{
    if (addrman.size() > 0 && !GetArgBool("-forcednsseed", DEFAULT_FORCEDNSSEED)) {
        if (!netStopFlag.SleepForSeconds(kDnsSeedDelaySeconds)) return;
        LOCK(cs_vNodes);
        if (vNodes.size() >= kDnsSeedSkipPeers) {
            LogPrintf("P2P peers available. Skipped DNS seeding.\n");
            return;
        }
    }

    LogPrintf("Loading addresses from DNS seeds (could take a while)\n");
    int nFound = 0;
    const uint16_t nDefaultPort = static_cast<uint16_t>(Params().GetDefaultPort());
    for (const CDNSSeedData& seed : Params().DNSSeeds()) {
        // Behind a name proxy the resolver is never asked: the proxy resolves the seed itself.
        if (HasNameLookupProxy()) {
            AddOneShot(seed.host);
            continue;
        }
        std::vector<CNetAddress> vIPs;
        if (!LookupAddresses(seed.host, vIPs, 0, true)) continue;
        const std::vector<CPeerAddress> vAdd = DnsSeedAddresses(vIPs, nDefaultPort, GetTimeSeconds());
        nFound += static_cast<int>(vAdd.size());
        CNetEndpoint source;
        LookupEndpoint(seed.name, source, 0, true);
        addrman.Add(vAdd, source);
    }
    LogPrintf("%d addresses found from DNS seeds\n", nFound);
}

void CConnman::ThreadOpenAddedConnections()
{
    const uint16_t nDefaultPort = static_cast<uint16_t>(Params().GetDefaultPort());
    while (true) {
        for (const AddedNodeInfo& info : CollectAddedNodeInfo()) {
            if (info.fConnected) continue;
            CCountingSemaphoreGrant grant(*semOutbound);
            if (netStopFlag.IsSet()) return;
            const CPeerAddress addr(ParseNumericEndpoint(info.strDestination, nDefaultPort), NODE_NONE);
            OpenOutboundConnection(addr, &grant, info.strDestination);
            if (!netStopFlag.SleepForMilliseconds(kAddedNodePauseMs)) return;
        }
        if (!netStopFlag.SleepForMinutes(kAddedNodeRoundMinutes)) return;
    }
}

void CConnman::ThreadOpenConnections()
{
    const std::vector<std::string> vConnect = GetArgValues("-connect");
    if (!vConnect.empty()) {
        OpenFixedConnections(vConnect);
        return;
    }

    const int64_t nStart = GetTimeSeconds();
    CFeelerTimer feelerTimer(nStart * 1000000);
    while (true) {
        ConnectOneShot();
        if (!netStopFlag.SleepForMilliseconds(kPassPauseMs)) return;

        CCountingSemaphoreGrant grant(*semOutbound);
        if (netStopFlag.IsSet()) return;

        AddFixedSeedsIfNeeded(nStart);

        OutboundCandidateRules rules;
        const int nOutbound = CollectOutboundGroups(rules.connectedGroups);
        const OutboundSlotUse use = feelerTimer.Decide(nOutbound, nMaxOutbound, GetTimeMicroseconds());
        if (use == OutboundSlotUse::NONE) continue;
        const bool fFeeler = use == OutboundSlotUse::FEELER;

        rules.nNow = GetNetworkAdjustedTime();
        rules.nDefaultPort = static_cast<uint16_t>(Params().GetDefaultPort());
        rules.isLocal = [](const CNetEndpoint& endpoint) { return IsLocalAddress(endpoint); };
        rules.isLimited = [](const CNetAddress& address) { return IsAddressLimited(address); };
        const std::optional<CAddrManEntry> candidate = FindOutboundCandidate(
            [this](bool fNewOnly) { return addrman.Select(fNewOnly); }, fFeeler, rules, netStopFlag);
        if (netStopFlag.IsSet()) return;
        if (!candidate) continue;

        if (fFeeler) {
            // Feelers of many nodes should not line up on the timer's ticks.
            if (!netStopFlag.SleepForMilliseconds(GetRandInt(1000))) return;
            LogPrint("net", "Making feeler connection to %s\n", candidate->ToString());
        }
        OpenOutboundConnection(*candidate, &grant, std::nullopt, false, fFeeler);
    }
}

void CConnman::OpenFixedConnections(const std::vector<std::string>& vConnect)
{
    for (int64_t nPass = 0;; ++nPass) {
        ConnectOneShot();
        for (const std::string& strAddr : vConnect) {
            OpenOutboundConnection(CPeerAddress(), nullptr, strAddr);
            if (!netStopFlag.SleepForMilliseconds(std::min(nPass, kMaxFixedListPauseSteps) * kPassPauseMs)) return;
        }
        if (!netStopFlag.SleepForMilliseconds(kPassPauseMs)) return;
    }
}

void CConnman::AddFixedSeedsIfNeeded(int64_t nStartSeconds)
{
    if (addrman.size() > 0 || GetTimeSeconds() - nStartSeconds <= kFixedSeedDelaySeconds || fFixedSeedsAdded) return;
    LogPrintf("Adding fixed seed nodes as DNS doesn't seem to be available.\n");
    CNetAddress local;
    LookupAddress("127.0.0.1", local, false);
    addrman.Add(FixedSeedAddresses(Params().FixedSeeds(), GetTimeSeconds()), local);
    fFixedSeedsAdded = true;
}

int CConnman::CollectOutboundGroups(std::set<std::vector<unsigned char>>& groups) const
{
    int nOutbound = 0;
    LOCK(cs_vNodes);
    for (const CNode* pnode : vNodes) {
        if (pnode->fInbound || pnode->fMasternode) continue;
        groups.insert(pnode->peerAddr.GetGroup());
        ++nOutbound;
    }
    return nOutbound;
}

void CConnman::ThreadMnbRequestConnections()
{
    if (!GetArgValues("-connect").empty()) return;

    while (true) {
        if (!netStopFlag.SleepForMilliseconds(kMnbRequestPauseMs)) return;

        CCountingSemaphoreGrant grant(*semMasternodeOutbound);
        if (netStopFlag.IsSet()) return;

        const ScheduledMnbRequest request = TakeScheduledMnbRequest();
        const CNetEndpoint& endpoint = request.first;
        if (!endpoint.IsValid() || request.second.empty()) continue;

        ConnectToNode(CPeerAddress(endpoint, NODE_NETWORK), std::nullopt, true);

        ForNodeByAddress(endpoint, CAllNodes(), [&](CNode* pnode) {
            if (pnode->fDisconnectRequested) return false;
            grant.TransferTo(pnode->masternodeGrant);

            std::vector<CInv> vToFetch;
            for (const uint256& hash : request.second) {
                if (hash.IsNull()) continue;
                vToFetch.emplace_back(MSG_MASTERNODE_ANNOUNCE, hash);
                LogPrint("masternode", "ThreadMnbRequestConnections -- asking for mnb %s from addr=%s\n", hash.ToString(),
                         endpoint.ToString());
            }
            // An inventory vector reads the same in every version, and a new connection has no
            // send version yet.
            SendMsg(pnode, INIT_PROTO_VERSION, 0, NetCommand::GETDATA, vToFetch);
            return true;
        });
    }
}
