/*
 * Tracks rivals of the active chain and turns them into warning texts. A new fork tip or an
 * invalid chain is recorded in shared globals if it outranks the one held, and both paths end in
 * CheckForkWarningConditions, which sets or clears two flags. GetWarnings reads those flags later
 * and lays its sources over one another, so that a later source can replace the text of an earlier
 * one. The alert and upgrade texts come from replaceable functions, which have a mutex of their
 * own.
 */
#include "chain/chain_warnings.h"

#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "util/alert_notify.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/time.h"
#include "util/translation.h"

#include <cassert>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

// How far below the tip a fork tip stays remembered.
constexpr int FORK_WARNING_MAX_AGE = 72;

std::mutex mutexWarningHooks;
AlertWarningScan alertScan;
LighthouseWarningFunction lighthouseWarning;

// The work the entry's own block adds under the selected network's rules.
arith_uint256 BlockWorkOf(const CBlockIndex& block)
{
    return UintToArith256(GetBlockWork(block, Params().GetConsensus()).getuint256());
}

double Log2Work(const CBlockIndex& block) { return std::log(block.nChainWork.getdouble()) / std::log(2.0); }

std::string DateOf(const CBlockIndex& block) { return FormatDateTime("%Y-%m-%d %H:%M:%S", block.GetBlockTime()); }

} // namespace

void CheckForkWarningConditions()
{
    if (IsInitialBlockDownload()) return;
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return;

    // With the active tip at 1000, a fork tip at 928 is dropped and one at 929 is kept.
    if (pindexBestForkTip && chainActive.Height() - pindexBestForkTip->nHeight >= FORK_WARNING_MAX_AGE) {
        pindexBestForkTip = nullptr;
    }

    // Both the work and the height must stand out: with the tip at 1000, an invalid block at 997
    // to 1003 raises no warning however much work it has.
    const bool fInvalidWarning =
        pindexBestInvalid != nullptr &&
        pindexBestInvalid->nChainWork > pindexTip->nChainWork + BlockWorkOf(*pindexTip) * 6 &&
        (pindexBestInvalid->nHeight > chainActive.Height() + 3 || pindexBestInvalid->nHeight < chainActive.Height() - 3);
    if (pindexBestForkTip == nullptr && !fInvalidWarning) {
        fLargeWorkForkFound = false;
        fLargeWorkInvalidChainFound = false;
        return;
    }

    // The flag is set only further down, so the notification runs when a fork is first found and
    // not on each later call. Clearing the flag above arms it again.
    if (!fLargeWorkForkFound && pindexBestForkBase && pindexBestForkBase->phashBlock) {
        RunAlertNotify(std::string("'Warning: Large-work fork detected, forking after block ") +
                           pindexBestForkBase->phashBlock->ToString() + std::string("'"),
                       true);
    }
    if (pindexBestForkTip && pindexBestForkBase) {
        if (pindexBestForkBase->phashBlock) {
            LogPrintf("%s: Warning: Large valid fork found\n  forking the chain at height %d (%s)\n  lasting to height %d "
                      "(%s).\nChain state database corruption likely.\n",
                      "CheckForkWarningConditions", pindexBestForkBase->nHeight,
                      pindexBestForkBase->phashBlock->ToString(), pindexBestForkTip->nHeight,
                      pindexBestForkTip->phashBlock->ToString());
            fLargeWorkForkFound = true;
        }
    } else {
        // Without a recorded fork, only fInvalidWarning can have led here, so pindexBestInvalid is
        // not null. This relies on the fork tip and its base being recorded together.
        if (pindexBestInvalid->nHeight > chainActive.Height() + 6) {
            LogPrintf("%s: Warning: Found invalid chain at least ~6 blocks longer than our best chain.\nChain state "
                      "database corruption likely.\n",
                      "CheckForkWarningConditions");
        } else {
            LogPrintf("%s: Warning: Found invalid chain which has higher work (at least ~6 blocks worth of work) than "
                      "our best chain.\nChain state database corruption likely.\n",
                      "CheckForkWarningConditions");
        }
        fLargeWorkInvalidChainFound = true;
    }
}

void CheckForkWarningConditionsOnNewFork(CBlockIndex* pindexNewForkTip)
{
    // Walk both back to the point where they meet.
    CBlockIndex* pfork = pindexNewForkTip;
    // For a fork tip at 105 that left the active chain at 100, with the active tip at 110, plonger
    // first drops to 105; then both go down in turn until they meet at 100. If they share no
    // block, pfork ends as null.
    CBlockIndex* plonger = chainActive.Tip();
    while (pfork && pfork != plonger) {
        while (plonger && plonger->nHeight > pfork->nHeight) plonger = plonger->pprev;
        if (pfork == plonger) break;
        pfork = pfork->pprev;
    }

    // The work is counted from the fork point, so a branch of blocks with equal work needs at
    // least 21 of them to pass the factor of 20.
    if (pfork && (pindexBestForkTip == nullptr || pindexNewForkTip->nHeight > pindexBestForkTip->nHeight) &&
        pindexNewForkTip->nChainWork - pfork->nChainWork > BlockWorkOf(*pfork) * 20 &&
        chainActive.Height() - pindexNewForkTip->nHeight < FORK_WARNING_MAX_AGE) {
        pindexBestForkTip = pindexNewForkTip;
        pindexBestForkBase = pfork;
    }
    CheckForkWarningConditions();
}

void InvalidChainFound(CBlockIndex* pindexNew)
{
    // On equal work the chain recorded first stays.
    if (pindexBestInvalid == nullptr || pindexNew->nChainWork > pindexBestInvalid->nChainWork) {
        pindexBestInvalid = pindexNew;
    }
    LogPrintf("%s: invalid block=%s  height=%d  log2_work=%.8g  date=%s\n", "InvalidChainFound",
              pindexNew->GetBlockHash().ToString(), pindexNew->nHeight, Log2Work(*pindexNew), DateOf(*pindexNew));
    const CBlockIndex* pindexTip = chainActive.Tip();
    assert(pindexTip);
    LogPrintf("%s:  current best=%s  height=%d  log2_work=%.8g  date=%s\n", "InvalidChainFound",
              pindexTip->GetBlockHash().ToString(), chainActive.Height(), Log2Work(*pindexTip), DateOf(*pindexTip));
    CheckForkWarningConditions();
}

std::string GetWarnings(const std::string& strFor)
{
    int nPriority = 0;
    std::string strStatusBar;
    std::string strRPC;
    std::string strGUI;

    if (GetArgBool("-testsafemode", false)) strStatusBar = strRPC = strGUI = "testsafemode enabled";

    const std::string strMiscWarning = GetStatusWarning();
    if (!strMiscWarning.empty()) {
        nPriority = 1000;
        strStatusBar = strGUI = strMiscWarning;
    }

    if (fLargeWorkForkFound) {
        nPriority = 2000;
        strStatusBar = strRPC =
            "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.";
        strGUI = TranslateText(
            "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.");
    } else if (fLargeWorkInvalidChainFound) {
        nPriority = 2000;
        strStatusBar = strRPC = "Warning: We do not appear to fully agree with our peers! You may need to upgrade, or "
                                "other nodes may need to upgrade.";
        strGUI = TranslateText("Warning: We do not appear to fully agree with our peers! You may need to upgrade, or "
                               "other nodes may need to upgrade.");
    }

    // The functions are copied under the mutex and called after it is released, so they may take
    // locks of their own, or replace a hook, without deadlocking on it.
    AlertWarningScan scan;
    LighthouseWarningFunction lighthouse;
    {
        std::lock_guard<std::mutex> guard(mutexWarningHooks);
        scan = alertScan;
        lighthouse = lighthouseWarning;
    }
    if (scan) {
        // A raised priority, not the text, shows that an alert was chosen. One of priority 1500
        // replaces the node's own warning (1000) but not a fork warning (2000). The RPC text is
        // left alone, so an alert by itself adds nothing there.
        const int nPriorityBefore = nPriority;
        std::string strAlert;
        scan(nPriority, strAlert);
        if (nPriority > nPriorityBefore) strStatusBar = strGUI = strAlert;
    }
    // This notice ignores nPriority and replaces even a fork warning in all three texts.
    const std::string strLighthouse = lighthouse ? lighthouse() : std::string();
    if (!strLighthouse.empty()) strStatusBar = strRPC = strGUI = strLighthouse;

    if (strFor == "gui") return strGUI;
    if (strFor == "statusbar") return strStatusBar;
    if (strFor == "rpc") return strRPC;
    // The negated literal is false, so the assertion fails whenever it is compiled in; with NDEBUG
    // the return below takes over.
    assert(!"GetWarnings(): invalid parameter");
    return "error";
}

// An empty function is stored as it is; GetWarnings tests for it before calling.
void SetAlertWarningScan(AlertWarningScan scan)
{
    std::lock_guard<std::mutex> guard(mutexWarningHooks);
    alertScan = std::move(scan);
}

void SetLighthouseWarningFunction(LighthouseWarningFunction function)
{
    std::lock_guard<std::mutex> guard(mutexWarningHooks);
    lighthouseWarning = std::move(function);
}
