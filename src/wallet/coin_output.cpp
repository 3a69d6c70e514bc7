/*
 * Ranks a listed coin for mixing and describes it as text, reading its value through the record it
 * points to.
 */
#include "wallet/coin_output.h"

#include "util/format.h"
#include "util/money_text.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/wallet_tx.h"

int COutput::GetMixingPriority() const
{
    const CAmount nValue = tx->vout[i].nValue;
    if (IsStandardDenomination(nValue)) return 10000;
    // The fraction is dropped, so 3.7 coins give -3, and larger coins sort first.
    if (nValue >= PILTS_PER_COIN) return static_cast<int>(-(nValue / PILTS_PER_COIN));
    return 20000;
}

std::string COutput::ToString() const
{
    return FormatToString("COutput(%s, %d, %d) [%s]", tx->GetHash().ToString(), i, nDepth,
                          FormatAmount(tx->vout[i].nValue));
}
