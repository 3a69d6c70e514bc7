/*
 * Builds the network side of the node from the command line, without connecting to anyone yet.
 * AppInitNetwork creates the connection manager first, because the whitelist, the sockets, the
 * seed nodes and the listeners all work on g_connman. The helpers then run in a fixed order, each
 * returning false after it has shown its error, and the first false ends the step. Results are
 * left in process-wide state, some of which later helpers read: the listen and name lookup flags
 * must be set before the sockets are bound and the external addresses resolved.
 */
#include "node/network_setup.h"

#include "chain/chain_settings.h"
#include "chain/chainguard.h"
#include "chain/validation_interface.h"
#include "net/connect.h"
#include "net/connman.h"
#include "net/listen_port.h"
#include "net/local_address.h"
#include "net/lookup.h"
#include "net/node_signals.h"
#include "mining/lighthouse_state.h"
#include "net/proxy.h"
#include "node/bind_listen.h"
#include "node/init_context.h"
#include "node/init_reporting.h"
#include "node/masternode_startup_hooks.h"
#include "node/node_globals.h"
#include "p2p/peer_logic_signals.h"
#include "p2p/validation_listener.h"
#include "p2p/version_message.h"
#include "util/arguments.h"
#include "util/client_version.h"
#include "util/log.h"
#include "util/sanitize.h"
#include "util/translation.h"
#include "validation/chain_activation.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// The port a proxy listens on when its option names none.
constexpr uint16_t DEFAULT_PROXY_PORT = 9050;

void CreatePeerLogic()
{
    // A second manager would destroy the first while peerLogic and other holders still point to
    // it.
    assert(!g_connman);
    g_connman = std::make_unique<CConnman>();
    // A listener left from an earlier run must leave the event hub before the assignment below
    // destroys it, or the hub would keep a dangling pointer.
    if (peerLogic) UnregisterValidationInterface(peerLogic.get());
    peerLogic = std::make_unique<PeerLogicValidation>(g_connman.get());
    RegisterValidationInterface(peerLogic.get());
    ConnectNodeSignals(GetNodeSignals());
    // Announcements of a new tip that found cs_main busy go out as soon as it is free.
    SetTipReleasedHook([] {
        // Tested at each call, not at installation: the hook outlives this function and can find
        // the manager already gone.
        if (g_connman) g_connman->WakeMessageHandler();
    });
}

bool BuildUserAgent(const CChainParams& chainparams)
{
    std::vector<std::string> uacomments;
    for (const std::string& comment : GetArgValues("-uacomment")) {
        // A comment that sanitizing would change is refused, not cleaned up, so each accepted
        // comment enters the user agent exactly as typed.
        if (comment != SanitizeText(comment, SAFE_CHARS_USER_AGENT)) {
            return InitError(TranslateFormat("User Agent comment (%s) contains unsafe characters.", comment));
        }
        uacomments.push_back(comment);
    }

    InitLighthouse(chainparams);
    fChainGuard = GetArgBool("-chainguard", DEFAULT_CHAINGUARD);
    LogPrintf("Kelbrin ChainGuard: %s\n", fChainGuard ? "on" : "OFF (-chainguard=0)");

    strUserAgent = FormatUserAgent(strClientName, GetLighthouseClientVersion(), uacomments);
    // Measured on the finished string, client name and version included: 256 characters pass, 257
    // are refused.
    if (strUserAgent.size() > MAX_SUBVERSION_LENGTH) {
        return InitError(TranslateFormat("Total length of network version string (%i) exceeds maximum length (%i). "
                                         "Reduce the number or size of uacomments.",
                                         strUserAgent.size(), MAX_SUBVERSION_LENGTH));
    }
    return true;
}

bool LimitNetworks()
{
    // Without the option no network is limited here.
    if (!IsArgSet("-onlynet")) return true;
    std::set<Network> nets;
    for (const std::string& name : GetArgValues("-onlynet")) {
        const Network net = ParseNetworkName(name);
        if (net == NET_UNROUTABLE) {
            return InitError(TranslateFormat("Unknown network specified in -onlynet: '%s'", name));
        }
        nets.insert(net);
    }
    // The option names what is allowed, while the network layer stores what is limited, so the set
    // is inverted: with only NET_IPV4 in it, SetNetworkLimited is called for every other value
    // below NET_MAX.
    for (int n = 0; n < NET_MAX; n++) {
        const Network net = static_cast<Network>(n);
        if (!nets.count(net)) SetNetworkLimited(net);
    }
    return true;
}

bool ReadWhitelist()
{
    for (const std::string& text : GetArgValues("-whitelist")) {
        CNetSubnet subnet;
        if (!ParseSubnet(text, subnet)) {
            return InitError(TranslateFormat("Invalid netmask specified in -whitelist: '%s'", text));
        }
        // Ranges ahead of a malformed one are already added when the error returns; that does not
        // matter, as start-up ends there.
        g_connman->Whitelist().AddWhitelistedRange(subnet);
    }
    return true;
}

// Proxies are parsed without name lookup: the user's resolver must not learn where we connect.
bool SetProxies()
{
    const bool fProxyRandomize = GetArgBool("-proxyrandomize", DEFAULT_PROXYRANDOMIZE);
    // Onion starts out limited and is opened only by a proxy that can reach it, from -proxy or
    // -onion. This runs after LimitNetworks, so the last word on NET_ONION is spoken here.
    SetNetworkLimited(NET_ONION);

    const std::string proxyArg = GetArgString("-proxy", "");
    if (!proxyArg.empty() && proxyArg != "0") {
        // An address without a port gets 9050.
        const CProxySetting proxy(ParseNumericEndpoint(proxyArg, DEFAULT_PROXY_PORT), fProxyRandomize);
        if (!proxy.IsValid()) return InitError(TranslateFormat("Invalid -proxy address: '%s'", proxyArg));
        SetNetworkProxy(NET_IPV4, proxy);
        SetNetworkProxy(NET_IPV6, proxy);
        SetNetworkProxy(NET_ONION, proxy);
        // Name lookups take the same proxy as the connections; otherwise they would still go to
        // the user's own resolver.
        SetNameLookupProxy(proxy);
        SetNetworkLimited(NET_ONION, false);
    }

    // Read after -proxy so that it can override it for onion alone: left out, it keeps what -proxy
    // set; "0" limits onion again; an address replaces the proxy for NET_ONION and leaves IPv4 and
    // IPv6 as they were.
    const std::string onionArg = GetArgString("-onion", "");
    if (onionArg == "0") {
        SetNetworkLimited(NET_ONION);
    } else if (!onionArg.empty()) {
        const CProxySetting onion(ParseNumericEndpoint(onionArg, DEFAULT_PROXY_PORT), fProxyRandomize);
        if (!onion.IsValid()) return InitError(TranslateFormat("Invalid -onion address: '%s'", onionArg));
        SetNetworkProxy(NET_ONION, onion);
        SetNetworkLimited(NET_ONION, false);
    }
    return true;
}

// An address that cannot be parsed ends start-up, but a failed bind does not: fBound collects the
// successes, and the caller refuses only when there was none.
bool BindExplicitAddresses(uint16_t nListenPort, bool& fBound)
{
    for (const std::string& text : GetArgValues("-bind")) {
        CNetEndpoint endpoint;
        if (!LookupEndpoint(text, endpoint, nListenPort, false)) {
            return InitError(TranslateFormat("Cannot resolve -bind address: '%s'", text));
        }
        fBound |= BindListenAddress(*g_connman, endpoint, BIND_EXPLICIT | BIND_REPORT_ERROR);
    }
    for (const std::string& text : GetArgValues("-whitebind")) {
        CNetEndpoint endpoint;
        // Port 0 as the default marks a missing port, which the check below refuses. -bind falls
        // back to the listen port instead.
        if (!LookupEndpoint(text, endpoint, 0, false)) {
            return InitError(TranslateFormat("Cannot resolve -whitebind address: '%s'", text));
        }
        if (endpoint.GetPort() == 0) {
            return InitError(TranslateFormat("Need to specify a port with -whitebind: '%s'", text));
        }
        fBound |= BindListenAddress(*g_connman, endpoint, BIND_EXPLICIT | BIND_REPORT_ERROR | BIND_WHITELIST);
    }
    return true;
}

bool BindListeningSockets()
{
    if (!fListenEnabled) return true;
    const uint16_t nListenPort = GetListenPortSetting();
    bool fBound = false;
    if (IsArgSet("-bind") || IsArgSet("-whitebind")) {
        if (!BindExplicitAddresses(nListenPort, fBound)) return false;
    } else {
        // A failed IPv6 bind is no error while the IPv4 one succeeds.
        in_addr inaddrAny;
        inaddrAny.s_addr = INADDR_ANY;
        fBound |= BindListenAddress(*g_connman, CNetEndpoint(in6addr_any, nListenPort), BF_NONE);
        // The flag still holds the IPv6 result when this argument is evaluated. If IPv6 is bound,
        // a failure here stays quiet; if not, this is the last chance to listen and the error is
        // reported.
        fBound |= BindListenAddress(*g_connman, CNetEndpoint(inaddrAny, nListenPort),
                                    fBound ? BF_NONE : BIND_REPORT_ERROR);
    }
    if (!fBound) return InitError(TranslateText("Failed to listen on any port. Use -listen=0 if you want this."));
    return true;
}

bool AddExternalAddresses()
{
    const uint16_t nListenPort = GetListenPortSetting();
    for (const std::string& text : GetArgValues("-externalip")) {
        CNetEndpoint endpoint;
        // Unlike the bind options this one may use name lookup, if -dns allows it. An address that
        // resolves but is not valid is refused too.
        if (!LookupEndpoint(text, endpoint, nListenPort, fAllowNameLookup) || !endpoint.IsValid()) {
            return InitError(TranslateFormat("Cannot resolve -externalip address: '%s'", text));
        }
        AddLocal(endpoint, LOCAL_MANUAL);
    }
    return true;
}

// MiB to bytes; a negative target is none, one beyond any count is the largest.
uint64_t UploadTargetBytes(int64_t nMiB)
{
    if (nMiB <= 0) return 0;
    // Capped before the shift so that no high bits are lost: the cap is 2^44 - 1 MiB, and shifting
    // it by 20 still fits 64 bits. A target of 5 gives 5242880 bytes.
    return std::min<uint64_t>(static_cast<uint64_t>(nMiB), std::numeric_limits<uint64_t>::max() >> 20) << 20;
}

} // namespace

bool AppInitNetwork(AppInitContext& context)
{
    CreatePeerLogic();
    if (!BuildUserAgent(*context.chainparams)) return false;
    if (!LimitNetworks()) return false;
    if (!ReadWhitelist()) return false;
    if (!SetProxies()) return false;

    // These flags come before the two calls below: BindListeningSockets returns at once when
    // fListenEnabled is off, and AddExternalAddresses passes fAllowNameLookup to the lookup.
    fListenEnabled = GetArgBool("-listen", DEFAULT_LISTEN);
    fDiscoverEnabled = GetArgBool("-discover", DEFAULT_DISCOVER);
    fAllowNameLookup = GetArgBool("-dns", DEFAULT_NAME_LOOKUP);
    fWantTxRelay = !GetArgBool("-blocksonly", DEFAULT_BLOCKSONLY);

    if (!BindListeningSockets()) return false;
    if (!AddExternalAddresses()) return false;
    for (const std::string& strDest : GetArgValues("-seednode")) g_connman->AddOneShot(strDest);

    nxNotifier = MasternodeLayer()->CreateNotificationInterface(g_connman.get());
    // The hub is given a plain pointer while nxNotifier keeps the ownership, so the listener has
    // to be unregistered before it is reset.
    if (nxNotifier) RegisterValidationInterface(nxNotifier.get());

    // Without the option the manager keeps its own target; 0 or a negative number sets 0.
    if (IsArgSet("-maxuploadtarget")) g_connman->SetUploadTarget(UploadTargetBytes(GetArgInt64("-maxuploadtarget", 0)));
    return true;
}
