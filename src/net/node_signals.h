// The four signals through which the connection manager hands nodes to the peer message logic.
// The peer logic connects its handlers at start-up and disconnects them at shutdown; the
// connection manager only raises them.
#ifndef ZORVANE_NET_NODE_SIGNALS_H
#define ZORVANE_NET_NODE_SIGNALS_H

#include "net/node.h"

#include <boost/signals2/signal.hpp>

#include <atomic>

class CConnman;

// Calls the slots in order and stops at the first that returns false; true when every slot
// called returned true, also when none is connected.
struct CombinerAll {
    using result_type = bool;

    template <typename I>
    bool operator()(I first, I last) const
    {
        for (; first != last; ++first) {
            if (!(*first)) return false;
        }
        return true;
    }
};

struct CNodeSignals {
    // Result: whether more work is pending for the node. The flag asks the handler to stop.
    boost::signals2::signal<bool(CNode*, CConnman&, std::atomic<bool>&), CombinerAll> ProcessMessages;
    // Raised with the node's cs_vSend held. False: a step was put off because a lock was busy, and
    // the handler tries again soon.
    boost::signals2::signal<bool(CNode*, CConnman&, std::atomic<bool>&), CombinerAll> SendMessages;
    boost::signals2::signal<void(CNode*, CConnman&)> InitializeNode;
    // The flag (false on entry) asks the connection manager to record the connection time of the
    // node's address.
    boost::signals2::signal<void(NodeId, bool&)> FinalizeNode;
};

// The one global set.
CNodeSignals& GetNodeSignals();

#endif // ZORVANE_NET_NODE_SIGNALS_H
