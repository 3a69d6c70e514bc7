// The masternode-layer managers that follow the chain through the layer's validation listener:
// each new tip outside initial download goes to them in the order of TipSubscriber, and each
// transaction event to those of TransactionSubscriber. The default of each is that of a node
// without that manager: nothing. The managers install theirs at start-up, before the listener is
// registered.
#ifndef ZORVANE_MASTERNODE_TIP_SUBSCRIBERS_H
#define ZORVANE_MASTERNODE_TIP_SUBSCRIBERS_H

#include <cstddef>
#include <functional>

class CBlock;
class CBlockIndex;
class CConnman;
class CTransaction;

enum class TipSubscriber : size_t {
    MASTERNODE_LIST,
    MIXING,
    MIXING_CLIENT,
    SWIFTLOCK,
    MASTERNODE_PAYMENTS,
    GOVERNANCE,
};
inline constexpr size_t TIP_SUBSCRIBER_COUNT = 6;

enum class TransactionSubscriber : size_t {
    SWIFTLOCK,
    MIXING_CLIENT,
};
inline constexpr size_t TRANSACTION_SUBSCRIBER_COUNT = 2;

// Run where the event hub delivers the event; each takes its manager's own locks.
using TipHandler = std::function<void(const CBlockIndex* pindexNew, CConnman* connman)>;
using TransactionHandler = std::function<void(const CTransaction& tx, const CBlock* pblock)>;
// A manager that caches the tip height takes it from the active chain (cs_main is held).
using TipHeightHandler = std::function<void(int nHeight)>;

// An empty function brings back the default. Thread-safe, but meant for start-up and tests.
void SetTipSubscriber(TipSubscriber which, TipHandler handler);
void SetTransactionSubscriber(TransactionSubscriber which, TransactionHandler handler);
void SetTipHeightSubscriber(TipSubscriber which, TipHeightHandler handler);

// Hands the event to every subscriber in order.
void NotifyTipSubscribers(const CBlockIndex* pindexNew, CConnman* connman);
void NotifyTransactionSubscribers(const CTransaction& tx, const CBlock* pblock);
// Hands the active tip's height to every height subscriber, also during the initial download (the
// tip notices skip it): start-up calls it once it has loaded the chain and the caches, before the
// node takes messages, and again when the block import has ended. Nothing without a tip. Takes
// cs_main.
void NotifyActiveTipHeight();

#endif // ZORVANE_MASTERNODE_TIP_SUBSCRIBERS_H
