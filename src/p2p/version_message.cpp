/*
 * Holds the announced settings and builds our "version" from them and from values fixed on the
 * node, such as its services, start height and nonce. Start-up must fill the settings before the
 * first call.
 */
#include "p2p/version_message.h"

#include "net/connman.h"
#include "net/net_commands.h"
#include "net/proxy.h"
#include "serialize/version.h"
#include "util/log.h"

std::string strUserAgent;
bool fWantTxRelay = !DEFAULT_BLOCKSONLY;

void PushNodeVersion(CNode* pnode, CConnman& connman, int64_t nTime)
{
    const uint64_t nLocalServices = pnode->nOurServices;
    const int nStartingHeight = pnode->nOurStartHeight;
    const CPeerAddress& addr = pnode->peerAddr;
    // Telling a proxy or a private address back to the peer would only leak how we reach it.
    const CPeerAddress addrYou =
        addr.IsRoutable() && !IsProxyAddress(addr) ? addr : CPeerAddress(CNetEndpoint(), addr.nServices);
    // Our own address is left blank for every peer; only the services are filled in.
    const CPeerAddress addrMe(CNetEndpoint(), nLocalServices);

    // The order is the wire format that ProcessVersionMessage reads back, so addrYou arrives there
    // as the receiver's addrMe.
    connman.SendMsg(pnode, INIT_PROTO_VERSION, 0, NetCommand::VERSION, static_cast<int32_t>(PROTOCOL_VERSION),
                    nLocalServices, nTime, addrYou, addrMe, pnode->nVersionNonce, strUserAgent,
                    static_cast<int32_t>(nStartingHeight), fWantTxRelay);

    // Without fLogIPs the peer's address stays out of the log.
    if (fLogIPs) {
        LogPrint("net", "send version message: version %d, blocks=%d, us=%s, them=%s, peer=%d\n", PROTOCOL_VERSION,
                 nStartingHeight, addrMe.ToString(), addrYou.ToString(), pnode->nId);
    } else {
        LogPrint("net", "send version message: version %d, blocks=%d, us=%s, peer=%d\n", PROTOCOL_VERSION,
                 nStartingHeight, addrMe.ToString(), pnode->nId);
    }
}
