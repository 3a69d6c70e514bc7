// CCoinControl: a caller's constraints on the coins a transaction may spend and where its change
// goes. A plain value; the wallet reads it under cs_wallet.
#ifndef ZORVANE_WALLET_COIN_CONTROL_H
#define ZORVANE_WALLET_COIN_CONTROL_H

#include "primitives/transaction.h"
#include "script/standard.h"
#include "util/amount.h"

#include <set>
#include <vector>

class CCoinControl
{
public:
    // Where the change goes; CNoDestination: to a fresh change key.
    CTxDestination destChange;
    // Read by the mixing and SwiftLock callers, not by coin selection.
    bool fUseCloakPay;
    bool fUseSwiftLock;
    // Whether coins beyond the selected ones may be added.
    bool fAllowOtherInputs;
    // Whether watch-only coins the wallet can solve count as spendable.
    bool fAllowWatchOnly;
    // The least total fee, once a fee is due at all.
    CAmount nMinimumTotalFee;

    CCoinControl() { SetNull(); }

    void SetNull()
    {
        destChange = CNoDestination();
        fUseCloakPay = true;
        fUseSwiftLock = false;
        fAllowOtherInputs = false;
        fAllowWatchOnly = false;
        nMinimumTotalFee = 0;
        setSelected.clear();
    }

    bool HasSelected() const { return !setSelected.empty(); }
    bool IsSelected(const COutPoint& output) const { return setSelected.count(output) > 0; }
    void Select(const COutPoint& output) { setSelected.insert(output); }
    void UnSelect(const COutPoint& output) { setSelected.erase(output); }
    void UnSelectAll() { setSelected.clear(); }
    // The selected outpoints in set order.
    void ListSelected(std::vector<COutPoint>& vOutpoints) const
    {
        vOutpoints.assign(setSelected.begin(), setSelected.end());
    }

private:
    std::set<COutPoint> setSelected;
};

#endif // ZORVANE_WALLET_COIN_CONTROL_H
