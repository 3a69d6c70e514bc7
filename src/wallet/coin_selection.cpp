// Coin selection: the candidate coins under the caller's filters, and the choice among them.
#include "chain/chainstate_globals.h"
#include "chain/tx_finality.h"
#include "util/log.h"
#include "util/money_text.h"
#include "util/random.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/coin_order.h"
#include "wallet/coin_subset.h"
#include "wallet/masternode_collateral_test.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/swiftlock_payment_limits.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Value first for comparing, then the record and output index in the form that CoinSelection
// stores.
typedef std::pair<CAmount, std::pair<const CWalletTx*, unsigned int>> ValuedCoin;

bool KeepsCoinType(AvailableCoinsType nCoinType, const COutPoint& outpoint, const CTxOut& out)
{
    const CAmount nValue = out.nValue;
    switch (nCoinType) {
    case ONLY_DENOMINATED:
        return IsStandardDenomination(nValue);
    case ONLY_NONDENOMINATED:
        return !IsCollateralValue(nValue) && !IsStandardDenomination(nValue);
    case ONLY_MASTERNODE_COLLATERAL:
        return IsMasternodeCollateralOutput(outpoint, out);
    case ONLY_CLOAKPAY_COLLATERAL:
        return IsCollateralValue(nValue);
    case ALL_COINS:
        break;
    }
    return true;
}

} // namespace

// Lists the wallet's unspent outputs that pass the caller's filters. The entries point into
// mapWallet, so a caller that goes on using them must hold cs_wallet itself; the lock taken here
// ends with the call.
void CWallet::AvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed, const CCoinControl* coinControl,
                             bool fIncludeZeroValue, AvailableCoinsType nCoinType, bool fUseSwiftLock) const
{
    vCoins.clear();
    LOCK2(cs_main, cs_wallet);
    // An empty selection restricts nothing, even when other inputs are disallowed.
    const bool fOnlySelected = coinControl != nullptr && coinControl->HasSelected() && !coinControl->fAllowOtherInputs;
    const bool fWatchSpendable = coinControl != nullptr && coinControl->fAllowWatchOnly;
    for (const auto& item : mapWallet) {
        const uint256& wtxid = item.first;
        const CWalletTx* pcoin = &item.second;
        if (!CheckFinalTx(*pcoin)) continue;
        if (fOnlyConfirmed && !pcoin->IsTrusted()) continue;
        if (pcoin->IsCoinBase() && pcoin->GetBlocksToMaturity() > 0) continue;
        const int nDepth = pcoin->GetDepthInMainChain(false);
        if (fUseSwiftLock && nDepth < SWIFTLOCK_MIN_INPUT_DEPTH) continue;
        // An unconfirmed transaction that isn't in the mempool is unknown to the node's own view
        // of spendable outputs, so spending from it would fail.
        if (nDepth == 0 && !pcoin->InMempool()) continue;

        for (unsigned int i = 0; i < pcoin->vout.size(); i++) {
            const CAmount nValue = pcoin->vout[i].nValue;
            if (!KeepsCoinType(nCoinType, COutPoint(wtxid, i), pcoin->vout[i])) continue;
            const isminetype mine = IsMineOutput(pcoin->vout[i]);
            if (mine == OWN_NONE || IsSpent(wtxid, i)) continue;
            // Masternode collaterals are usually locked against spending, yet the masternode
            // set-up must still find them.
            if (nCoinType != ONLY_MASTERNODE_COLLATERAL && IsLockedCoin(wtxid, i)) continue;
            if (nValue <= 0 && !fIncludeZeroValue) continue;
            if (fOnlySelected && !coinControl->IsSelected(COutPoint(wtxid, i))) continue;
            // Watch-only coins are listed as well, with this flag false unless coin control admits
            // the solvable ones. Code that picks coins to sign for has to test it.
            const bool fSpendable =
                (mine & OWN_SPENDABLE) != OWN_NONE || (fWatchSpendable && (mine & OWN_WATCH_SOLVABLE) != OWN_NONE);
            const bool fSolvable = (mine & (OWN_SPENDABLE | OWN_WATCH_SOLVABLE)) != OWN_NONE;
            vCoins.emplace_back(pcoin, static_cast<int>(i), nDepth, fSpendable, fSolvable);
        }
    }
}

// Tries the cheapest answers first: one coin of exactly the target, then all smaller coins if they
// add up to it, then the smallest larger coin if they fall short. Only when the smaller coins
// exceed the target is a subset searched. vCoins is taken by value because it is reordered here.
bool CWallet::SelectCoinsMinConf(CAmount nTargetValue, int nConfMine, int nConfTheirs, std::vector<COutput> vCoins,
                                 CoinSelection& setCoinsRet, CAmount& nValueRet, bool fUseSwiftLock) const
{
    setCoinsRet.clear();
    nValueRet = 0;

    const CAmount nSwiftLockLimit = SwiftLockValueLimit();
    ValuedCoin coinLowestLarger;
    // Starts as an exclusive ceiling: with SwiftLock, a single larger coin is accepted only below
    // the limit.
    coinLowestLarger.first = fUseSwiftLock ? nSwiftLockLimit : std::numeric_limits<CAmount>::max();
    coinLowestLarger.second.first = nullptr;
    std::vector<ValuedCoin> vValue;
    CAmount nTotalLower = 0;

    // Among coins of equal value the first one met wins, so the shuffle makes that choice random.
    ShuffleCandidateCoins(vCoins);

    const auto selectOne = [&](const ValuedCoin& coin) {
        setCoinsRet.insert(coin.second);
        nValueRet += coin.first;
        return true;
    };

    // Pass 0 leaves the denominations alone; only when that cannot pay does pass 1 take them too.
    for (int nPass = 0; nPass < 2; nPass++) {
        LogPrint("selectcoins", "tryDenom: %d\n", nPass);
        // Pass 1 goes through the non-denominated coins again, so leftovers from pass 0 would
        // count them twice. coinLowestLarger needs no reset: had pass 0 found one, it would have
        // returned or left the loop.
        vValue.clear();
        nTotalLower = 0;
        for (const COutput& output : vCoins) {
            if (!output.fSpendable) continue;
            const CWalletTx* pcoin = output.tx;
            // Coins from transactions that spent the wallet's own money, such as change, may need
            // fewer confirmations than coins received from others.
            if (output.nDepth < (pcoin->GetDebit(OWN_ALL) > 0 ? nConfMine : nConfTheirs)) continue;
            const unsigned int i = static_cast<unsigned int>(output.i);
            const CAmount n = pcoin->vout[i].nValue;
            if (nPass == 0 && IsStandardDenomination(n)) continue;

            const ValuedCoin coin(n, std::make_pair(pcoin, i));
            if (n == nTargetValue) return selectOne(coin);
            // With a target of 100 and a minimum change of 10, a coin of 105 joins the candidates
            // for a subset, while of 110 and 130 only the 110 is remembered as the smallest larger
            // coin.
            if (n < nTargetValue + MIN_CHANGE) {
                vValue.push_back(coin);
                nTotalLower += n;
            } else if (n < coinLowestLarger.first) {
                coinLowestLarger = coin;
            }
        }

        if (nTotalLower == nTargetValue) {
            for (const ValuedCoin& coin : vValue) selectOne(coin);
            return true;
        }
        // The small coins can't pay together, so one larger coin does. Without one, pass 0 goes on
        // to the denominations and pass 1 gives up.
        if (nTotalLower < nTargetValue) {
            if (coinLowestLarger.second.first != nullptr) return selectOne(coinLowestLarger);
            if (nPass == 0) continue;
            return false;
        }
        break;
    }

    // Largest first is the order in which the subset search can skip whole runs of values.
    // vAmounts is copied after the sort, so vfBest[i] belongs to vValue[i].
    std::sort(vValue.begin(), vValue.end(),
              [](const ValuedCoin& a, const ValuedCoin& b) { return a.first > b.first; });
    std::vector<CAmount> vAmounts;
    vAmounts.reserve(vValue.size());
    for (const ValuedCoin& coin : vValue) vAmounts.push_back(coin.first);

    // A generator of this call's own: a shared one would be raced by other threads' selections.
    CFastRandomState rng(false);
    std::vector<char> vfBest;
    CAmount nBest;
    ApproximateBestSubset(vAmounts, nTotalLower, nTargetValue, vfBest, nBest, fUseSwiftLock, nSwiftLockLimit, rng);
    // An inexact sum leaves change, so a second search aims high enough for that change to reach
    // MIN_CHANGE. It replaces the first result and runs only if the small coins can cover the
    // higher target.
    if (nBest != nTargetValue && nTotalLower >= nTargetValue + MIN_CHANGE) {
        ApproximateBestSubset(vAmounts, nTotalLower, nTargetValue + MIN_CHANGE, vfBest, nBest, fUseSwiftLock,
                              nSwiftLockLimit, rng);
    }

    // The single larger coin wins if the subset would leave too little change or costs at least as
    // much. For a target of 100 and a minimum change of 10, a coin of 120 beats subsets of 104 and
    // 130 but not one of 115.
    if (coinLowestLarger.second.first != nullptr &&
        ((nBest != nTargetValue && nBest < nTargetValue + MIN_CHANGE) || coinLowestLarger.first <= nBest)) {
        return selectOne(coinLowestLarger);
    }
    std::string strSubset = "CWallet::SelectCoinsMinConf best subset: ";
    for (size_t i = 0; i < vValue.size(); i++) {
        if (!vfBest[i]) continue;
        selectOne(vValue[i]);
        strSubset += FormatAmount(vValue[i].first) + " ";
    }
    LogPrint("selectcoins", "%s - total %s\n", strSubset, FormatAmount(nBest));
    return true;
}

// Chooses inputs for nTargetValue in one of three ways: exactly the coins selected by the caller,
// whole mixed denominations, or preset coins topped up by SelectCoinsMinConf. Callers must pass an
// empty set and a zero sum, because the first two ways add to them without clearing.
bool CWallet::SelectCoins(CAmount nTargetValue, CoinSelection& setCoinsRet, CAmount& nValueRet,
                          const CCoinControl* coinControl, AvailableCoinsType nCoinType, bool fUseSwiftLock) const
{
    std::vector<COutput> vCoins;
    AvailableCoins(vCoins, true, coinControl, false, nCoinType, fUseSwiftLock);
    const int nMixingRounds = mixingClientSettings.nRounds.load();
    const auto mixedEnough = [&](const COutput& out) {
        return GetCappedOutpointCloakPayRounds(COutPoint(out.tx->GetHash(), out.i)) >= nMixingRounds;
    };
    const auto take = [&](const COutput& out) {
        nValueRet += out.tx->vout[out.i].nValue;
        setCoinsRet.insert(std::make_pair(out.tx, static_cast<unsigned int>(out.i)));
    };

    // Coin control without other inputs: exactly the listed coins.
    if (coinControl != nullptr && coinControl->HasSelected() && !coinControl->fAllowOtherInputs) {
        for (const COutput& out : vCoins) {
            // Every usable selected coin is taken, even past the target; the result only tells
            // whether the sum suffices.
            if (!out.fSpendable) continue;
            if (nCoinType == ONLY_DENOMINATED && !mixedEnough(out)) continue;
            take(out);
        }
        return nValueRet >= nTargetValue;
    }

    // Denominated sends pay in whole denominations, at most one smallest denomination over.
    if (nCoinType == ONLY_DENOMINATED) {
        const CAmount nSmallest = GetSmallestDenomination();
        for (const CAmount nDenom : GetStandardDenominations()) {
            for (const COutput& out : vCoins) {
                if (!out.fSpendable || out.tx->vout[out.i].nValue != nDenom || !mixedEnough(out)) continue;
                // With denominations of 10 and 1, a target of 25.5 admits sums below 26.5: two
                // tens and six ones make 26. A coin that would go too far is skipped and the next
                // denomination is tried.
                if (nValueRet + nDenom < nTargetValue + nSmallest) take(out);
            }
        }
        return nValueRet >= nTargetValue;
    }

    CoinSelection setPresetCoins;
    CAmount nValueFromPresetInputs = 0;
    if (coinControl != nullptr) {
        std::vector<COutPoint> vPresetInputs;
        coinControl->ListSelected(vPresetInputs);
        for (const COutPoint& outpoint : vPresetInputs) {
            const auto it = mapWallet.find(outpoint.hash);
            // A selected coin the wallet doesn't know fails the whole selection instead of being
            // dropped silently.
            if (it == mapWallet.end() || outpoint.n >= it->second.vout.size()) return false;
            nValueFromPresetInputs += it->second.vout[outpoint.n].nValue;
            setPresetCoins.insert(std::make_pair(&it->second, outpoint.n));
        }
    }
    // Presets must leave the candidates, or one could be chosen again: the set would hold it once
    // while its value was counted twice.
    vCoins.erase(std::remove_if(vCoins.begin(), vCoins.end(),
                                [&](const COutput& out) {
                                    return setPresetCoins.count(
                                               std::make_pair(out.tx, static_cast<unsigned int>(out.i))) > 0;
                                }),
                 vCoins.end());

    const CAmount nRemaining = nTargetValue - nValueFromPresetInputs;
    // Each attempt loosens the confirmations: 6 for coins from others, then 1, and last, if the
    // setting allows it, unconfirmed coins of the wallet's own. Nothing is searched when the
    // presets already cover the target.
    const bool fOk = nRemaining <= 0 ||
                     SelectCoinsMinConf(nRemaining, 1, 6, vCoins, setCoinsRet, nValueRet, fUseSwiftLock) ||
                     SelectCoinsMinConf(nRemaining, 1, 1, vCoins, setCoinsRet, nValueRet, fUseSwiftLock) ||
                     (bSpendZeroConfChange &&
                      SelectCoinsMinConf(nRemaining, 0, 1, vCoins, setCoinsRet, nValueRet, fUseSwiftLock));

    // Added only now because SelectCoinsMinConf clears the set and the sum at each call.
    setCoinsRet.insert(setPresetCoins.begin(), setPresetCoins.end());
    nValueRet += nValueFromPresetInputs;
    return fOk;
}
