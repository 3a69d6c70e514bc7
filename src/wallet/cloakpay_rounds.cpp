// The CloakPay rounds of a wallet output: how many mixing transactions of the wallet's own
// denominated coins lie behind it.
#include "util/log.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <algorithm>

namespace {
// Beyond this depth the walk stops and counts 15 more rounds.
constexpr int MAX_ROUNDS_DEPTH = 16;
// Marks a map entry whose rounds are still to be worked out; it lies outside the results stored
// below, which are -3, -2 and 0 to 16.
constexpr int ROUNDS_NOT_COMPUTED = -10;
} // namespace

// Follows the wallet's own inputs backwards, one level per nDepth, and remembers results in
// mapCloakPayRounds. Negative results are codes, not counts: -4 for an index past the outputs, -3
// for a collateral value, -2 for another non-denominated value, and -1 when the transaction asked
// for at depth 0 is unknown.
int CWallet::GetRealOutpointCloakPayRounds(const COutPoint& outpoint, int nDepth) const
{
    const uint256& hash = outpoint.hash;
    const unsigned int nout = outpoint.n;

    if (nDepth >= MAX_ROUNDS_DEPTH) return MAX_ROUNDS_DEPTH - 1;

    const CWalletTx* wtx = GetWalletTx(hash);
    if (wtx == nullptr) return nDepth - 1;

    auto it = mapCloakPayRounds.find(hash);
    if (it != mapCloakPayRounds.end()) {
        if (nout < it->second.vout.size() && it->second.vout[nout].nRounds != ROUNDS_NOT_COMPUTED) {
            return it->second.vout[nout].nRounds;
        }
    } else {
        LogPrint("cloakpay", "GetRealOutpointCloakPayRounds INSERTING %s\n", hash.ToString());
        it = mapCloakPayRounds.emplace(hash, CMutableTransaction(*wtx)).first;
    }

    // Returning here keeps the write to vout[nout] at the end within range.
    if (nout >= wtx->vout.size()) {
        LogPrint("cloakpay", "GetRealOutpointCloakPayRounds UPDATED   %s %3d %3d\n", hash.ToString(), nout, -4);
        return -4;
    }

    const CAmount nValue = wtx->vout[nout].nValue;
    int nRounds;
    if (IsCollateralValue(nValue)) {
        nRounds = -3;
    } else if (!IsStandardDenomination(nValue)) {
        nRounds = -2;
    } else if (std::any_of(wtx->vout.begin(), wtx->vout.end(),
                           [](const CTxOut& out) { return !IsStandardDenomination(out.nValue); })) {
        // A non-denominated output beside this one starts the count at 0, whatever the inputs went
        // through.
        nRounds = 0;
    } else {
        bool fFound = false;
        int nShortest = 0;
        for (const CTxIn& txin : wtx->vin) {
            if (IsMineInput(txin) == OWN_NONE) continue;
            const int n = GetRealOutpointCloakPayRounds(txin.prevout, nDepth + 1);
            // Negative codes of inputs are passed over and the least mixed input decides: inputs
            // giving -2, 4 and 2 make this output 3.
            if (n >= 0 && (!fFound || n < nShortest)) {
                nShortest = n;
                fFound = true;
            }
        }
        nRounds = !fFound ? 0 : (nShortest >= MAX_ROUNDS_DEPTH - 1 ? MAX_ROUNDS_DEPTH : nShortest + 1);
    }
    // The recursion above may have added entries; the map's nodes keep their places.
    it->second.vout[nout].nRounds = nRounds;
    LogPrint("cloakpay", "GetRealOutpointCloakPayRounds UPDATED   %s %3d %3d\n", hash.ToString(), nout, nRounds);
    return nRounds;
}

int CWallet::GetCappedOutpointCloakPayRounds(const COutPoint& outpoint) const
{
    LOCK(cs_wallet);
    const int nRealRounds = GetRealOutpointCloakPayRounds(outpoint, 0);
    // Only the top is cut off: with 2 rounds configured, a real 5 becomes 2 while -3 stays -3. A
    // fully mixed coin therefore equals the setting, which is why callers test with >=.
    return std::min(nRealRounds, mixingClientSettings.nRounds.load());
}
