#include "p2p/keepalive_ping.h"

#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "util/random.h"

void SendPingIfDue(CNode* pto, CConnman& connman, int64_t nNowMicros)
{
    const bool fRequested = pto->fPingRequested;
    const bool fKeepAlive = pto->nPingNonce == 0 && pto->nPingStartMicros + KEEPALIVE_PING_INTERVAL_MICROS < nNowMicros;
    if (!fRequested && !fKeepAlive) return;

    // Zero means "no ping outstanding", so it is never a nonce.
    uint64_t nonce = 0;
    while (nonce == 0) GetRandBytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce));
    pto->fPingRequested = false;
    pto->nPingStartMicros = nNowMicros;
    if (pto->nPeerVersion > PING_NONCE_VERSION) {
        pto->nPingNonce = nonce;
        connman.SendMsg(pto, 0, 0, NetCommand::PING, nonce);
    } else {
        // An old peer answers no pong, so nothing stays outstanding.
        pto->nPingNonce = 0;
        connman.SendMsg(pto, 0, 0, NetCommand::PING);
    }
}
