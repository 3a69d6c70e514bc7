// What the wallet answers for CloakPay mixing: denominated and anonymized credits and balances,
// counts of denominations, and the collateral a mixing session charges.
#include "chain/chainstate_globals.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/reserve_key.h"
#include "wallet/wallet.h"

#include <set>

// Judges an output by its amount alone: neither ownership nor spent state is looked at, so callers
// that need those test them themselves. An outpoint of a transaction the wallet doesn't hold, or
// an index past its outputs, yields false. Several methods below call this with cs_wallet already
// held, so the lock must stay recursive.
bool CWallet::IsDenominated(const COutPoint& outpoint) const
{
    LOCK(cs_wallet);
    const auto it = mapWallet.find(outpoint.hash);
    if (it == mapWallet.end() || outpoint.n >= it->second.vout.size()) return false;
    return IsStandardDenomination(it->second.vout[outpoint.n].nValue);
}

CAmount CWallet::GetDenominatedBalance(bool fUnconfirmed) const
{
    if (fLiteMode) return 0;
    LOCK2(cs_main, cs_wallet);
    CAmount nTotal = 0;
    for (const auto& item : mapWallet) nTotal += item.second.GetDenominatedCredit(fUnconfirmed);
    return nTotal;
}

// Starts from the unspent outpoints but adds up credit per transaction, and only for trusted ones.
CAmount CWallet::GetAnonymizedBalance() const
{
    if (fLiteMode) return 0;
    LOCK2(cs_main, cs_wallet);
    std::set<uint256> setWalletTxesCounted;
    CAmount nTotal = 0;
    for (const COutPoint& outpoint : setOwnUnspent) {
        // GetAnonymizedCredit answers for a whole transaction, while setOwnUnspent has an entry
        // for each output. Without this set a transaction with three unspent outputs would be
        // added three times.
        if (!setWalletTxesCounted.insert(outpoint.hash).second) continue;
        const auto it = mapWallet.find(outpoint.hash);
        if (it == mapWallet.end() || !it->second.IsTrusted()) continue;
        nTotal += it->second.GetAnonymizedCredit();
    }
    return nTotal;
}

// Weighs each unspent denomination by its progress towards the configured rounds: an output of
// 1000 with 2 of 8 rounds done adds 250.
CAmount CWallet::GetNormalizedAnonymizedBalance() const
{
    if (fLiteMode) return 0;
    LOCK2(cs_main, cs_wallet);
    // Read once, so that a change of the setting midway can't mix two divisors in one total.
    const int nRounds = mixingClientSettings.nRounds.load();
    CAmount nTotal = 0;
    for (const COutPoint& outpoint : setOwnUnspent) {
        const auto it = mapWallet.find(outpoint.hash);
        if (it == mapWallet.end() || !IsDenominated(outpoint)) continue;
        // A negative depth marks a transaction in conflict with the chain; unconfirmed ones, at
        // depth 0, still count.
        if (it->second.GetDepthInMainChain() < 0) continue;
        const CAmount nValue = it->second.vout[outpoint.n].nValue;
        // Rounds configured at 0 or below: every denomination has reached them (and no division).
        nTotal += nRounds <= 0 ? nValue : nValue * GetCappedOutpointCloakPayRounds(outpoint) / nRounds;
    }
    return nTotal;
}

// A plain mean over outputs, not weighted by value: outputs with 2, 3 and 7 rounds give 4. With no
// denominated output it is 0, which also avoids dividing by zero.
float CWallet::GetAverageAnonymizedRounds() const
{
    if (fLiteMode) return 0;
    LOCK2(cs_main, cs_wallet);
    int nTotal = 0;
    int nCount = 0;
    for (const COutPoint& outpoint : setOwnUnspent) {
        if (!IsDenominated(outpoint)) continue;
        nTotal += GetCappedOutpointCloakPayRounds(outpoint);
        nCount++;
    }
    if (nCount == 0) return 0;
    return static_cast<float>(nTotal) / static_cast<float>(nCount);
}

// Counts unspent, spendable outputs of exactly this amount in trusted transactions; an amount that
// is no standard denomination gives 0 without a walk through the wallet.
int CWallet::CountInputsWithAmount(CAmount nInputAmount) const
{
    LOCK2(cs_main, cs_wallet);
    if (!IsStandardDenomination(nInputAmount)) return 0;
    int nCount = 0;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!wtx.IsTrusted()) continue;
        for (unsigned int i = 0; i < wtx.vout.size(); i++) {
            if (wtx.vout[i].nValue != nInputAmount) continue;
            if (IsSpent(item.first, i) || IsMineOutput(wtx.vout[i]) != OWN_SPENDABLE) continue;
            if (!IsDenominated(COutPoint(item.first, i))) continue;
            nCount++;
        }
    }
    return nCount;
}

bool CWallet::HasCollateralInputs(bool fOnlyConfirmed) const
{
    std::vector<COutput> vCoins;
    AvailableCoins(vCoins, fOnlyConfirmed, nullptr, false, ONLY_CLOAKPAY_COLLATERAL, false);
    return !vCoins.empty();
}

// Takes the first suitable coin in the order AvailableCoins lists them. On false both output
// parameters are left as they were.
bool CWallet::GetCollateralTxIn(CMixTxIn& txinRet, CAmount& nValueRet) const
{
    LOCK2(cs_main, cs_wallet); // the listed coins point into mapWallet
    std::vector<COutput> vCoins;
    AvailableCoins(vCoins, true, nullptr, false, ALL_COINS, false);
    for (const COutput& out : vCoins) {
        const CTxOut& txout = out.tx->vout[out.i];
        // Masternodes look the collateral's input up among their coins: an own output still in
        // the pool, trusted as it is, would get every session refused.
        if (!IsCollateralValue(txout.nValue) || out.nDepth < 1) continue;
        txinRet = CMixTxIn(CTxIn(out.tx->GetHash(), static_cast<uint32_t>(out.i)), txout.scriptPubKey);
        nValueRet = txout.nValue;
        return true;
    }
    return false;
}

// Builds a transaction with one input and one output that pays the collateral as its fee. On
// failure strReason is set and txCollateral may be left partly filled, so it is usable only after
// true.
bool CWallet::CreateCollateralTransaction(CMutableTransaction& txCollateral, std::string& strReason)
{
    txCollateral.vin.clear();
    txCollateral.vout.clear();

    CMixTxIn txin;
    CAmount nValue = 0;
    if (!GetCollateralTxIn(txin, nValue)) {
        strReason = "CloakPay requires a collateral transaction and could not locate an acceptable input!";
        return false;
    }

    CReserveKey reservekey(this);
    CPubKey vchPubKey;
    if (!reservekey.GetReservedKey(vchPubKey, true)) {
        strReason = "No key is left in the key pool for the collateral output!";
        return false;
    }
    // A reserved key that isn't kept goes back to the pool when reservekey is destroyed, and could
    // then be handed out again for another purpose.
    reservekey.KeepReservedKey();

    txCollateral.vin.push_back(txin);
    // The output returns all but CLOAKPAY_COLLATERAL to the wallet: an input worth four times that
    // amount would get three back.
    txCollateral.vout.emplace_back(nValue - CLOAKPAY_COLLATERAL, GetScriptForDestination(vchPubKey.GetID()));
    // ANYONECANPAY limits the signature to this input, while SIGHASH_ALL still fixes every output.
    // Signing needs the script of the spent output, which GetCollateralTxIn stored in txin.
    if (!SignSignature(*this, txin.scriptPrevOut, txCollateral, 0, SIGHASH_ALL | SIGHASH_ANYONECANPAY)) {
        strReason = "Unable to sign collateral transaction!";
        return false;
    }
    return true;
}

// Appends to vecAmounts without clearing it. Inputs with an unknown transaction or an index out of
// range are skipped, so amounts may not line up with vecTxIn by position, and the result is true
// even then.
bool CWallet::ConvertList(std::vector<CTxIn> vecTxIn, std::vector<CAmount>& vecAmounts) const
{
    for (const CTxIn& txin : vecTxIn) {
        const auto it = mapWallet.find(txin.prevout.hash);
        if (it == mapWallet.end()) {
            LogPrintf("CWallet::ConvertList -- Couldn't find transaction\n");
            continue;
        }
        if (txin.prevout.n < it->second.vout.size()) vecAmounts.push_back(it->second.vout[txin.prevout.n].nValue);
    }
    return true;
}
