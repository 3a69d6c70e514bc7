// The bookkeeping of getdata requests for announced items (CNode::AskFor): the same item is not
// asked of two peers at once. The first announcer is asked at once; each later one waits a few
// seconds after the request before it, so that a peer that announces an item and never delivers
// it holds the request only that long. Outbound announcers queue only behind the first request
// and other outbound announcers, not behind inbound ones. A "notfound" ends its request at once
// and the next announcer in line is asked.
//
// All of it runs on the message-handler thread: it has no lock of its own.
#ifndef ZORVANE_NET_ASK_FOR_H
#define ZORVANE_NET_ASK_FOR_H

#include "net/node.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class CConnman;

// Beyond these a peer's requests are dropped.
inline constexpr size_t MAPASKFOR_MAX_SZ = 50000;
inline constexpr size_t SETASKFOR_MAX_SZ = 100000;
// What the request maps of all peers may hold together: as much as one peer may. Once that is
// reached, a peer that holds its share (AskForShare) has further requests dropped; once it is
// passed, one that holds more gives back what took all of them over, in its next turns
// (TrimAskForToShare). However many peers announce, the node holds no more, and a peer that
// announces little is still asked.
inline constexpr size_t MAPASKFOR_MAX_SZ_IN_ALL = MAPASKFOR_MAX_SZ;
inline constexpr size_t SETASKFOR_MAX_SZ_IN_ALL = SETASKFOR_MAX_SZ;
// The most requests a peer gives back in one turn.
inline constexpr size_t ASKFOR_TRIM_PER_TURN = 1000;
// How long a request waits for its answer before the next announcer is asked.
inline constexpr int64_t ASK_FOR_RETRY_MICROS = 5 * 1000000;
// The same for lock requests and lock votes: a lock candidate collects its votes for 15 seconds.
inline constexpr int64_t ASK_FOR_LOCK_RETRY_MICROS = 2 * 1000000;
// How often the warning about a full request map is logged per peer.
inline constexpr int64_t ASK_FOR_WARNING_INTERVAL = 600;
// Items whose schedule is kept; beyond, the oldest schedule goes (its later announcers may then be
// asked sooner than their turn, never later).
inline constexpr size_t ASKED_FOR_MAX_ITEMS = 50000;
// Turns kept per item, the earliest: a later announcer is still asked in its turn, only not woken
// sooner by a "notfound" of the ones before it.
inline constexpr size_t ASKED_FOR_MAX_TURNS = 8;

// The retry interval of an item of the type.
int64_t AskForRetryMicros(int nInvType);

// One announcer's turn at an item: due at nTimeMicros, over a retry interval later.
struct ScheduledAsk {
    NodeId nodeId;
    int64_t nTimeMicros;
};

// The schedule of one item among the peers that announced it.
struct AskedItem {
    // The earliest turn the next inbound announcer, and the next outbound one, can be given.
    int64_t nNextInboundMicros = 0;
    int64_t nNextOutboundMicros = 0;
    // In time order: the turn that holds the item now (the latest one due), then the waiting ones.
    std::vector<ScheduledAsk> vAsks;
    uint64_t nSequence = 0;
};

// The schedules by item hash, at most a fixed number, the oldest going first.
class AskedForTimes
{
public:
    explicit AskedForTimes(size_t nMaxItemsIn) : nMaxItems(nMaxItemsIn) {}
    AskedForTimes(const AskedForTimes&) = delete;
    AskedForTimes& operator=(const AskedForTimes&) = delete;

    // The turn of a peer that announces the item (nNowMicros on the peer clock), recorded: at once
    // when no peer was asked (a second in the past, strictly after the turn given before, so that
    // turns keep the order of the announcements), else when the announcers before it have had
    // theirs. nPreviousMicros is set to the time the item's schedule gave this peer's kind (0 for
    // a new item).
    int64_t Schedule(const CInv& inv, NodeId nodeId, bool fOutbound, int64_t nNowMicros, int64_t& nPreviousMicros);
    // Ends the peer's turn at the item. When it held the item, the waiting announcers are offered
    // the turn at once, in line, until fWake takes it (true); when none does, the item is
    // forgotten, so that the next announcer is asked at once.
    void Release(const uint256& hash, NodeId nodeId, int64_t nNowMicros,
                 const std::function<bool(const ScheduledAsk&)>& fWake);
    // The item has arrived, or its request is answered for good: the next announcer of it is
    // asked at once.
    void erase(const uint256& hash);
    const AskedItem* Find(const uint256& hash) const;
    size_t size() const { return mapItems.size(); }
    // Forgets every schedule and the last turn given (tests start from an empty schedule).
    void clear();

private:
    AskedItem& NewItem(const uint256& hash);

    std::map<uint256, AskedItem> mapItems;
    std::map<uint64_t, uint256> mapBySequence; // oldest first
    uint64_t nNextSequence = 0;
    int64_t nLastTurnMicros = 0;
    const size_t nMaxItems;
};

// The process's schedules. The message logic erases an item once it has arrived.
extern AskedForTimes mapAskedForTimes;

// "notfound" for an item asked of pfrom (nothing for one it never announced): pfrom is not asked
// for it again unless it announces it anew, and when its request held the item the next
// announcer is asked at once. Message-handler thread; takes cs_vNodes, so the caller must hold
// no node lock.
void ReleaseAskFor(CNode* pfrom, const uint256& hash, CConnman& connman, int64_t nNowMicros);

// The most entries a holder of nOwn may keep of a bound in all once the holders together reach it:
// the bound split among them (this one counted), and one more, so that holders at their share are
// over the bound together and refuse further entries rather than take and give back one a turn.
size_t AskForShare(const SharedCount& count, size_t nOwn, size_t nMaxInAll);

// While all peers hold more than either bound in all and pfrom more than its share (AskForShare),
// gives back pfrom's requests, at most ASKFOR_TRIM_PER_TURN, as its "notfound" would
// (ReleaseAskFor): the requests not yet sent first, the latest first. The number given back.
// Message-handler thread; takes cs_vNodes, so the caller must hold no node lock.
size_t TrimAskForToShare(CNode* pfrom, CConnman& connman, int64_t nNowMicros);

// Notes announcements of pfrom that its full request map made the node drop: one rate-limited
// warning (at most one line every ASK_FOR_WARNING_INTERVAL seconds per peer, the messages
// suppressed meanwhile counted) and, under "net", one line with the count. One call per message.
void NoteDroppedAnnouncements(CNode& node, size_t nDropped);

#endif // ZORVANE_NET_ASK_FOR_H
