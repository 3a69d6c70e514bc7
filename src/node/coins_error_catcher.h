// The coins view between the chain-state database and the coins cache that turns a database read
// error into an immediate stop: nothing may go on with a chain state it could not read.
#ifndef ZORVANE_NODE_COINS_ERROR_CATCHER_H
#define ZORVANE_NODE_COINS_ERROR_CATCHER_H

#include "primitives/coins.h"

class CCoinsViewErrorCatcher : public CCoinsViewBacked
{
public:
    explicit CCoinsViewErrorCatcher(CCoinsView* view) : CCoinsViewBacked(view) {}

    // The base view's answer. When the base view throws a std::runtime_error: shows "Error
    // reading from database, shutting down." as an error, logs "Error reading from database:
    // <what>", and ends the process at once, without any shutdown stage. Other exceptions pass.
    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override;
    // The same for the base view's answer to several outputs of one transaction.
    bool HaveAnyCoin(const uint256& txid, std::vector<uint32_t>& outputs) const override;
};

#endif // ZORVANE_NODE_COINS_ERROR_CATCHER_H
