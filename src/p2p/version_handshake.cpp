/*
 * Takes a connection from the peer's first message to a completed handshake. ProcessVersionMessage
 * turns unsuitable peers away before it stores their fields, then answers, records what the peer
 * announced and hands outbound peers to GreetOutboundPeer. The node's nPeerVersion links the
 * steps: it is written only once a "version" is accepted, so a non-zero value exposes a second
 * one, and ProcessVerackMessage later derives the read version from it. Locks are taken in short
 * separate scopes, each around the state it guards.
 */
#include "p2p/version_handshake.h"

#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/validation_state.h"
#include "mining/lighthouse_state.h"
#include "net/connman.h"
#include "net/local_address.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "net/time_data.h"
#include "p2p/alert_store.h"
#include "p2p/node_state.h"
#include "p2p/reject_message.h"
#include "p2p/version_message.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/sanitize.h"
#include "util/time.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <string>

namespace {
// Every peer that connects causes one; all of them with -debug=net.
PeerLogSite versionLog("receive version message", "net");

// Refuses the handshake for good: the reject, then the connection goes.
bool DisconnectWithReject(CNode* pfrom, CConnman& connman, unsigned int nCode, const std::string& strReason)
{
    // Sent explicitly at INIT_PROTO_VERSION, because a refused peer never reaches the step that
    // sets its send version.
    PushRejectMessage(connman, pfrom, INIT_PROTO_VERSION, NetCommand::VERSION, nCode, strReason);
    pfrom->fDisconnectRequested = true;
    return false;
}

// A peer we dialled: offer it our address while we listen and have caught up, ask it for
// addresses, and tell the address manager the connection works.
void GreetOutboundPeer(CNode* pfrom, CConnman& connman, int nVersion, const CNetEndpoint& addrMe)
{
    // During initial download the node does not advertise itself, though it still asks for
    // addresses below.
    if (fListenEnabled && !IsInitialBlockDownload()) {
        CPeerAddress addr = MakeLocalPeerAddress(&pfrom->peerAddr, pfrom->nOurServices);
        bool fOffer = addr.IsRoutable();
        if (!fOffer && IsPeerLocalAddressGood(pfrom)) {
            // The peer's view of our address; our port, services and time stay.
            static_cast<CNetAddress&>(addr) = static_cast<const CNetAddress&>(addrMe);
            fOffer = true;
        }
        if (fOffer) {
            LogPrintf("ProcessMessages: advertising address %s\n", addr.ToString());
            pfrom->OfferAddress(addr);
        }
    }
    // One of the three conditions is enough: an old peer on an ordinary connection is asked only
    // while the node knows fewer than GETADDR_ADDRESS_COUNT_LIMIT addresses.
    if (pfrom->fOneShotConn || nVersion >= CADDR_TIME_VERSION ||
        connman.GetAddressCount() < GETADDR_ADDRESS_COUNT_LIMIT) {
        connman.SendMsg(pfrom, 0, 0, NetCommand::GETADDR);
        pfrom->fAddrRequested = true;
    }
    connman.MarkGood(pfrom->peerAddr);
}

} // namespace

// Clocks of 1000 and 940 give +60. When the subtraction overflows, the wrapped result is useless,
// so comparing the operands supplies the sign.
int64_t PeerClockOffset(int64_t nPeerTime, int64_t nNow)
{
    constexpr int64_t nLimit = std::numeric_limits<int64_t>::max();
    int64_t nOffset;
    if (__builtin_sub_overflow(nPeerTime, nNow, &nOffset)) return nPeerTime < nNow ? -nLimit : nLimit;
    // A difference can fit and still be the minimum: nPeerTime = -2^63 with nNow = 0 does not
    // overflow, and is raised here to -(2^63 - 1).
    return std::max(nOffset, -nLimit);
}

bool ProcessVersionMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    // Feelers only learn whether the peer answers.
    if (pfrom->fFeelerConn) pfrom->fDisconnectRequested = true;

    // Must come before any field is read or stored, so that a repeated message cannot replace the
    // values accepted from the first. This path does not itself request a disconnect.
    if (pfrom->nPeerVersion != 0) {
        PushRejectMessage(connman, pfrom, INIT_PROTO_VERSION, NetCommand::VERSION, REJECT_DUPLICATE,
                          "Duplicate version message");
        LOCK(cs_main);
        Misbehaving(pfrom->nId, 1);
        return false;
    }

    int32_t nVersion;
    uint64_t nServices;
    int64_t nTime;
    CPeerAddress addrMe;
    // These four are mandatory and have no defaults; a payload that ends early throws here, before
    // any of them is used.
    vRecv >> nVersion >> nServices >> nTime >> addrMe;

    // Recorded ahead of the checks below, so the address manager learns the announced services
    // even when the peer is then refused.
    if (!pfrom->fInbound) connman.SetServices(pfrom->peerAddr, nServices);
    // Leaves the expected bits that were not offered: expected 0x5 and offered 0x1 give 0x4, so
    // the peer is refused. Extra offered bits do no harm.
    if (pfrom->nExpectedServices & ~nServices) {
        LogPrint("net", "peer=%d does not offer the expected services (%08x offered, %08x expected); disconnecting\n",
                 pfrom->nId, nServices, pfrom->nExpectedServices);
        return DisconnectWithReject(pfrom, connman, REJECT_NONSTANDARD,
                                    FormatToString("Expected to offer services %08x", pfrom->nExpectedServices));
    }
    if (nVersion < MIN_PEER_PROTO_VERSION) {
        LogPrintf("peer=%d using obsolete version %i; disconnecting\n", pfrom->nId, nVersion);
        return DisconnectWithReject(pfrom, connman, REJECT_OBSOLETE,
                                    FormatToString("Version must be %d or greater", MIN_PEER_PROTO_VERSION));
    }

    // Each optional field is there only while bytes remain; a missing one leaves the rest unset.
    CPeerAddress addrFrom;
    uint64_t nNonce = 1;
    std::string strUserAgent;
    int32_t nStartingHeight = -1;
    bool fRelay = true;
    // The address and nonce share one check, so a payload that ends between them throws. The
    // address is read only to reach the nonce.
    if (!vRecv.empty()) vRecv >> addrFrom >> nNonce;
    if (!vRecv.empty()) vRecv >> LIMITED_STRING(strUserAgent, MAX_USER_AGENT_LENGTH);
    if (!vRecv.empty()) vRecv >> nStartingHeight;
    if (!vRecv.empty()) vRecv >> fRelay;

    // Our own "version" messages carry a nonce, so one of ours arriving on an inbound connection
    // means we dialled ourselves. Returning here leaves nPeerVersion unset and sends neither
    // "version" nor "verack".
    if (pfrom->fInbound && !connman.IsForeignNonce(nNonce)) {
        LogPrintf("connected to self at %s, disconnecting\n", pfrom->peerAddr.ToString());
        pfrom->fDisconnectRequested = true;
        return true;
    }

    if (pfrom->fInbound) {
        if (addrMe.IsRoutable()) MarkLocalAddressSeen(addrMe);
        // Precedes the "verack", so the inbound peer learns who we are before its own message is
        // acknowledged.
        PushNodeVersion(pfrom, connman, GetNetworkAdjustedTime());
    }
    connman.SendMsg(pfrom, INIT_PROTO_VERSION, 0, NetCommand::VERACK);

    // The peer chooses this text freely; the log line below prints the sanitized form, while the
    // raw one is kept beside it.
    const std::string strUserAgentClean = SanitizeText(strUserAgent);
    pfrom->nPeerServices = nServices;
    {
        LOCK(pfrom->cs_peerStats);
        pfrom->localEndpoint = addrMe;
        pfrom->strSubVersionRaw = strUserAgent;
        pfrom->strSubVersion = strUserAgentClean;
    }
    pfrom->nPeerStartHeight = nStartingHeight;
    // Set before the preferred-download choice below, which reads it.
    pfrom->fLightClient = !(nServices & NODE_NETWORK);
    {
        LOCK(pfrom->cs_filter);
        pfrom->fRelayTransactions = fRelay;
    }
    // The lower of the two versions, so neither side gets a format newer than it knows. It is set
    // before nPeerVersion announces that the handshake has got this far.
    pfrom->SetSendVersion(std::min(nVersion, PROTOCOL_VERSION));
    pfrom->nPeerVersion = nVersion;

    {
        LOCK(cs_main);
        CNodeState* state = GetNodeState(pfrom->nId);
        assert(state);
        // Takes out the peer's old contribution before adding the new one, which keeps the counter
        // equal to the number of flags set; adding alone could count a peer twice.
        nPreferredDownload -= state->fPreferredDownload;
        state->fPreferredDownload =
            (!pfrom->fInbound || pfrom->fWhitelistedPeer) && !pfrom->fOneShotConn && !pfrom->fLightClient;
        nPreferredDownload += state->fPreferredDownload;
    }

    // Waits until the send version is set, because the greeting's "getaddr" does not name
    // INIT_PROTO_VERSION as the earlier messages do.
    if (!pfrom->fInbound) GreetOutboundPeer(pfrom, connman, nVersion, addrMe);

    {
        LOCK(cs_mapAlerts);
        for (const auto& held : mapAlerts) held.second.RelayTo(pfrom, connman);
    }

    versionLog.Log("receive version message: %s: version %d, blocks=%d, us=%s, peer=%d%s\n", strUserAgentClean,
                   nVersion, nStartingHeight, CNetEndpoint(addrMe).ToString(), pfrom->nId,
                   fLogIPs ? ", peeraddr=" + pfrom->peerAddr.ToString() : std::string());

    // Measured against our own clock, not the network-adjusted time, which is itself built from
    // such offsets. Refused peers and self-connections have returned by now and contribute
    // nothing.
    const int64_t nTimeOffset = PeerClockOffset(nTime, GetTimeSeconds());
    pfrom->nClockOffset = nTimeOffset;
    AddTimeData(pfrom->peerAddr, nTimeOffset);
    return true;
}

bool ProcessVerackMessage(CNode* pfrom, CConnman& connman)
{
    // Mirrors the send side: a peer at a higher version than ours is still read at
    // PROTOCOL_VERSION.
    pfrom->nRecvVersion = std::min(pfrom->nPeerVersion.load(), PROTOCOL_VERSION);
    if (pfrom->fNetworkNode) {
        LOCK(cs_main);
        CNodeState* state = GetNodeState(pfrom->nId);
        assert(state);
        state->fHandshakeDone = true;
    }
    if (pfrom->nPeerVersion >= SENDHEADERS_VERSION) connman.SendMsg(pfrom, 0, 0, NetCommand::SENDHEADERS);
    // Set after "sendheaders" has been queued, so code that waits for this flag finds that message
    // already ahead of its own.
    pfrom->fHandshakeDone = true;

    const CLighthouseNotice notice = GetLighthouseNotice();
    // Sequence 0 means there is no notice to pass on.
    if (notice.nSequence != 0) connman.SendMsg(pfrom, 0, 0, NetCommand::LHNOTICE, notice);
    return true;
}
