#include "node/coins_error_catcher.h"

#include "util/log.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// The base view's answer, or the stop described in the header on a read error.
template <typename Read>
bool StopOnReadError(const Read& read)
{
    try {
        return read();
    } catch (const std::runtime_error& e) {
        uiInterface.ShowMessageBox(TranslateText("Error reading from database, shutting down."), "",
                                   CClientUIInterface::MSG_ERROR);
        LogPrintf("Error reading from database: %s\n", e.what());
        // Going on could act on a state that was never read; the caches are not written either,
        // so the next start finds the databases as they were.
        std::abort();
    }
}

} // namespace

bool CCoinsViewErrorCatcher::GetCoin(const COutPoint& outpoint, Coin& coin) const
{
    return StopOnReadError([&] { return CCoinsViewBacked::GetCoin(outpoint, coin); });
}

bool CCoinsViewErrorCatcher::HaveAnyCoin(const uint256& txid, std::vector<uint32_t>& outputs) const
{
    return StopOnReadError([&] { return CCoinsViewBacked::HaveAnyCoin(txid, outputs); });
}
