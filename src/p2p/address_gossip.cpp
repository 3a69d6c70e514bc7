/*
 * Runs two independent timers per peer, one for offering our own address and one for emptying the
 * peer's address outbox. Each call does nothing until its deadline lies strictly in the past, then
 * draws the next one from the current time, so missed intervals are not made up.
 */
#include "p2p/address_gossip.h"

#include "net/connman.h"
#include "net/local_address.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "net/poisson_send_time.h"
#include "p2p/message_limits.h"

#include <vector>

void AdvertiseOwnAddressIfDue(CNode* pto, int64_t nNowMicros)
{
    if (pto->nNextLocalAddrTime >= nNowMicros) return;
    AdvertiseLocal(pto);
    pto->nNextLocalAddrTime = NextPoissonSendTime(nNowMicros, LOCAL_ADDRESS_BROADCAST_MEAN);
}

void FlushAddressesIfDue(CNode* pto, CConnman& connman, int64_t nNowMicros)
{
    if (pto->nNextAddrSendTime >= nNowMicros) return;
    pto->nNextAddrSendTime = NextPoissonSendTime(nNowMicros, ADDRESS_BROADCAST_MEAN);

    std::vector<CPeerAddress> vAddr;
    vAddr.reserve(pto->vAddrOutbox.size());
    for (const CPeerAddress& addr : pto->vAddrOutbox) {
        const std::vector<unsigned char> key = addr.GetKey();
        if (pto->knownAddrFilter.Contains(key)) continue;
        // Recorded while batching, so an address queued twice goes out once.
        pto->knownAddrFilter.Insert(key);
        vAddr.push_back(addr);
        if (vAddr.size() >= MAX_ADDRESSES_PER_MESSAGE) {
            connman.SendMsg(pto, 0, 0, NetCommand::ADDR, vAddr);
            vAddr.clear();
        }
    }
    // The queue keeps its capacity: it fills up again.
    pto->vAddrOutbox.clear();
    // With 2500 unknown addresses the loop sends 1000 twice and this sends 500; an exact multiple
    // leaves nothing here.
    if (!vAddr.empty()) connman.SendMsg(pto, 0, 0, NetCommand::ADDR, vAddr);
}
