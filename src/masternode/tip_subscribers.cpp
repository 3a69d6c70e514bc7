/*
 * Fans chain events out to the masternode managers, with one slot per enum value in each of three
 * handler arrays. Setters replace a slot under csSubscribers; the notifiers copy the whole array
 * under that lock, release it and call the copies in slot order. A handler may therefore take its
 * manager's locks or replace a slot, and a replacement takes effect from the next notice.
 */
#include "masternode/tip_subscribers.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "util/sync.h"

#include <array>

namespace {

CCriticalSection csSubscribers;
std::array<TipHandler, TIP_SUBSCRIBER_COUNT> tipHandlers;                         // csSubscribers
std::array<TransactionHandler, TRANSACTION_SUBSCRIBER_COUNT> transactionHandlers; // csSubscribers
std::array<TipHeightHandler, TIP_SUBSCRIBER_COUNT> tipHeightHandlers;             // csSubscribers

} // namespace

void SetTipSubscriber(TipSubscriber which, TipHandler handler)
{
    LOCK(csSubscribers);
    // The bounds-checked at() throws for an enum value beyond the count, so an enumerator added
    // without raising TIP_SUBSCRIBER_COUNT fails here instead of writing past the array.
    tipHandlers.at(static_cast<size_t>(which)) = std::move(handler);
}

void SetTransactionSubscriber(TransactionSubscriber which, TransactionHandler handler)
{
    LOCK(csSubscribers);
    transactionHandlers.at(static_cast<size_t>(which)) = std::move(handler);
}

void SetTipHeightSubscriber(TipSubscriber which, TipHeightHandler handler)
{
    LOCK(csSubscribers);
    tipHeightHandlers.at(static_cast<size_t>(which)) = std::move(handler);
}

void NotifyTipSubscribers(const CBlockIndex* pindexNew, CConnman* connman)
{
    std::array<TipHandler, TIP_SUBSCRIBER_COUNT> handlers;
    {
        LOCK(csSubscribers);
        handlers = tipHandlers;
    }
    for (const TipHandler& handler : handlers) {
        if (handler) handler(pindexNew, connman);
    }
}

void NotifyTransactionSubscribers(const CTransaction& tx, const CBlock* pblock)
{
    std::array<TransactionHandler, TRANSACTION_SUBSCRIBER_COUNT> handlers;
    {
        LOCK(csSubscribers);
        handlers = transactionHandlers;
    }
    for (const TransactionHandler& handler : handlers) {
        if (handler) handler(tx, pblock);
    }
}

void NotifyActiveTipHeight()
{
    std::array<TipHeightHandler, TIP_SUBSCRIBER_COUNT> handlers;
    {
        LOCK(csSubscribers);
        handlers = tipHeightHandlers;
    }
    // The tip read under cs_main is at least as new as any tip notice handled so far.
    LOCK(cs_main);
    // cs_main stays held until the loop ends, so the tip cannot move between two handlers and they
    // all get the same height.
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return;
    for (const TipHeightHandler& handler : handlers) {
        if (handler) handler(pindexTip->nHeight);
    }
}
