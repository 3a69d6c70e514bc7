// The mixing client's entry: the inputs chosen and paid back to reserved keys, the dry run and
// the "nxi", and the signatures of the final transaction ("nxs").
#include "cloakpay/cloakpay_client.h"

#include "chain/chainstate_globals.h"
#include "chain/disk_space.h"
#include "chain/validation_state.h"
#include "cloakpay/final_tx_order.h"
#include "cloakpay/mixing_seams.h"
#include "mempool/txmempool.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "serialize/version.h"
#include "textforms/script_asm.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/translation.h"
#include "validation/mempool_accept.h"
#include "wallet/coin_output.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <algorithm>

namespace {

// Takes the client through its part of a mixing session. SubmitDenominate tries ranges of rounds
// until PrepareDenominate has locked matching inputs and reserved an output key for each;
// SendDenominate tests the result against the mempool, records it in vecSessionEntries and relays
// it to the session's masternode. SignFinalTransaction runs later, when the merged transaction
// arrives, and relies on that entry to recognise its inputs and outputs. Locked coins and reserved
// keys live across these steps, so refusals that end the session release both before ResetSession.
bool IsUnset(const CMutableTransaction& tx) { return tx.GetHash() == CMutableTransaction().GetHash(); }

} // namespace

bool CCloakPayClient::SubmitDenominate(CConnman& connman)
{
    std::string strError;
    std::vector<CMixTxIn> vecTxIn;
    std::vector<CTxOut> vecTxOut;
    const int nRounds = mixingClientSettings.nRounds;
    std::vector<int> vecBands;
    // Each band spans one round. With nRounds at 3 the lower bounds are 0, 1, 2 for a liquidity
    // provider and 2, 1, 0 otherwise, so the two kinds of client start from opposite ends.
    if (mixingClientSettings.nLiquidityProvider != 0) {
        for (int i = 0; i < nRounds; ++i) vecBands.push_back(i);
    } else {
        for (int i = nRounds; i >= 1; --i) vecBands.push_back(i - 1);
    }
    for (const int nMin : vecBands) {
        // The log names the band by its upper end without a liquidity provider, by its lower one with.
        const int nShown = mixingClientSettings.nLiquidityProvider != 0 ? nMin : nMin + 1;
        // The first band that can be prepared ends the search: its coins are locked and its keys
        // reserved, so the outcome of SendDenominate is returned whatever it is.
        if (PrepareDenominate(nMin, nMin + 1, strError, vecTxIn, vecTxOut)) {
            LogPrintf("CCloakPayClient::SubmitDenominate -- Running CloakPay denominate for %d rounds, success\n", nShown);
            return SendDenominate(vecTxIn, vecTxOut, connman);
        }
        LogPrint("cloakpay", "CCloakPayClient::SubmitDenominate -- Running CloakPay denominate for %d rounds, error: %s\n",
                 nShown, strError);
    }
    // The whole range in one call lets coins from different bands serve one entry, for example
    // when a session has two denominations and the wallet holds them at different round counts.
    if (PrepareDenominate(0, nRounds, strError, vecTxIn, vecTxOut)) {
        LogPrintf("CCloakPayClient::SubmitDenominate -- Running CloakPay denominate for all rounds, success\n");
        return SendDenominate(vecTxIn, vecTxOut, connman);
    }
    LogPrintf("CCloakPayClient::SubmitDenominate -- Running CloakPay denominate for all rounds, error: %s\n", strError);
    SetMixingStatus(strError);
    return false;
}

// On success the inputs in vecTxInRet stay locked and their output keys stay in reservedKeys, for
// SendDenominate to take over. On a failure after the coins were locked, both are released here,
// so the next band starts afresh; the earlier returns have nothing to release.
bool CCloakPayClient::PrepareDenominate(int nMinRounds, int nMaxRounds, std::string& strErrorRet,
                                        std::vector<CMixTxIn>& vecTxInRet, std::vector<CTxOut>& vecTxOutRet)
{
    CWallet* pwallet = pwalletMain.get();
    if (pwallet == nullptr) {
        strErrorRet = TranslateText("Wallet is not initialized");
        return false;
    }
    if (pwallet->IsLocked(true)) {
        strErrorRet = TranslateText("Wallet locked, unable to create transaction!");
        return false;
    }
    if (!vecSessionEntries.empty()) {
        strErrorRet = TranslateText("Already have pending entries in the CloakPay pool");
        return false;
    }
    vecTxInRet.clear();
    vecTxOutRet.clear();
    std::vector<int> vecBits;
    if (!CCloakPay::DecodeDenominationBits(nSessionDenom, vecBits)) {
        strErrorRet = TranslateText("Incorrect session denom");
        return false;
    }
    const std::vector<CAmount>& denominations = GetStandardDenominations();
    std::vector<CMixTxIn> vecTxIn;
    std::vector<CAmount> vecCoinValues;
    CAmount nValueIn = 0;
    {
        std::vector<COutput> vCoins;
        LOCK2(cs_main, pwallet->cs_wallet);
        if (!pwallet->SelectCoinsByDenominations(nSessionDenom, denominations[vecBits.front()],
                                                 9 * denominations.front(), vecTxIn, vCoins, nValueIn, nMinRounds,
                                                 nMaxRounds)) {
            strErrorRet = TranslateText("Can't select current denominated inputs");
            return false;
        }
        // vecCoinValues[i] is the value of vecTxIn[i]. The loop below finds a coin by value here
        // and takes the input at the same index, so the two lists must keep equal order and shrink
        // together.
        for (const COutput& out : vCoins) vecCoinValues.push_back(out.tx->vout[out.i].nValue);
    }
    LogPrintf("CCloakPayClient::PrepareDenominate -- max value: %f\n", static_cast<double>(nValueIn) / 100000000);
    {
        LOCK(pwallet->cs_wallet);
        // The whole selection is locked before it is known which coins will be used; those still
        // in vecTxIn after the loop are unlocked again.
        for (const CMixTxIn& txin : vecTxIn) pwallet->LockCoin(txin.prevout);
    }

    CAmount nValueLeft = nValueIn;
    // A pass adds at most one input and output per session denomination, so nSteps caps the pairs
    // of one denomination. With coins of 10, 10 and 1 in a session of 10 and 1, the first pass
    // takes 10 and 1, the second takes 10, and the loop stops with nValueLeft at 0.
    const int nSteps = 5 + MixingRandInt(5);
    bool fKeysRanOut = false;
    for (int nStep = 0; nStep < nSteps && nValueLeft != 0 && !fKeysRanOut; ++nStep) {
        for (const int nBit : vecBits) {
            const CAmount nDenom = denominations[nBit];
            if (nValueLeft - nDenom < 0) continue;
            const auto it = std::find(vecCoinValues.begin(), vecCoinValues.end(), nDenom);
            if (it == vecCoinValues.end()) continue;
            // The key is reserved before either list changes. If none is to be had, the coin is
            // still in vecTxIn and gets unlocked with the leftovers, and the flag ends the outer
            // loop, which the break alone would not.
            const std::optional<CScript> script = reservedKeys.AddKey(pwallet);
            if (!script) {
                fKeysRanOut = true;
                break;
            }
            const size_t nIndex = static_cast<size_t>(it - vecCoinValues.begin());
            vecTxInRet.push_back(vecTxIn[nIndex]);
            vecTxIn.erase(vecTxIn.begin() + nIndex);
            vecCoinValues.erase(it);
            vecTxOutRet.emplace_back(nDenom, *script);
            nValueLeft -= nDenom;
        }
    }
    {
        LOCK(pwallet->cs_wallet);
        for (const CMixTxIn& txin : vecTxIn) pwallet->UnlockCoin(txin.prevout);
    }
    // The outputs must cover exactly the session's denominations. If the session asks for two and
    // coins were found for one, the computed bits differ from nSessionDenom and the attempt is
    // undone.
    if (fKeysRanOut || CCloakPay::DenominationBitsForOutputs(vecTxOutRet, false) != nSessionDenom) {
        {
            LOCK(pwallet->cs_wallet);
            for (const CMixTxIn& txin : vecTxInRet) pwallet->UnlockCoin(txin.prevout);
        }
        reservedKeys.ReturnAll();
        strErrorRet = fKeysRanOut ? TranslateText("Keypool ran out, please call keypoolrefill first")
                                  : TranslateText("Can't make current denominated outputs");
        return false;
    }
    return true;
}

bool CCloakPayClient::SendDenominate(const std::vector<CMixTxIn>& vecTxIn, const std::vector<CTxOut>& vecTxOut,
                                     CConnman& connman)
{
    if (fMasternodeMode) {
        LogPrintf("CCloakPayClient::SendDenominate -- CloakPay from a Masternode is not supported currently.\n");
        return false;
    }
    if (IsUnset(txClientCollateral)) {
        LogPrintf("CCloakPayClient:SendDenominate -- CloakPay collateral not set\n");
        return false;
    }
    // The collateral's inputs and the entry's are both listed before endSession can run, so the
    // list is complete at each refusal below.
    for (const CTxIn& txin : txClientCollateral.vin) vecLockedOutpoints.push_back(txin.prevout);
    for (const CMixTxIn& txin : vecTxIn) vecLockedOutpoints.push_back(txin.prevout);
    // Every refusal below ends the session.
    const auto endSession = [this] {
        UnlockMixingCoins();
        reservedKeys.ReturnAll();
        ResetSession();
    };
    if (nSessionID == 0) {
        LogPrintf("CCloakPayClient::SendDenominate -- No Masternode has been selected yet.\n");
        endSession();
        return false;
    }
    if (!CheckDiskSpace()) {
        endSession();
        mixingClientSettings.fEnableAutoMixing = false;
        LogPrintf("CCloakPayClient::SendDenominate -- Not enough disk space, disabling CloakPay.\n");
        return false;
    }
    SetState(POOL_STATE_ACCEPTING_ENTRIES);
    strLastPoolMessage.clear();
    LogPrintf("CCloakPayClient::SendDenominate -- Added transaction to pool.\n");

    CMutableTransaction tx;
    for (const CMixTxIn& txin : vecTxIn) {
        LogPrint("cloakpay", "CCloakPayClient::SendDenominate -- txdsin=%s\n", txin.ToString());
        tx.vin.push_back(txin);
    }
    for (const CTxOut& txout : vecTxOut) {
        LogPrint("cloakpay", "CCloakPayClient::SendDenominate -- txout=%s\n", txout.ToString());
        tx.vout.push_back(txout);
    }
    LogPrintf("CCloakPayClient::SendDenominate -- Submitting partial tx %s", tx.ToString());
    const CTransaction txPartial(tx);
    bool fValid = false;
    {
        // The test needs cs_main but does not wait for it: if another thread holds the lock,
        // fValid stays false and the entry is refused like an invalid one.
        TRY_LOCK(cs_main, lockMain);
        // Each output has the exact value of its input, which leaves no fee, so priority and fee
        // deltas are registered for this hash before the acceptance test.
        mempool.PrioritiseTransaction(txPartial.GetHash(), txPartial.GetHash().ToString(), MIXING_PRIORITY_DELTA,
                                      MIXING_FEE_DELTA);
        if (lockMain.OwnsLock()) {
            CValidationState state;
            fValid = AcceptToMemoryPool(mempool, state, txPartial, false, nullptr, false, true, true);
        }
        // The partial transaction never enters the pool: its priority must not outlive the test.
        mempool.ClearPrioritisation(txPartial.GetHash());
    }
    if (!fValid) {
        LogPrintf("CCloakPayClient::SendDenominate -- AcceptToMemoryPool() failed! tx=%s", tx.ToString());
        endSession();
        return false;
    }
    CNocMixEntry entry;
    entry.vecMixTxIn = vecTxIn;
    entry.vecTxOut = vecTxOut;
    entry.txCollateral = CTransaction(txClientCollateral);
    vecSessionEntries.push_back(entry);
    RelayIn(entry, connman);
    nLastStepTime = MixingTimeMillis();
    return true;
}

// Sends the entry to the connected node at the masternode's address. It reports nothing back, so
// SendDenominate returns true whether or not such a node was found.
void CCloakPayClient::RelayIn(const CNocMixEntry& entry, CConnman& connman) const
{
    if (!infoMixingMasternode.fValid) return;
    connman.ForNodeByAddress(infoMixingMasternode.addr, [&](CNode* pnode) {
        LogPrintf("CCloakPayClient::RelayIn -- found master, relaying message to %s\n", pnode->peerAddr.ToString());
        connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::NXI, entry);
        return true;
    });
}

// The first check returns without touching the session. Later refusals unlock the coins, return
// the keys and reset the session, so the caller has no cleanup to do.
bool CCloakPayClient::SignFinalTransaction(const CTransaction& txNew, CNode* pnode, CConnman& connman)
{
    if (fMasternodeMode || pnode == nullptr || pwalletMain == nullptr) return false;
    finalMutableTransaction = CMutableTransaction(txNew);
    LogPrintf("CCloakPayClient::SignFinalTransaction -- finalMutableTransaction=%s", finalMutableTransaction.ToString());
    const auto endSession = [this] {
        UnlockMixingCoins();
        reservedKeys.ReturnAll();
        ResetSession();
    };
    // The hash covers the order of inputs and outputs, so sorting a copy and comparing hashes
    // shows whether txNew was already sorted; one swapped pair of unlike outputs makes them
    // differ.
    CMutableTransaction txSorted = finalMutableTransaction;
    SortFinalTransaction(txSorted);
    if (txSorted.GetHash() != txNew.GetHash()) {
        LogPrintf("CCloakPayClient::SignFinalTransaction -- WARNING! Masternode %s is not BIP69 compliant!\n",
                  infoMixingMasternode.vin.prevout.ToStringShort());
        endSession();
        return false;
    }

    std::vector<CTxIn> sigs;
    for (const CNocMixEntry& entry : vecSessionEntries) {
        for (const CMixTxIn& txin : entry.vecMixTxIn) {
            int nMyInputIndex = -1;
            for (size_t i = 0; i < finalMutableTransaction.vin.size(); ++i) {
                if (finalMutableTransaction.vin[i] == static_cast<const CTxIn&>(txin)) nMyInputIndex = static_cast<int>(i);
            }
            // An own input missing from the final transaction is passed over. If none of them is
            // found, sigs stays empty and the session ends below.
            if (nMyInputIndex < 0) continue;

            int nFoundOutputsCount = 0;
            CAmount nValue1 = 0;
            // Each match of a final output with an own one counts once. With three distinct own
            // outputs worth 1 each, a final transaction lacking one gives a count of 2 and is
            // refused; one that repeats an output gives 4, which passes the count test but fails
            // on value, 4 against 3.
            for (const CTxOut& txoutFinal : finalMutableTransaction.vout) {
                for (const CTxOut& txout : entry.vecTxOut) {
                    if (txoutFinal == txout) {
                        ++nFoundOutputsCount;
                        nValue1 += txoutFinal.nValue;
                    }
                }
            }
            CAmount nValue2 = 0;
            for (const CTxOut& txout : entry.vecTxOut) nValue2 += txout.nValue;
            const int nTargetOuputsCount = static_cast<int>(entry.vecTxOut.size());
            if (nFoundOutputsCount < nTargetOuputsCount || nValue1 != nValue2) {
                LogPrintf("CCloakPayClient::SignFinalTransaction -- My entries are not correct! Refusing to sign: "
                          "nFoundOutputsCount: %d, nTargetOuputsCount: %d\n",
                          nFoundOutputsCount, nTargetOuputsCount);
                endSession();
                return false;
            }
            LogPrint("cloakpay", "CCloakPayClient::SignFinalTransaction -- Signing my input %i\n", nMyInputIndex);
            // SIGHASH_ALL ties the signature to all outputs, so changing one afterwards voids it.
            // ANYONECANPAY leaves the other participants' inputs out, so clients can sign
            // independently. The script being spent comes from the entry, because a plain
            // transaction input does not carry it.
            if (!SignSignature(*pwalletMain, txin.scriptPrevOut, finalMutableTransaction, nMyInputIndex,
                               SIGHASH_ALL | SIGHASH_ANYONECANPAY)) {
                LogPrint("cloakpay", "CCloakPayClient::SignFinalTransaction -- Unable to sign my own transaction!\n");
            }
            sigs.push_back(finalMutableTransaction.vin[nMyInputIndex]);
            LogPrint("cloakpay", "CCloakPayClient::SignFinalTransaction -- nMyInputIndex: %d, sigs.size(): %d, scriptSig=%s\n",
                     nMyInputIndex, sigs.size(), ScriptToAsmStr(finalMutableTransaction.vin[nMyInputIndex].scriptSig, false));
        }
    }
    if (sigs.empty()) {
        LogPrintf("CCloakPayClient::SignFinalTransaction -- can't sign anything!\n");
        endSession();
        return false;
    }
    LogPrintf("CCloakPayClient::SignFinalTransaction -- pushing sigs to the masternode, finalMutableTransaction=%s",
              finalMutableTransaction.ToString());
    connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::NXS, sigs);
    SetState(POOL_STATE_SIGNING);
    nLastStepTime = MixingTimeMillis();
    return true;
}
