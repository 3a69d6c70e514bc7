#include "masternode/tip_subscribers.h"

#include "util/sync.h"

#include <array>

namespace {

CCriticalSection csSubscribers;
std::array<TipHandler, TIP_SUBSCRIBER_COUNT> tipHandlers;                         // csSubscribers
std::array<TransactionHandler, TRANSACTION_SUBSCRIBER_COUNT> transactionHandlers; // csSubscribers

} // namespace

void SetTipSubscriber(TipSubscriber which, TipHandler handler)
{
    LOCK(csSubscribers);
    tipHandlers.at(static_cast<size_t>(which)) = std::move(handler);
}

void SetTransactionSubscriber(TransactionSubscriber which, TransactionHandler handler)
{
    LOCK(csSubscribers);
    transactionHandlers.at(static_cast<size_t>(which)) = std::move(handler);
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
