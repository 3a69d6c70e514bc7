// The coin control figures: what the selected outputs add up to and what a transaction spending
// them to the pay amounts would weigh and cost (quantity, amount, estimated bytes, fee, amount
// after the fee, change, dust), by the wallet's fee settings and the mempool's estimates.
// estimateCoinControl drops spent outputs from the selection; applyCoinControlEstimate writes the
// figures into the coin control labels of a dialog or page, found by object name. GUI thread;
// the wallet model takes the locks it needs.
#ifndef ZORVANE_QT_COIN_CONTROL_ESTIMATE_H
#define ZORVANE_QT_COIN_CONTROL_ESTIMATE_H

#include "util/amount.h"

#include <QList>
#include <QString>

class CCoinControl;
class QWidget;
class WalletModel;

struct CoinControlEstimate {
    unsigned int nQuantity = 0;
    CAmount nAmount = 0;
    // The sum of every pay amount, whatever its sign.
    CAmount nPayAmount = 0;
    unsigned int nBytes = 0;
    CAmount nPayFee = 0;
    CAmount nAfterFee = 0;
    // Negative when the selection does not cover the amounts and the fee.
    CAmount nChange = 0;
    // Some positive pay amount is below the dust threshold.
    bool fDust = false;
    bool fSubtractFeeFromAmount = false;
    // The coin control's least total fee when the estimate was made.
    CAmount nMinimumTotalFee = 0;
    // The rate by which the fee may vary per input, in pilts per byte.
    double dFeeVary = 0;
};

// Change below this (0.01 QVX) is checked against the dust threshold.
inline constexpr CAmount COIN_CONTROL_MIN_CHANGE = 1000000;

CoinControlEstimate estimateCoinControl(WalletModel& model, CCoinControl& coinControl,
                                        const QList<CAmount>& payAmounts, bool fSubtractFeeFromAmount);

// The figures into the labels of dialog in the display unit; the "≈" marks the estimated ones.
void applyCoinControlEstimate(const CoinControlEstimate& estimate, int displayUnit, QWidget* dialog);

#endif // ZORVANE_QT_COIN_CONTROL_ESTIMATE_H
