#include "wallet/coin_order.h"

#include "util/random.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/wallet_tx.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

void ShuffleCandidateCoins(std::vector<COutput>& vCoins)
{
    const size_t nCount = vCoins.size();
    CStrongRandomDraws draws(nCount > 1 ? nCount - 1 : 0);
    for (size_t k = 1; k < nCount; k++) {
        const size_t j = static_cast<size_t>(draws.Int(static_cast<int>(k + 1)));
        if (j != k) std::swap(vCoins[k], vCoins[j]);
    }

    // The sort runs over positions with each coin's kind looked up once: its comparisons see the
    // same kinds in the same places as a sort of the coins would, so it leaves the same order.
    std::vector<char> vfDenominated(nCount);
    for (size_t k = 0; k < nCount; k++) {
        vfDenominated[k] = IsStandardDenomination(vCoins[k].tx->vout[vCoins[k].i].nValue);
    }
    std::vector<uint32_t> vOrder(nCount);
    std::iota(vOrder.begin(), vOrder.end(), 0);
    std::sort(vOrder.begin(), vOrder.end(),
              [&vfDenominated](uint32_t a, uint32_t b) { return !vfDenominated[a] && vfDenominated[b]; });
    std::vector<COutput> vSorted;
    vSorted.reserve(nCount);
    for (const uint32_t k : vOrder) vSorted.push_back(vCoins[k]);
    vCoins.swap(vSorted);
}
