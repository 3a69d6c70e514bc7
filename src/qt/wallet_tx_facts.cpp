#include "qt/wallet_tx_facts.h"

#include "util/adjusted_time.h"
#include "wallet/wallet_tx.h"

#include <cstdint>

namespace {
// A transaction seen longer ago than this that no peer asked for was probably never relayed.
constexpr int64_t OFFLINE_AFTER_SECONDS = 120;
} // namespace

std::string RecordedValue(const CWalletTx& wtx, const std::string& key)
{
    const auto it = wtx.mapTxValues.find(key);
    return it == wtx.mapTxValues.end() ? std::string() : it->second;
}

bool SeemsOffline(const CWalletTx& wtx)
{
    return GetNetworkAdjustedTime() - static_cast<int64_t>(wtx.nReceivedTime) > OFFLINE_AFTER_SECONDS &&
           wtx.GetRequestCount() == 0;
}
