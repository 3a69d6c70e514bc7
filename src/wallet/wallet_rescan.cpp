// The rescan: reading the active chain's blocks for transactions that involve the wallet.
#include "chain/block_read.h"
#include "chain/chainstate_globals.h"
#include "chain/checkpoints.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "util/log.h"
#include "util/progress_scope.h"
#include "util/time.h"
#include "util/translation.h"
#include "wallet/wallet.h"

#include <algorithm>

namespace {
// Keys may be older than their recorded time by this much (clock error, pools made early).
constexpr int64_t KEY_TIME_MARGIN_SECONDS = 7200;
// Progress is reported once per this many blocks; "Still rescanning" at most once a minute.
constexpr int PROGRESS_BLOCK_STEP = 100;
constexpr int64_t PROGRESS_LOG_SECONDS = 60;
} // namespace

int CWallet::ScanForWalletTransactions(const CBlockIndex* pindexStart, bool fUpdate,
                                       const CBlockIndex** ppindexUnreadRet)
{
    int nFound = 0;
    const CBlockIndex* pindexFirstUnread = nullptr;
    bool fReadStoredUnread = false;
    const CheckpointData& checkpoints = Params().Checkpoints();

    LOCK2(cs_main, cs_wallet);
    int64_t nLastLog = GetTime();
    const CBlockIndex* pindex = pindexStart;

    // Blocks from before the first key cannot pay the wallet.
    while (pindex != nullptr && nFirstKeyTime != 0 && pindex->GetBlockTime() < nFirstKeyTime - KEY_TIME_MARGIN_SECONDS) {
        pindex = chainActive.Next(pindex);
    }

    ProgressScope progress(ShowProgress, TranslateText("Rescanning..."));
    const double dProgressStart = GuessVerificationProgress(checkpoints, pindex, false);
    const double dProgressTip = GuessVerificationProgress(checkpoints, chainActive.Tip(), false);
    while (pindex != nullptr) {
        if (pindex->nHeight % PROGRESS_BLOCK_STEP == 0 && dProgressTip - dProgressStart > 0.0) {
            const double dDone = (GuessVerificationProgress(checkpoints, pindex, false) - dProgressStart) /
                                 (dProgressTip - dProgressStart) * 100;
            progress.Report(std::max(1, std::min(99, static_cast<int>(dDone))));
        }

        CBlock block;
        if (ReadBlockFromDisk(block, pindex, Params().GetConsensus())) {
            if (pindex->GetBlockHash() == hashRescanUnreadBlock) fReadStoredUnread = true;
            for (const CTransaction& tx : block.vtx) {
                if (AddToWalletIfInvolvingMe(tx, &block, fUpdate)) nFound++;
            }
        } else {
            // Its coins would be missed for good: the caller must see it, and the next start
            // must scan it again.
            LogPrintf("ScanForWalletTransactions: cannot read block %d (%s); its transactions are not in the wallet\n",
                      pindex->nHeight, pindex->GetBlockHash().ToString());
            if (pindexFirstUnread == nullptr) pindexFirstUnread = pindex;
        }

        pindex = chainActive.Next(pindex);
        if (GetTime() >= nLastLog + PROGRESS_LOG_SECONDS) {
            nLastLog = GetTime();
            if (pindex != nullptr) {
                LogPrintf("Still rescanning. At block %d. Progress=%f\n", pindex->nHeight,
                          GuessVerificationProgress(checkpoints, pindex));
            }
        }
    }
    progress.Close();

    if (fReadStoredUnread || hashRescanUnreadBlock.IsNull()) {
        hashRescanUnreadBlock = pindexFirstUnread != nullptr ? pindexFirstUnread->GetBlockHash() : uint256();
    }
    if (ppindexUnreadRet != nullptr) *ppindexUnreadRet = pindexFirstUnread;
    return nFound;
}
