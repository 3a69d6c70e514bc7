// What the mixing client and the masternode set-up ask of the wallet's coins: the per-destination
// grouping (cached), the balances built on it, the inputs of a session, and a masternode's
// collateral coin with its keys.
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "textforms/base58_address.h"
#include "util/format.h"
#include "util/log.h"
#include "util/parse_numbers.h"
#include "util/process_settings.h"
#include "util/random.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/ismine.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace {

// The most a mixing pool takes in: nine of the largest denomination.
CAmount PoolMaximum() { return 9 * GetStandardDenominations().front(); }

// Outside masternode mode a coin of exactly this value is mixed like any other.
bool IsMasternodeCollateralHere(CAmount nValue) { return fMasternodeMode && nValue == MASTERNODE_COLLATERAL; }

// The leading decimal digits of the text (0 when it starts with none); -1 when they exceed int.
int LeadingIndex(const std::string& str)
{
    // "12abc" gives 12, while "abc", "-1" and an empty text give 0.
    size_t nDigits = 0;
    while (nDigits < str.size() && std::isdigit(static_cast<unsigned char>(str[nDigits]))) nDigits++;
    if (nDigits == 0) return 0;
    int32_t nIndex = 0;
    // The text handed over is digits only, so parsing fails just for numbers too large, such as
    // "3000000000". The -1 then matches no output index.
    if (!ParseInt32(str.substr(0, nDigits), &nIndex)) return -1;
    return nIndex;
}

} // namespace

// Adds up the wallet's spendable coins per destination and returns the groups smallest total
// first; the result is false when no group is left. The flags choose which coins count, and with
// fAnonymizable also which groups are large enough.
bool CWallet::SelectCoinsGrouppedByAddresses(std::vector<CAddressTallyItem>& vecTallyRet, bool fSkipDenominated,
                                             bool fAnonymizable, bool fSkipUnconfirmed)
{
    LOCK2(cs_main, cs_wallet);
    // Only this combination of flags is cached, in one list for each value of fSkipDenominated.
    // The valid flags alone decide whether a list is reused, so whatever changes the coins, their
    // locks or the configured rounds has to clear them, or old groups are returned.
    const bool fCached = fAnonymizable && fSkipUnconfirmed;
    if (fCached) {
        if (fSkipDenominated && fTallyCacheNonDenomValid) {
            vecTallyRet = vecTallyCacheNonDenom;
            LogPrint("selectcoins", "SelectCoinsGrouppedByAddresses - using cache for non-denom inputs %d\n",
                     vecTallyRet.size());
            return !vecTallyRet.empty();
        }
        if (!fSkipDenominated && fTallyCacheValid) {
            vecTallyRet = vecTallyCache;
            LogPrint("selectcoins", "SelectCoinsGrouppedByAddresses - using cache for all inputs %d\n",
                     vecTallyRet.size());
            return !vecTallyRet.empty();
        }
    }

    const int nRounds = mixingClientSettings.nRounds.load();
    const CAmount nSmallestDenom = GetSmallestDenomination();
    std::map<CTxDestination, CAddressTallyItem> mapTally;
    std::set<uint256> setWalletTxesCounted;
    for (const COutPoint& outpoint : setOwnUnspent) {
        // Several unspent outpoints can share a transaction, and the loop below goes through all
        // its outputs. Without this check a transaction with two unspent outputs would be added up
        // twice.
        if (!setWalletTxesCounted.insert(outpoint.hash).second) continue;
        const auto it = mapWallet.find(outpoint.hash);
        if (it == mapWallet.end()) continue;
        const CWalletTx& wtx = it->second;
        if (wtx.IsCoinBase() && wtx.GetBlocksToMaturity() > 0) continue;
        if (fSkipUnconfirmed && !wtx.IsTrusted()) continue;

        for (unsigned int i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            CTxDestination txdest;
            if (!ExtractDestination(txout.scriptPubKey, txdest)) continue;
            // Watch-only destinations drop out here, as the wallet can't sign for them.
            if ((IsMineDestination(*this, txdest) & OWN_SPENDABLE) == OWN_NONE) continue;
            // The outpoint only led to the transaction; its other outputs may be spent, so each
            // one is checked for itself.
            if (IsSpent(outpoint.hash, i) || IsLockedCoin(outpoint.hash, i)) continue;
            if (fSkipDenominated && IsStandardDenomination(txout.nValue)) continue;
            if (fAnonymizable) {
                if (IsCollateralValue(txout.nValue) || IsMasternodeCollateralHere(txout.nValue)) continue;
                // Too small to be worth mixing.
                if (txout.nValue <= nSmallestDenom / 10) continue;
                // The count is capped at the configured rounds, so this leaves out coins that have
                // reached the goal. Negative codes pass, which keeps non-denominated coins in.
                if (GetCappedOutpointCloakPayRounds(COutPoint(outpoint.hash, i)) >= nRounds) continue;
            }
            CAddressTallyItem& item = mapTally[txdest];
            item.txdest = txdest;
            item.nAmount += txout.nValue;
            item.vecTxIn.emplace_back(outpoint.hash, i);
        }
    }

    vecTallyRet.clear();
    for (const auto& item : mapTally) {
        // A group below the smallest denomination can't yield even one. The test is on the total,
        // so several small coins of one destination can pass together.
        if (fAnonymizable && item.second.nAmount < nSmallestDenom) continue;
        vecTallyRet.push_back(item.second);
    }
    std::sort(vecTallyRet.begin(), vecTallyRet.end(),
              [](const CAddressTallyItem& a, const CAddressTallyItem& b) { return a.nAmount < b.nAmount; });

    // Stored after filtering and sorting, so a later hit returns the same list this call does. An
    // empty list is cached as well and then answers false.
    if (fCached) {
        if (fSkipDenominated) {
            vecTallyCacheNonDenom = vecTallyRet;
            fTallyCacheNonDenomValid = true;
        } else {
            vecTallyCache = vecTallyRet;
            fTallyCacheValid = true;
        }
    }

    // The check saves encoding every address when the category is off.
    if (LogCategoryEnabled("selectcoins")) {
        std::string strMessage = "SelectCoinsGrouppedByAddresses - vecTallyRet:\n";
        for (const CAddressTallyItem& item : vecTallyRet) {
            strMessage += FormatToString("  %s %f\n", CFerroxAddress(item.txdest).ToString(),
                                    static_cast<float>(item.nAmount) / PILTS_PER_COIN);
        }
        LogPrint("selectcoins", "%s", strMessage);
    }
    return !vecTallyRet.empty();
}

CAmount CWallet::GetAnonymizableBalance(bool fSkipDenominated, bool fSkipUnconfirmed)
{
    if (fLiteMode) return 0;
    std::vector<CAddressTallyItem> vecTally;
    if (!SelectCoinsGrouppedByAddresses(vecTally, fSkipDenominated, true, fSkipUnconfirmed)) return 0;

    // A group counts with its whole amount or not at all. With a smallest denomination of 100 and
    // a charge of 10, a group of 105 is left out and one of 110 counts as 110; a total that is
    // itself a denomination needs no allowance for the charge.
    const CAmount nSmallestDenom = GetSmallestDenomination();
    CAmount nTotal = 0;
    for (const CAddressTallyItem& item : vecTally) {
        const bool fIsDenominated = IsStandardDenomination(item.nAmount);
        if (fSkipDenominated && fIsDenominated) continue;
        // Making denominations of an amount costs up to one collateral charge.
        if (item.nAmount >= nSmallestDenom + (fIsDenominated ? 0 : CLOAKPAY_COLLATERAL)) nTotal += item.nAmount;
    }
    return nTotal;
}

// Returns how much should still go into mixing: the configured amount less what is mixed already,
// plus nMinBalance, limited by what can be mixed and by what a pool takes.
CAmount CWallet::GetNeedsToBeAnonymizedBalance(CAmount nMinBalance)
{
    if (fLiteMode) return 0;
    const CAmount nAnonymizedBalance = GetAnonymizedBalance();
    // Denominated coins short of their rounds are included, since they still need mixing; this
    // pair of flags is one of the cached ones.
    const CAmount nAnonymizableBalance = GetAnonymizableBalance(false, true);
    if (nAnonymizableBalance < nMinBalance) return 0;

    // Negative when more is mixed already than configured: the caller reads that as nothing to do.
    CAmount nNeeds = mixingClientSettings.nAmount.load() * PILTS_PER_COIN - nAnonymizedBalance + nMinBalance;
    // With 1000 configured, 400 mixed and a minimum of 10 the need is 610; if only 300 can be
    // mixed, it becomes 300. A negative need passes through both limits unchanged.
    nNeeds = std::min(nNeeds, nAnonymizableBalance);
    nNeeds = std::min(nNeeds, PoolMaximum());
    return nNeeds;
}

// Picks coins at random whose values are among the denominations set in nDenom. The lists and the
// sum are reset first, but a false result can still leave a partial selection in them, so callers
// must go by the return value.
bool CWallet::SelectCoinsByDenominations(int nDenom, CAmount nValueMin, CAmount nValueMax,
                                         std::vector<CMixTxIn>& vecTxInRet, std::vector<COutput>& vCoinsRet,
                                         CAmount& nValueRet, int nCloakPayRoundsMin, int nCloakPayRoundsMax) const
{
    vecTxInRet.clear();
    vCoinsRet.clear();
    nValueRet = 0;

    LOCK2(cs_main, cs_wallet); // the listed coins point into mapWallet
    std::vector<COutput> vCoins;
    AvailableCoins(vCoins, true, nullptr, false, ONLY_DENOMINATED, false);
    // Shuffles from the end down, each place swapping with itself or an earlier one, so the choice
    // below doesn't follow the order of the wallet's map.
    for (size_t i = vCoins.size(); i > 1; i--) {
        std::swap(vCoins[i - 1], vCoins[GetRandInt(static_cast<int>(i))]);
    }

    std::vector<int> vecBits;
    // The decoded bits serve as indexes into the list of standard denominations; a value that
    // can't be decoded ends the call with nothing selected.
    if (!DecodeDenominationBits(nDenom, vecBits)) return false;
    const std::vector<CAmount>& vecDenominations = GetStandardDenominations();

    CFastRandomState insecureRand;
    int nDenomResult = 0;
    for (const COutput& out : vCoins) {
        const CTxOut& txout = out.tx->vout[out.i];
        // Skips rather than stops, because a smaller denomination later in the list may still fit.
        if (nValueRet + txout.nValue > nValueMax) continue;
        const COutPoint outpoint(out.tx->GetHash(), static_cast<uint32_t>(out.i));
        const int nRounds = GetCappedOutpointCloakPayRounds(outpoint);
        // The range includes the minimum and excludes the maximum: 0 and 2 accept coins with 0 or
        // 1 rounds.
        if (nRounds >= nCloakPayRoundsMax || nRounds < nCloakPayRoundsMin) continue;

        for (const int nBit : vecBits) {
            if (txout.nValue != vecDenominations[nBit]) continue;
            if (nValueRet >= nValueMin) {
                // Enough already: stop at random, or go on under a randomly lowered maximum.
                const uint32_t x1 = insecureRand.Rand32();
                const uint32_t x2 = insecureRand.Rand32();
                // The more inputs are held, the likelier the stop: with 5 taken and 20 candidates,
                // a remainder of 0 to 4 out of 20 ends the selection.
                if (vecTxInRet.size() > x2 % vCoins.size()) return true;
                const CAmount nFifth = nValueMax / 5;
                // Takes off less than a fifth each time. The check on nFifth avoids a remainder by
                // zero when the maximum is below 5.
                if (nFifth > 0) nValueMax -= x1 % nFifth;
            }
            nValueRet += txout.nValue;
            vecTxInRet.emplace_back(CTxIn(outpoint), txout.scriptPubKey);
            vCoinsRet.push_back(out);
            nDenomResult |= 1 << nBit;
        }
    }
    // Once the candidates run out, the sum must reach the minimum and every requested denomination
    // must have supplied a coin: for nDenom 5, both bit 0 and bit 2.
    return nValueRet >= nValueMin && nDenomResult == nDenom;
}

// Fills up greedily in priority order until the candidates run out, without stopping at nValueMin.
// The inputs found are returned even when the result is false.
bool CWallet::SelectCoinsForMixing(CAmount nValueMin, CAmount nValueMax, std::vector<CTxIn>& vecTxInRet,
                                   CAmount& nValueRet, int nCloakPayRoundsMin, int nCloakPayRoundsMax) const
{
    vecTxInRet.clear();
    nValueRet = 0;

    LOCK2(cs_main, cs_wallet);
    std::vector<COutput> vCoins;
    // A negative minimum of rounds asks for coins that aren't denominated, as their count is the
    // code -2; from 0 on, only denominations can match.
    AvailableCoins(vCoins, true, nullptr, false, nCloakPayRoundsMin < 0 ? ONLY_NONDENOMINATED : ONLY_DENOMINATED,
                   false);
    // Puts large non-denominated coins first and those under one whole coin last.
    std::sort(vCoins.begin(), vCoins.end(),
              [](const COutput& a, const COutput& b) { return a.GetMixingPriority() < b.GetMixingPriority(); });

    for (const COutput& out : vCoins) {
        const CAmount nValue = out.tx->vout[out.i].nValue;
        // Coins under a tenth of the minimum are left out, which keeps a session from filling with
        // tiny inputs.
        if (nValue < nValueMin / 10) continue;
        if (IsCollateralValue(nValue) || IsMasternodeCollateralHere(nValue)) continue;
        // A coin that would pass the maximum is skipped and smaller ones are still tried: with a
        // maximum of 10, coins of 7, 5 and 2 give 7 and 2.
        if (nValueRet + nValue > nValueMax) continue;
        const COutPoint outpoint(out.tx->GetHash(), static_cast<uint32_t>(out.i));
        const int nRounds = GetCappedOutpointCloakPayRounds(outpoint);
        if (nRounds >= nCloakPayRoundsMax || nRounds < nCloakPayRoundsMin) continue;
        nValueRet += nValue;
        vecTxInRet.emplace_back(outpoint);
    }
    return nValueRet >= nValueMin;
}

bool CWallet::GetOutpointAndKeysFromOutput(const COutput& out, COutPoint& outpointRet, CPubKey& pubKeyRet,
                                           CKey& keyRet)
{
    if (fImporting || fReindex) return false;
    // Set before the key lookups, so it is filled in even when they fail; only a true result makes
    // all three outputs usable.
    outpointRet = COutPoint(out.tx->GetHash(), static_cast<uint32_t>(out.i));

    CTxDestination dest;
    ExtractDestination(out.tx->vout[out.i].scriptPubKey, dest);
    CKeyID keyID;
    // Script addresses are turned away here too: a single key has to stand behind the output.
    if (!CFerroxAddress(dest).GetKeyID(keyID)) {
        LogPrintf("CWallet::GetOutpointAndKeysFromOutput -- Address does not refer to a key\n");
        return false;
    }
    if (!GetKey(keyID, keyRet)) {
        LogPrintf("CWallet::GetOutpointAndKeysFromOutput -- Private key for address is not known\n");
        return false;
    }
    pubKeyRet = keyRet.GetPubKey();
    return true;
}

// Finds a collateral coin and its keys, either the one named by transaction and index or, without
// a hash, the first one listed.
bool CWallet::GetMasternodeOutpointAndKeys(COutPoint& outpointRet, CPubKey& pubKeyRet, CKey& keyRet,
                                           const std::string& strTxHash, const std::string& strOutputIndex)
{
    if (fImporting || fReindex) return false;

    // Held to the end because the listed coins point at records in the wallet's map.
    LOCK2(cs_main, cs_wallet);
    std::vector<COutput> vPossibleCoins;
    AvailableCoins(vPossibleCoins, true, nullptr, false, ONLY_MASTERNODE_COLLATERAL, false);
    if (vPossibleCoins.empty()) {
        LogPrintf("CWallet::GetMasternodeOutpointAndKeys -- Could not locate any valid masternode vin\n");
        return false;
    }
    // strOutputIndex is ignored in this case, and with several collateral coins the map's order
    // decides which one is used.
    if (strTxHash.empty()) return GetOutpointAndKeysFromOutput(vPossibleCoins[0], outpointRet, pubKeyRet, keyRet);

    const uint256 txHash = uint256S(strTxHash);
    const int nOutputIndex = LeadingIndex(strOutputIndex);
    for (const COutput& out : vPossibleCoins) {
        // The named coin must be among the listed collaterals; an outpoint of the wallet with
        // another value isn't found.
        if (out.tx->GetHash() == txHash && out.i == nOutputIndex) {
            return GetOutpointAndKeysFromOutput(out, outpointRet, pubKeyRet, keyRet);
        }
    }
    LogPrintf("CWallet::GetMasternodeOutpointAndKeys -- Could not locate specified masternode vin\n");
    return false;
}
