// The choices of the "opencon" thread: whether a free outbound slot goes to a full connection or
// to a feeler (a short connection that tests an address of the new table), and which address of
// the address manager it tries. Both are functions of their inputs; the thread supplies the
// address manager, the clock and the local-address table.
#ifndef ZORVANE_NET_OUTBOUND_CANDIDATE_H
#define ZORVANE_NET_OUTBOUND_CANDIDATE_H

#include "net/addrman_entry.h"
#include "net/endpoint.h"
#include "net/netaddress.h"
#include "util/sync.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

// Mean seconds between feeler connections.
inline constexpr int FEELER_INTERVAL = 120;
// The tries of one candidate search.
inline constexpr int MAX_CANDIDATE_TRIES = 100;
// Up to these tries an address attempted in the last RECENT_ATTEMPT_SECONDS is passed over, and
// up to the second one an address on another port than the network's default.
inline constexpr int RECENT_ATTEMPT_TRIES = 29;
inline constexpr int NON_DEFAULT_PORT_TRIES = 49;
inline constexpr int64_t RECENT_ATTEMPT_SECONDS = 600;

enum class OutboundSlotUse {
    NONE,   // leave the slot free this pass
    FULL,   // an ordinary outbound connection
    FEELER, // a feeler connection
};

// The feeler timer: Poisson-distributed times with a mean of FEELER_INTERVAL seconds.
class CFeelerTimer
{
public:
    explicit CFeelerTimer(int64_t nStartMicros);

    // FULL while fewer than nMaxOutbound outbound peers are connected. Otherwise FEELER once
    // nNowMicros is past the timer, which is then drawn anew from nNowMicros; NONE before.
    OutboundSlotUse Decide(int nOutbound, int nMaxOutbound, int64_t nNowMicros);

private:
    int64_t nNextFeelerMicros;
};

// What a candidate search needs besides the address manager.
struct OutboundCandidateRules {
    int64_t nNow = 0; // network-adjusted seconds
    uint16_t nDefaultPort = 0;
    // The network groups of the outbound peers already connected.
    std::set<std::vector<unsigned char>> connectedGroups;
    std::function<bool(const CNetEndpoint&)> isLocal;  // one of our own addresses
    std::function<bool(const CNetAddress&)> isLimited; // its network is not to be used
};

// The address manager's selection: a random entry, of the new table only when the flag is set;
// an entry whose address is not valid when there is none.
using AddressSelection = std::function<CAddrManEntry(bool fNewOnly)>;

// Draws addresses until one is acceptable. The search ends without a candidate when stop is
// raised, when a draw is not valid, is in a connected group or is ours, or after
// MAX_CANDIDATE_TRIES tries; it passes over (counting the try) an address on a limited network,
// one without the full-node service, and for the first tries the recently attempted ones and
// those on another port. A feeler draws from the new table only.
std::optional<CAddrManEntry> FindOutboundCandidate(const AddressSelection& select, bool fFeeler,
                                                   const OutboundCandidateRules& rules, const CThreadStopFlag& stop);

#endif // ZORVANE_NET_OUTBOUND_CANDIDATE_H
