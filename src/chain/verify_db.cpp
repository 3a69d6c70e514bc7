#include "chain/verify_db.h"

#include "chain/block_check.h"
#include "chain/block_read.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/connect_block.h"
#include "chain/disconnect_block.h"
#include "chain/undo_io.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/undo.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <boost/thread/thread.hpp>

#include <algorithm>

namespace {

constexpr int CHECK_DEPTH_ALL = 1000000000;

void ShowVerifyProgress(int nPercent)
{
    // Keeps the figure within 1 to 99, because 0 and 100 are what the constructor and destructor
    // show to open and close the display.
    uiInterface.ShowProgress(TranslateText("Verifying blocks..."), std::max(1, std::min(99, nPercent)));
}

} // namespace

CVerifyDB::CVerifyDB() { uiInterface.ShowProgress(TranslateText("Verifying blocks..."), 0); }

CVerifyDB::~CVerifyDB() { uiInterface.ShowProgress("", 100); }

bool CVerifyDB::VerifyDB(const CChainParams& chainparams, CCoinsView* coinsview, int nCheckLevel, int nCheckDepth)
{
    LOCK(cs_main);
    fFoundBlockFromTheFuture = false;
    fFoundDamagedBlockData = false;
    CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr || pindexTip->pprev == nullptr) return true;

    const int nTipHeight = chainActive.Height();
    if (nCheckDepth <= 0) nCheckDepth = CHECK_DEPTH_ALL;
    nCheckDepth = std::min(nCheckDepth, nTipHeight);
    nCheckLevel = std::max(0, std::min(4, nCheckLevel));
    LogPrintf("Verifying last %i blocks at level %i\n", nCheckDepth, nCheckLevel);

    const Consensus::Params& consensus = chainparams.GetConsensus();
    CCoinsViewCache coins(coinsview);
    CBlockIndex* pindexState = pindexTip;
    CBlockIndex* pindexFailure = nullptr;
    int nGoodTransactions = 0;
    CValidationState state;

    for (CBlockIndex* pindex = pindexTip; pindex != nullptr && pindex->pprev != nullptr; pindex = pindex->pprev) {
        boost::this_thread::interruption_point();
        const double fDone = static_cast<double>(nTipHeight - pindex->nHeight) / static_cast<double>(nCheckDepth);
        ShowVerifyProgress(static_cast<int>(fDone * (nCheckLevel >= 4 ? 50 : 100)));
        if (pindex->nHeight < nTipHeight - nCheckDepth) break;

        CBlock block;
        if (!ReadBlockFromDisk(block, pindex, consensus)) {
            fFoundDamagedBlockData = true;
            return error("VerifyDB(): *** ReadBlockFromDisk failed at %d, hash=%s", pindex->nHeight,
                         pindex->GetBlockHash().ToString());
        }
        if (nCheckLevel >= 1 && !CheckBlock(block, state)) {
            fFoundBlockFromTheFuture = state.GetRejectReason() == "time-too-new";
            fFoundDamagedBlockData = !fFoundBlockFromTheFuture;
            return error("VerifyDB(): *** found bad block at %d, hash=%s", pindex->nHeight,
                         pindex->GetBlockHash().ToString());
        }
        if (nCheckLevel >= 2) {
            const CDiskBlockPos pos = pindex->GetUndoPos();
            CBlockUndoRecord undo;
            if (!pos.IsNull() && !UndoReadFromDisk(undo, pos, pindex->pprev->GetBlockHash())) {
                fFoundDamagedBlockData = true;
                return error("VerifyDB(): *** found bad undo data at %d, hash=%s", pindex->nHeight,
                             pindex->GetBlockHash().ToString());
            }
        }
        if (nCheckLevel >= 3 && pindex == pindexState &&
            coins.DynamicMemoryUsage() + pcoinsTip->DynamicMemoryUsage() <= nCoinCacheUsage) {
            const DisconnectOutcome res = DisconnectBlock(block, state, pindex, coins);
            if (res == DisconnectOutcome::Failed) {
                return error("VerifyDB(): *** irrecoverable inconsistency in block data at %d, hash=%s",
                             pindex->nHeight, pindex->GetBlockHash().ToString());
            }
            pindexState = pindex->pprev;
            if (res == DisconnectOutcome::Unclean) {
                nGoodTransactions = 0;
                pindexFailure = pindex;
            } else {
                nGoodTransactions += static_cast<int>(block.vtx.size());
            }
        }
        if (ShutdownRequested()) return true;
    }
    if (pindexFailure != nullptr) {
        return error("VerifyDB(): *** coin database inconsistencies found (last %i blocks, %i good transactions before "
                     "that)",
                     nTipHeight - pindexFailure->nHeight + 1, nGoodTransactions);
    }

    if (nCheckLevel >= 4) {
        CBlockIndex* pindex = pindexState;
        while (pindex != pindexTip) {
            boost::this_thread::interruption_point();
            const double fLeft = static_cast<double>(nTipHeight - pindex->nHeight) / static_cast<double>(nCheckDepth);
            ShowVerifyProgress(100 - static_cast<int>(fLeft * 50));
            pindex = chainActive.Next(pindex);
            CBlock block;
            if (!ReadBlockFromDisk(block, pindex, consensus)) {
                fFoundDamagedBlockData = true;
                return error("VerifyDB(): *** ReadBlockFromDisk failed at %d, hash=%s", pindex->nHeight,
                             pindex->GetBlockHash().ToString());
            }
            if (!ConnectBlock(block, state, pindex, coins, chainparams)) {
                return error("VerifyDB(): *** found unconnectable block at %d, hash=%s", pindex->nHeight,
                             pindex->GetBlockHash().ToString());
            }
        }
    }

    LogPrintf("No coin database inconsistencies in last %i blocks (%i transactions)\n",
              nTipHeight - pindexState->nHeight, nGoodTransactions);
    return true;
}
