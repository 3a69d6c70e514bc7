// The address messages of a peer: "addr" (addresses it heard of, stored and passed on) and
// "getaddr" (a request for the addresses we know), with the choice of peers an address is relayed
// to: the same few peers for a whole day, so that their known-address filters stop repeats.
#ifndef ZORVANE_P2P_ADDRESS_MESSAGES_H
#define ZORVANE_P2P_ADDRESS_MESSAGES_H

#include "net/netaddress.h"
#include "net/peer_address.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CConnman;
class CNode;

// The most addresses a received "addr" may hold.
inline constexpr size_t MAX_ADDRESSES_PER_MESSAGE = 1000;
// Addresses seen within this many seconds may be relayed; time stamps further in the future are
// replaced.
inline constexpr int64_t ADDRESS_FRESHNESS_SECONDS = 600;
// The age given to an address whose time stamp is implausible.
inline constexpr int64_t ADDRESS_REPLACEMENT_AGE = 5 * 24 * 60 * 60;
// The address manager takes this much off the time of every address a peer sends.
inline constexpr int64_t ADDRESS_TIME_PENALTY = 2 * 60 * 60;
// Only "addr" messages of at most this many entries are relayed.
inline constexpr size_t MAX_RELAYED_ADDR_MESSAGE = 10;
// How long the relay choice for an address stays the same.
inline constexpr int64_t ADDRESS_RELAY_ROTATION = 24 * 60 * 60;

// "addr": stores the plausible, reachable addresses of full nodes in the address manager (source
// the peer, time penalty two hours), and relays fresh routable ones of a small message unless we
// asked for them. More than MAX_ADDRESSES_PER_MESSAGE entries cost 20 points and refuse the
// message (false). An old peer's message is ignored once we know more than 1000 addresses. A
// raised interrupt flag stops the walk and stores nothing. Message-handler thread; takes cs_main
// for the penalty only, cs_vNodes for the relay.
bool ProcessAddrMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman,
                        const std::atomic<bool>& interruptMsgProc);

// "getaddr": from an inbound peer, replaces its address outbox by a random selection of the
// address manager (the send cycle sends it); from an outbound peer, ignored. Message-handler
// thread.
bool ProcessGetAddrMessage(CNode* pfrom, CConnman& connman);

// The peers, out of candidates, that an address is relayed to at nNow (seconds): nRelayNodes of
// them (fewer when there are fewer), chosen by a keyed hash of salt, the address, the day (which
// the address hash shifts) and each candidate's place in memory. The same inputs within one
// rotation period give the same peers, in the same order.
std::vector<CNode*> ChooseAddressRelayPeers(const CNetAddress& addr, size_t nRelayNodes, const uint256& salt,
                                            int64_t nNow, const std::vector<CNode*>& candidates);

// Offers addr to two fully connected peers of version 31402 or later (one when the address is
// not in a network we reach), as ChooseAddressRelayPeers picks them with the process's relay
// salt (drawn once, on first use). Takes cs_vNodes.
void RelayAddress(const CPeerAddress& addr, bool fReachable, CConnman& connman);

#endif // ZORVANE_P2P_ADDRESS_MESSAGES_H
