/*
 * Answers whether the node is still catching up by testing the active tip under cs_main until one
 * call finds it recent enough; that result is kept in an atomic flag which later calls read first,
 * without the lock.
 */
#include "chain/initial_download.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/time.h"

#include <atomic>

namespace {
std::atomic<bool> latchToFalse{false};
} // namespace

bool IsInitialBlockDownload()
{
    if (latchToFalse.load(std::memory_order_relaxed)) return false;
    // Tested after the latch, so an import started later does not turn the answer back to true.
    if (fImporting || fReindex) return true;

    LOCK(cs_main);
    const CChainParams& chainParams = Params();
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return true;
    if (pindexTip->nChainWork < UintToArith256(chainParams.GetConsensus().nMinimumChainWork)) return true;
    // The last block before the upgrade ends the download whatever its age.
    if (pindexTip->nHeight + 1 == chainParams.GetConsensus().nQVXOHeight) {
        latchToFalse.store(true, std::memory_order_relaxed);
        return false;
    }
    // With a limit of 100 seconds, a tip exactly 100 seconds old passes and one 101 seconds old
    // does not.
    if (pindexTip->GetBlockTime() < GetTimeSeconds() - GetArgInt64("-maxtipage", chainParams.MaxTipAge())) return true;
    latchToFalse.store(true, std::memory_order_relaxed);
    return false;
}

void ResetInitialBlockDownloadLatch()
{
    latchToFalse.store(false, std::memory_order_relaxed);
}
