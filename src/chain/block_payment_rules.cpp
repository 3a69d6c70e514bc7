/*
 * Judges a coinbase twice, by amount in CheckBlockValue and by recipient in CheckBlockPayee. Both
 * split the chain by height: from nQVXOHeight on only the amount is capped, below
 * nSuperblockStartBlock the old budget windows apply, and otherwise superblocks may be paid.
 * Within such a stretch the sporks and the view pick the rule, with PaysWithin applying the caps
 * and CheckMasternodePayee the votes. Nothing is remembered between calls, so the same block can
 * get another answer once a spork changes or the synchronisation finishes.
 */
#include "chain/block_payment_rules.h"

#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "chain/superblock_height.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "util/format.h"
#include "util/log.h"

namespace {

// Whether value stays within limit; when not, the error text names the height, value and limit
// with the reason that follows the common prefix.
bool PaysWithin(CAmount value, CAmount limit, int nBlockHeight, const char* reason, std::string& strErrorRet)
{
    // Equality passes: with a limit of 500, a value of 500 is accepted and 501 is refused.
    // strErrorRet is not touched on success, so the caller has to clear it beforehand.
    if (value <= limit) return true;
    // The reason is appended after formatting, so it brings its own leading comma, or is empty
    // when the numbers say enough.
    strErrorRet = FormatToString("coinbase pays too much at height %d (actual=%d vs limit=%d)", nBlockHeight, value,
                                 limit) +
                  reason;
    return false;
}

// Whether the superblocks spork is on and governance triggered one for the height.
bool IsTriggeredSuperblock(int nBlockHeight, const CBlockPaymentView& view)
{
    // The spork is read first, so governance is not asked at all while superblocks are switched
    // off.
    return IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED) && view.IsSuperblockTriggered(nBlockHeight);
}

// The masternode payment against the votes; the budget window is the caller's business.
bool CheckMasternodePayee(const CTransaction& txNew, int nBlockHeight, const CBlockPaymentView& view,
                          bool fBudgetWindow)
{
    // A coinbase that satisfies the votes passes before any spork is read; the sporks below only
    // decide what becomes of a mismatch.
    if (view.IsCoinbaseValid(txNew, nBlockHeight)) {
        LogPrint("mnpayments", "IsBlockPayeeValid -- Valid masternode payment at height %d: %s", nBlockHeight,
                 txNew.ToString());
        return true;
    }
    // Inside a window a mismatch may be a budget payment rather than a wrong payee, so SPORK_13
    // alone decides. This branch returns either way, so a mismatch here is refused with SPORK_13
    // off even if SPORK_8 enforcement is off too.
    if (fBudgetWindow) {
        if (IsSporkActive(SPORK_13_OLD_SUPERBLOCK_FLAG)) {
            LogPrint("gobject", "IsBlockPayeeValid -- WARNING: Probably valid budget block, have no data, accepting\n");
            return true;
        }
        LogPrint("gobject", "IsBlockPayeeValid -- ERROR: Client synced but budget spork is disabled and masternode "
                            "payment is invalid\n");
        return false;
    }
    // Outside a window a mismatch is fatal only while enforcement is on.
    if (!IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT)) {
        LogPrintf("IsBlockPayeeValid -- WARNING: Masternode payment enforcement is disabled, accepting any payee\n");
        return true;
    }
    LogPrintf("IsBlockPayeeValid -- ERROR: Invalid masternode payment detected at height %d: %s", nBlockHeight,
              txNew.ToString());
    return false;
}

} // namespace

bool IsInBudgetWindow(int nBlockHeight, const Consensus::Params& params)
{
    // The test for a positive cycle must stay ahead of the modulo, which would otherwise divide by
    // zero. Cycles count from height 0, not from the start block: with a start of 1050, a cycle of
    // 100 and a window of 10, the first window is 1100 to 1109, and 1110 is outside.
    return nBlockHeight >= params.nBudgetPaymentsStartBlock && params.nBudgetPaymentsCycleBlocks > 0 &&
           nBlockHeight % params.nBudgetPaymentsCycleBlocks < params.nBudgetPaymentsWindowBlocks;
}

bool CheckBlockValue(const CBlock& block, int nBlockHeight, CAmount blockReward, std::string& strErrorRet,
                     const CBlockPaymentView& view)
{
    const Consensus::Params& params = Params().GetConsensus();
    strErrorRet.clear();
    // The block must hold at least one transaction, as vtx[0] is read without a check.
    const CAmount nValue = block.vtx[0].GetValueOut();
    if (fDebug) LogPrintf("block.vtx[0].GetValueOut() %lld <= blockReward %lld\n", nValue, blockReward);

    // From this height neither sporks nor the view matter, and no height earns more than the
    // reward.
    if (nBlockHeight >= params.nQVXOHeight) return PaysWithin(nValue, blockReward, nBlockHeight, "", strErrorRet);

    if (nBlockHeight < params.nSuperblockStartBlock) {
        if (!IsInBudgetWindow(nBlockHeight, params)) {
            return PaysWithin(nValue, blockReward, nBlockHeight,
                              ", exceeded block reward, block is not in budget cycle window", strErrorRet);
        }
        // The cap needs both a finished synchronisation and an inactive spork. If either is
        // missing, control falls through to the acceptance below, whatever the amount.
        if (view.IsSynced() && !IsSporkActive(SPORK_13_OLD_SUPERBLOCK_FLAG)) {
            LogPrint("gobject", "IsBlockValueValid -- Client synced but budget spork is disabled, checking block "
                                "value against block reward\n");
            return PaysWithin(nValue, blockReward, nBlockHeight,
                              ", exceeded block reward, budgets are disabled", strErrorRet);
        }
        // Without synchronised budget data the window's payments cannot be judged.
        LogPrint("gobject", "IsBlockValueValid -- WARNING: Skipping budget block value checks, accepting block\n");
        return true;
    }

    // With a reward of 5 and a superblock limit of 100 the bound is 105. It is enforced only for
    // an unsynchronised node at a superblock height; a synchronised one relies on
    // IsValidSuperblock instead.
    const CAmount nSuperblockMaxValue = blockReward + SuperblockPaymentsLimit(nBlockHeight, params);
    LogPrint("gobject", "block.vtx[0].GetValueOut() %lld <= nSuperblockMaxValue %lld\n", nValue,
             nSuperblockMaxValue);
    // Without synchronised data a trigger cannot be looked up, so the height alone tells whether
    // the larger bound applies.
    if (!view.IsSynced()) {
        if (IsSuperblockHeight(nBlockHeight, params)) {
            if (fDebug) {
                LogPrintf("IsBlockPayeeValid -- WARNING: Client not synced, checking superblock max bounds only\n");
            }
            return PaysWithin(nValue, nSuperblockMaxValue, nBlockHeight, ", exceeded superblock max value",
                              strErrorRet);
        }
        return PaysWithin(nValue, blockReward, nBlockHeight,
                          ", exceeded block reward, only regular blocks are allowed at this height", strErrorRet);
    }
    // This and the next test ask the same as IsTriggeredSuperblock, but apart, so that the error
    // text can tell a disabled spork from a missing trigger.
    if (!IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED)) {
        LogPrint("gobject", "IsBlockValueValid -- Superblocks are disabled, no superblocks allowed\n");
        return PaysWithin(nValue, blockReward, nBlockHeight, ", exceeded block reward, superblocks are disabled",
                          strErrorRet);
    }
    if (!view.IsSuperblockTriggered(nBlockHeight)) {
        LogPrint("gobject", "IsBlockValueValid -- No triggered superblock detected at height %d\n", nBlockHeight);
        return PaysWithin(nValue, blockReward, nBlockHeight,
                          ", exceeded block reward, no triggered superblock detected", strErrorRet);
    }
    // Once a superblock is triggered there is no fallback to the plain reward: a coinbase that
    // fails this check is refused even if it pays less than blockReward.
    if (view.IsValidSuperblock(block.vtx[0], nBlockHeight, blockReward)) {
        LogPrint("gobject", "IsBlockValueValid -- Valid superblock at height %d: %s", nBlockHeight,
                 block.vtx[0].ToString());
        return true;
    }
    LogPrintf("IsBlockValueValid -- ERROR: Invalid superblock detected at height %d: %s", nBlockHeight,
              block.vtx[0].ToString());
    strErrorRet = FormatToString("invalid superblock detected at height %d", nBlockHeight);
    return false;
}

bool CheckBlockPayee(const CTransaction& txNew, int nBlockHeight, CAmount blockReward, const CBlockPaymentView& view)
{
    const Consensus::Params& params = Params().GetConsensus();
    // From here on any payee will do; CheckBlockValue still caps the amount.
    if (nBlockHeight >= params.nQVXOHeight) return true;
    // An unsynchronised node accepts any payee, so the votes and superblock checks below run only
    // with finished data.
    if (!view.IsSynced()) {
        if (fDebug) LogPrintf("IsBlockPayeeValid -- WARNING: Client not synced, skipping block payee checks\n");
        return true;
    }
    if (nBlockHeight < params.nSuperblockStartBlock) {
        return CheckMasternodePayee(txNew, nBlockHeight, view, IsInBudgetWindow(nBlockHeight, params));
    }
    // A triggered superblock takes the place of the masternode payment. A wrong one is refused
    // outright, without trying the votes or the enforcement spork.
    if (IsTriggeredSuperblock(nBlockHeight, view)) {
        if (view.IsValidSuperblock(txNew, nBlockHeight, blockReward)) {
            LogPrint("gobject", "IsBlockPayeeValid -- Valid superblock at height %d: %s", nBlockHeight,
                     txNew.ToString());
            return true;
        }
        LogPrintf("IsBlockPayeeValid -- ERROR: Invalid superblock detected at height %d: %s", nBlockHeight,
                  txNew.ToString());
        return false;
    }
    // Chooses the log line only; both cases go on to the masternode check.
    if (IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED)) {
        LogPrint("gobject", "IsBlockPayeeValid -- No triggered superblock detected at height %d\n", nBlockHeight);
    } else {
        LogPrint("gobject", "IsBlockPayeeValid -- Superblocks are disabled, no superblocks allowed\n");
    }
    // No budget windows exist at these heights, so false leaves a mismatch to the enforcement
    // spork.
    return CheckMasternodePayee(txNew, nBlockHeight, view, false);
}
