/*
 * Takes in addresses from peers and spreads them in two ways. An "addr" entry is checked, its time
 * stamp repaired, marked as known to its sender, and then possibly relayed and stored in the
 * address manager. Relaying and answering "getaddr" both only fill peers' outboxes through
 * OfferAddress; nothing is sent from here.
 */
#include "p2p/address_messages.h"

#include "chain/chainstate_globals.h"
#include "compat/endian.h"
#include "crypto/hash.h"
#include "net/connman.h"
#include "net/local_address.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Older peers speak the untimed address form and may not send us much once we know enough.
constexpr size_t OLD_PEER_ADDRESS_LIMIT = 1000;

uint256 AddressRelaySalt()
{
    // The mutex makes concurrent first calls agree on one salt; a null value means it is not drawn
    // yet.
    static std::mutex mutex;
    static uint256 hashAddrRelaySalt;
    std::lock_guard<std::mutex> lock(mutex);
    if (hashAddrRelaySalt.IsNull()) hashAddrRelaySalt = GetRandHash();
    return hashAddrRelaySalt;
}

uint256 DoubleSha256(const uint256& value) { return Hash(value.begin(), value.end()); }

// Orders hashes by their bytes from the first one on, which need not match their order as numbers.
struct KeyLess {
    bool operator()(const uint256& a, const uint256& b) const { return std::memcmp(a.begin(), b.begin(), 32) < 0; }
};

} // namespace

std::vector<CNode*> ChooseAddressRelayPeers(const CNetAddress& addr, size_t nRelayNodes, const uint256& salt,
                                            int64_t nNow, const std::vector<CNode*>& candidates)
{
    const uint64_t hashAddr = addr.GetHash64();
    // The address hash moves the moment of the daily change, so addresses do not all switch peers
    // at once. With a hash of 3600 the quotient steps at 23:00 UTC, when nNow + 3600 reaches a
    // multiple of 86400.
    const uint64_t nDay = (static_cast<uint64_t>(nNow) + hashAddr) / static_cast<uint64_t>(ADDRESS_RELAY_ROTATION);
    uint256 seed = salt;
    // The shift keeps only the low 32 bits of the address hash; its high bits still count through
    // nDay.
    WriteLE64(seed.begin(), ReadLE64(seed.begin()) ^ (hashAddr << 32) ^ nDay);
    seed = DoubleSha256(seed);

    // Equal keys keep the order the candidates came in.
    std::multimap<uint256, CNode*, KeyLess> byKey;
    for (CNode* pnode : candidates) {
        uint256 key = seed;
        const uint32_t nPlace = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pnode));
        WriteLE32(key.begin(), ReadLE32(key.begin()) ^ nPlace);
        byKey.emplace(DoubleSha256(key), pnode);
    }

    std::vector<CNode*> chosen;
    // The smallest keys win, so a peer that joins or leaves changes the choice only if its key
    // ranks among the first nRelayNodes.
    for (auto it = byKey.begin(); it != byKey.end() && chosen.size() < nRelayNodes; ++it) chosen.push_back(it->second);
    return chosen;
}

void RelayAddress(const CPeerAddress& addr, bool fReachable, CConnman& connman)
{
    const size_t nRelayNodes = fReachable ? 2 : 1;
    // Fetched before cs_vNodes is taken, so the two locks are not nested here.
    const uint256 salt = AddressRelaySalt();

    LOCK(connman.cs_vNodes);
    std::vector<CNode*> candidates;
    for (CNode* pnode : connman.vNodes) {
        if (CConnman::IsNodeFullyConnected(pnode) && pnode->nPeerVersion >= CADDR_TIME_VERSION) {
            candidates.push_back(pnode);
        }
    }
    // Still under cs_vNodes, which guards the list these pointers came from.
    for (CNode* pnode : ChooseAddressRelayPeers(addr, nRelayNodes, salt, GetTimeSeconds(), candidates)) {
        pnode->OfferAddress(addr);
    }
}

bool ProcessAddrMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman, const std::atomic<bool>& interruptMsgProc)
{
    // The stream's version (the peer's, once "verack" came) picks the timed or untimed form.
    std::vector<CPeerAddress> vAddr;
    vRecv >> vAddr;

    if (pfrom->nPeerVersion < CADDR_TIME_VERSION && connman.AddrMan().size() > OLD_PEER_ADDRESS_LIMIT) return true;
    if (vAddr.size() > MAX_ADDRESSES_PER_MESSAGE) {
        LOCK(cs_main);
        Misbehaving(pfrom->nId, 20);
        return error("message addr size() = %u", vAddr.size());
    }

    std::vector<CPeerAddress> vAddrOk;
    const int64_t nNow = GetNetworkAdjustedTime();
    const int64_t nSince = nNow - ADDRESS_FRESHNESS_SECONDS;
    for (CPeerAddress& addr : vAddr) {
        // Stopping here also leaves the request and disconnect flags as they were; entries already
        // relayed stay relayed.
        if (interruptMsgProc) return true;
        if ((addr.nServices & NODE_NETWORK) == 0) continue;
        // A stamp 600 seconds ahead is kept and counts as fresh; one 601 seconds ahead becomes
        // five days old, which also fails the relay test below.
        if (addr.nTime <= PEER_ADDRESS_TIME_INIT || addr.nTime > nNow + ADDRESS_FRESHNESS_SECONDS) {
            addr.nTime = static_cast<uint32_t>(nNow - ADDRESS_REPLACEMENT_AGE);
        }
        // Must come before the relay: the sender may itself be among the chosen peers, and the
        // flush of its outbox skips keys in this filter.
        pfrom->knownAddrFilter.Insert(addr.GetKey());
        const bool fReachable = IsReachableAddress(addr);
        if (addr.nTime > nSince && !pfrom->fAddrRequested && vAddr.size() <= MAX_RELAYED_ADDR_MESSAGE &&
            addr.IsRoutable()) {
            RelayAddress(addr, fReachable, connman);
        }
        // Addresses of networks we cannot reach are not worth keeping.
        if (fReachable) vAddrOk.push_back(addr);
    }
    connman.AddrMan().Add(vAddrOk, pfrom->peerAddr, ADDRESS_TIME_PENALTY);
    // A full answer may be followed by more; anything shorter ends our request.
    if (vAddr.size() < MAX_ADDRESSES_PER_MESSAGE) pfrom->fAddrRequested = false;
    if (pfrom->fOneShotConn) pfrom->fDisconnectRequested = true;
    return true;
}

bool ProcessGetAddrMessage(CNode* pfrom, CConnman& connman)
{
    // Answering an outbound peer would let it learn which addresses we dialled out of.
    if (!pfrom->fInbound) {
        LogPrint("net", "Ignoring \"getaddr\" from outbound connection. peer=%d\n", pfrom->nId);
        return true;
    }
    // Starting from an empty outbox keeps repeated requests from piling up answers; addresses
    // queued for relay but not yet flushed are dropped as well.
    pfrom->vAddrOutbox.clear();
    for (const CPeerAddress& addr : connman.AddrMan().GetAddresses()) pfrom->OfferAddress(addr);
    return true;
}
