// The mixing client's own outputs: the wallet's coins split into denominations, and the
// collateral-sized outputs its session collaterals spend. Both pay the wallet itself, per address
// group, with the change back to the group's address.
#include "cloakpay/cloakpay_client.h"

#include "chain/chainstate_globals.h"
#include "cloakpay/cloakpay.h"
#include "script/standard.h"
#include "util/format.h"
#include "util/log.h"
#include "util/translation.h"
#include "wallet/address_tally_item.h"
#include "wallet/coin_control.h"
#include "wallet/recipient.h"
#include "wallet/wallet.h"
#include "wallet/wallet_tx.h"

#include <algorithm>
#include <optional>

namespace {

// Builds the wallet transactions that prepare coins for mixing. The overloads without a group ask
// the wallet for coins grouped by address and try the groups in turn until one succeeds; the
// overloads with a group reserve keys, list the recipients, have CreateTransaction spend through
// GroupCoinControl and commit the result. Keys reserved for outputs are returned if creation fails
// and kept once it succeeds, before the commit. Denominations the wallet holds in plenty go to a
// skip list under its own lock, which later calls consult as well.
float Coins(CAmount nAmount) { return static_cast<float>(nAmount) / 100000000; }

// Every coin of the group and only those; change back to the group's address.
CCoinControl GroupCoinControl(const CAddressTallyItem& tallyItem)
{
    CCoinControl coinControl;
    coinControl.fAllowOtherInputs = false;
    coinControl.fAllowWatchOnly = false;
    coinControl.destChange = tallyItem.txdest;
    for (const CTxIn& txin : tallyItem.vecTxIn) coinControl.Select(txin.prevout);
    return coinControl;
}

} // namespace

bool CCloakPayClient::IsSkippedDenomination(CAmount nDenom) const
{
    LOCK(cs_skipped);
    return std::find(vecSkippedDenoms.begin(), vecSkippedDenoms.end(), nDenom) != vecSkippedDenoms.end();
}

void CCloakPayClient::AddSkippedDenomination(CAmount nDenom)
{
    LOCK(cs_skipped);
    // No duplicate test here: CreateDenominated adds a value after IsSkippedDenomination has
    // returned false for it.
    vecSkippedDenoms.push_back(nDenom);
}

// A skipped denomination stays on the list until this runs, even if the wallet's count of it has
// dropped since.
void CCloakPayClient::ClearSkippedDenominations()
{
    LOCK(cs_skipped);
    vecSkippedDenoms.clear();
}

bool CCloakPayClient::CreateDenominated(CConnman& connman)
{
    CWallet* pwallet = pwalletMain.get();
    if (pwallet == nullptr) return false;
    // Held across the whole loop so the groups stay valid while they are tried. The overload
    // called below takes the same two locks again, in the same order.
    LOCK2(cs_main, pwallet->cs_wallet);
    std::vector<CAddressTallyItem> vecTally;
    if (!pwallet->SelectCoinsGrouppedByAddresses(vecTally, true, true, true)) {
        LogPrint("cloakpay", "CCloakPayClient::CreateDenominated -- SelectCoinsGrouppedByAddresses can't find any inputs!\n");
        return false;
    }
    // Asked once for all groups, as the loop ends with the first transaction that goes through.
    const bool fCreateMixingCollaterals = !pwallet->HasCollateralInputs(true);
    for (const CAddressTallyItem& item : vecTally) {
        if (CreateDenominated(item, fCreateMixingCollaterals, connman)) return true;
    }
    LogPrintf("CCloakPayClient::CreateDenominated -- failed!\n");
    return false;
}

bool CCloakPayClient::CreateDenominated(const CAddressTallyItem& tallyItem, bool fCreateMixingCollaterals,
                                        CConnman& connman)
{
    CWallet* pwallet = pwalletMain.get();
    if (pwallet == nullptr) return false;
    LOCK2(cs_main, pwallet->cs_wallet);
    std::vector<CRecipient> vecSend;
    CKeyHolderStorage keyHolderStorageDenom;
    // A key pool run dry ends the group: whatever was reserved goes back.
    const auto addRecipient = [&](CAmount nAmount) {
        const std::optional<CScript> script = keyHolderStorageDenom.AddKey(pwallet);
        if (!script) return false;
        vecSend.push_back(CRecipient{*script, nAmount, false});
        return true;
    };
    const auto fail = [&](const std::string& strReason) {
        LogPrintf("CCloakPayClient::CreateDenominated -- Error: %s\n", strReason);
        keyHolderStorageDenom.ReturnAll();
        return false;
    };

    // One CLOAKPAY_COLLATERAL is kept out of the split, which leaves room for the fee and change.
    // A group too small for this gives a negative value; the split loop then adds nothing, because
    // it needs a remainder of zero or more.
    CAmount nValueLeft = tallyItem.nAmount - CLOAKPAY_COLLATERAL;
    LogPrintf("CreateDenominated0 nValueLeft: %f\n", Coins(nValueLeft));
    if (fCreateMixingCollaterals) {
        if (!addRecipient(CLOAKPAY_MAX_COLLATERAL)) return fail(TranslateText("Keypool ran out, please call keypoolrefill first"));
        nValueLeft -= CLOAKPAY_MAX_COLLATERAL;
    }

    const std::vector<CAmount>& denominations = GetStandardDenominations();
    int nOutputsTotal = 0;
    bool fSkip = true;
    do {
        for (auto it = denominations.rbegin(); it != denominations.rend(); ++it) {
            const CAmount nDenomValue = *it;
            // The first pass honours the skip list and the limit on coins of one size. The
            // denomination at the front of the list is exempt from the limit, and a count of
            // exactly 100 still passes.
            if (fSkip) {
                if (IsSkippedDenomination(nDenomValue)) continue;
                if (nDenomValue != denominations.front() && pwallet->CountInputsWithAmount(nDenomValue) > 100) {
                    const std::string strStatus =
                        FormatToString(TranslateText("Too many %f denominations, removing."), Coins(nDenomValue));
                    SetMixingStatus(strStatus);
                    LogPrintf("CCloakPayClient::CreateDenominated -- %s\n", strStatus);
                    AddSkippedDenomination(nDenomValue);
                    continue;
                }
            }
            int nOutputs = 0;
            // The counter is tested before it grows, so up to 11 outputs are made per denomination
            // and pass. With 25 left and a denomination of 1, 11 are taken and 14 goes on to the
            // next; if that is 10, one output follows and 4 remains.
            while (nValueLeft - nDenomValue >= 0 && nOutputs <= 10) {
                if (!addRecipient(nDenomValue)) return fail(TranslateText("Keypool ran out, please call keypoolrefill first"));
                ++nOutputs;
                nValueLeft -= nDenomValue;
                LogPrintf("CreateDenominated1: totalOutputs: %d, nOutputsTotal: %d, nOutputs: %d, nValueLeft: %f\n",
                          nOutputsTotal + nOutputs, nOutputsTotal, nOutputs, Coins(nValueLeft));
            }
            nOutputsTotal += nOutputs;
            if (nValueLeft == 0) break;
        }
        LogPrintf("CreateDenominated2: nOutputsTotal: %d, nValueLeft: %f\n", nOutputsTotal, Coins(nValueLeft));
        // A second pass without skipping only when the first one added nothing.
        if (!fSkip) break;
        fSkip = false;
    } while (nOutputsTotal == 0);
    LogPrintf("CreateDenominated3: nOutputsTotal: %d, nValueLeft: %f\n", nOutputsTotal, Coins(nValueLeft));

    const CCoinControl coinControl = GroupCoinControl(tallyItem);
    CWalletTx wtx;
    CAmount nFeeRet = 0;
    int nChangePosRet = -1;
    std::string strFail;
    // CreateTransaction and CommitTransaction take a change key, though GroupCoinControl already
    // directs the change to the group's address.
    CReserveKey reservekeyChange(pwallet);
    // Limited to coins that are not denominated, so existing denominations are not broken up to
    // make new ones.
    if (!pwallet->CreateTransaction(vecSend, wtx, reservekeyChange, nFeeRet, nChangePosRet, strFail, &coinControl,
                                    true, ONLY_NONDENOMINATED)) {
        return fail(strFail);
    }
    // Kept before the commit: a commit refused by the pool still records the transaction.
    keyHolderStorageDenom.KeepAll();
    const CommitResult committed = pwallet->CommitTransaction(wtx, reservekeyChange, &connman, "tx");
    // Both kinds of failure return false, which sends the caller on to the next group, and the
    // output keys stay kept.
    if (committed != CommitResult::COMMITTED) {
        LogPrintf("CCloakPayClient::CreateDenominated -- CommitTransaction failed%s!\n",
                  committed == CommitResult::NOT_RECORDED ? ": the wallet could not record it" : "");
        return false;
    }
    nLastSuccessHeight = nCachedBlockHeight;
    LogPrintf("CCloakPayClient::CreateDenominated -- txid=%s\n", wtx.GetHash().GetHex());
    return true;
}

bool CCloakPayClient::MakeCollateralAmounts(CConnman& connman)
{
    CWallet* pwallet = pwalletMain.get();
    if (pwallet == nullptr) return false;
    std::vector<CAddressTallyItem> vecTally;
    if (!pwallet->SelectCoinsGrouppedByAddresses(vecTally, false, true, true)) {
        LogPrint("cloakpay", "CCloakPayClient::MakeCollateralAmounts -- SelectCoinsGrouppedByAddresses can't find any inputs!\n");
        return false;
    }
    // The first pass tries the groups without denominated coins; the second allows them, so a
    // denomination is spent on collateral as a last resort.
    for (const bool fTryDenominated : {false, true}) {
        for (const CAddressTallyItem& item : vecTally) {
            if (MakeCollateralAmounts(item, fTryDenominated, connman)) return true;
        }
    }
    LogPrintf("CCloakPayClient::MakeCollateralAmounts -- ERROR: Can't make collaterals!\n");
    return false;
}

bool CCloakPayClient::MakeCollateralAmounts(const CAddressTallyItem& tallyItem, bool fTryDenominated,
                                            CConnman& connman)
{
    CWallet* pwallet = pwalletMain.get();
    if (pwallet == nullptr) return false;
    LOCK2(cs_main, pwallet->cs_wallet);
    // A lone denomination is mixed, not broken up, unless nothing else is left.
    if (!fTryDenominated && tallyItem.vecTxIn.size() == 1 && CCloakPay::IsStandardDenomination(tallyItem.nAmount)) {
        return false;
    }
    CReserveKey reservekeyCollateral(pwallet);
    CReserveKey reservekeyChange(pwallet);
    CPubKey vchPubKey;
    if (!reservekeyCollateral.GetReservedKey(vchPubKey, false)) return false;
    const std::vector<CRecipient> vecSend{
        CRecipient{GetScriptForDestination(vchPubKey.GetID()), CLOAKPAY_MAX_COLLATERAL, false}};

    const CCoinControl coinControl = GroupCoinControl(tallyItem);
    CWalletTx wtx;
    CAmount nFeeRet = 0;
    int nChangePosRet = -1;
    std::string strFail;
    // Both attempts write to the same wtx, nFeeRet and strFail, so what is logged or committed
    // afterwards comes from the latest one.
    const auto create = [&](AvailableCoinsType nCoinType) {
        return pwallet->CreateTransaction(vecSend, wtx, reservekeyChange, nFeeRet, nChangePosRet, strFail,
                                          &coinControl, true, nCoinType);
    };
    if (!create(ONLY_NONDENOMINATED)) {
        LogPrintf("CCloakPayClient::MakeCollateralAmounts -- ONLY_NONDENOMINATED: %s\n", strFail);
        // Without fTryDenominated the left side already decides and no second attempt is made.
        // With it, failure means that ALL_COINS was tried too, and strFail holds that attempt's
        // reason.
        if (!fTryDenominated || !create(ALL_COINS)) {
            if (fTryDenominated) LogPrintf("CCloakPayClient::MakeCollateralAmounts -- ALL_COINS Error: %s\n", strFail);
            reservekeyCollateral.ReturnReservedKey();
            return false;
        }
    }
    // Kept as soon as the transaction exists: a commit that fails may still have recorded an
    // output paying to this key.
    reservekeyCollateral.KeepReservedKey();
    LogPrintf("CCloakPayClient::MakeCollateralAmounts -- txid=%s\n", wtx.GetHash().GetHex());
    const CommitResult committed = pwallet->CommitTransaction(wtx, reservekeyChange, &connman, "tx");
    if (committed != CommitResult::COMMITTED) {
        LogPrintf("CCloakPayClient::MakeCollateralAmounts -- CommitTransaction failed%s!\n",
                  committed == CommitResult::NOT_RECORDED ? ": the wallet could not record it" : "");
        return false;
    }
    // Set after a successful commit, so failed attempts leave the last success height as it was.
    nLastSuccessHeight = nCachedBlockHeight;
    return true;
}
