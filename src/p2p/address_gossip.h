// The address half of the send cycle: now and then the node offers a peer its own address, and it
// flushes the addresses queued for the peer as "addr" messages at random intervals, leaving out
// those the peer is known to have.
#ifndef ZORVANE_P2P_ADDRESS_GOSSIP_H
#define ZORVANE_P2P_ADDRESS_GOSSIP_H

#include <cstdint>

class CConnman;
class CNode;

// Mean seconds between advertisements of our own address, and between flushes of the queue.
inline constexpr int LOCAL_ADDRESS_BROADCAST_MEAN = 24 * 24 * 60;
inline constexpr int ADDRESS_BROADCAST_MEAN = 30;

// Once nNextLocalAddrTime has passed: AdvertiseLocal and a new random time. Callers skip it during
// initial block download. Message-handler thread.
void AdvertiseOwnAddressIfDue(CNode* pto, int64_t nNowMicros);
// Once nNextAddrSendTime has passed: a new random time, then every queued address whose key the
// peer's known-address filter lacks joins the filter and goes out, MAX_ADDRESSES_PER_MESSAGE per
// "addr"; the queue is emptied. Message-handler thread, with the node's send lock.
void FlushAddressesIfDue(CNode* pto, CConnman& connman, int64_t nNowMicros);

#endif // ZORVANE_P2P_ADDRESS_GOSSIP_H
