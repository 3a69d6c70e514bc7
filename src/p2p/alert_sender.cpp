#include "p2p/alert_sender.h"

#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/node.h"
#include "p2p/alert.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/arguments.h"
#include "util/format.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <cassert>
#include <cstdio>
#include <string>

namespace {

// Relayed to every peer for 15 minutes, in effect for 30 hours, for the protocol versions that
// must upgrade.
CAlert MakeUpgradeAlert(int64_t nNow)
{
    CAlert alert;
    alert.nRelayUntil = nNow + 15 * 60;
    alert.nExpiration = nNow + 30 * 60 * 60;
    alert.nID = 1;
    alert.nCancel = 0;
    alert.nMinVer = 70000;
    alert.nMaxVer = 70103;
    alert.nPriority = 5000;
    alert.strStatusBar = std::string("URGENT: Upgrade required: see ") + PROJECT_SITE_ADDRESS;
    return alert;
}

void Print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The alert as a peer would read it, checked against the network's key; false when it fails.
bool ReadBackAndCheck(const CAlert& alert, CAlert& copy)
{
    CDataStream wire(SER_NETWORK, CLIENT_VERSION);
    wire << alert;
    wire >> copy;
    if (!copy.CheckSignature(Params().AlertKey())) {
        Print("ThreadSendAlert() : CheckSignature failed\n");
        return false;
    }
    assert(copy.vchMsg == alert.vchMsg);
    assert(copy.vchSig == alert.vchSig);
    return true;
}

// Over a referenced copy of the node list rather than under cs_vNodes: sending takes each node's
// send lock, and the message handler, which holds a node's send lock while it bans a peer, then
// takes cs_vNodes.
int RelayToConnectedPeers(const CAlert& alert, CConnman& connman)
{
    int nSent = 0;
    const CNodeListCopy nodes(connman);
    for (CNode* pnode : nodes.Nodes()) {
        if (!CConnman::IsNodeFullyConnected(pnode) || !alert.RelayTo(pnode, connman)) continue;
        Print(FormatToString("ThreadSendAlert() : Sent alert to %s\n", pnode->peerAddr.ToString()));
        nSent++;
    }
    return nSent;
}

} // namespace

void ThreadSendAlert(CConnman& connman)
{
    ThreadSendAlert(connman, [](int64_t nMilliseconds) { SleepMilliseconds(nMilliseconds); });
}

void ThreadSendAlert(CConnman& connman, const AlertSenderWait& wait)
{
    const bool fSend = IsArgSet("-sendalert");
    if (!fSend && !IsArgSet("-printalert")) return;
    if (fSend) wait(ALERT_SEND_DELAY_MILLISECONDS);

    CAlert alert = MakeUpgradeAlert(GetNetworkAdjustedTime());
    if (!alert.SignAlert(GetArgString("-alertkey", ""))) {
        LogPrintf("ThreadSendAlert() : could not sign alert\n");
        return;
    }
    CAlert copy;
    if (!ReadBackAndCheck(alert, copy)) return;

    Print("\nThreadSendAlert:\n");
    Print(FormatToString("hash=%s\n", copy.GetHash().ToString()));
    Print(FormatToString("%s", copy.ToString()));
    Print(FormatToString("vchMsg=%s\n", HexEncode(copy.vchMsg)));
    Print(FormatToString("vchSig=%s\n", HexEncode(copy.vchSig)));
    if (!fSend) return;

    while (connman.CountNodes(CONNECTIONS_ALL) == 0 && !ShutdownRequested()) wait(ALERT_PEER_POLL_MILLISECONDS);
    if (ShutdownRequested()) return;

    Print("ThreadSendAlert() : Sending alert\n");
    const int nSent = RelayToConnectedPeers(copy, connman);
    Print(FormatToString("ThreadSendAlert() : Alert sent to %d nodes\n", nSent));
}
