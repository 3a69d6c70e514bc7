/*
 * Works out what spending the selected coins would look like and shows the result on a form's
 * labels. The estimate adds up the pay amounts, then the outputs still unspent, and from those
 * derives size, fee and change in that order, since the fee depends on the size and the change on
 * the fee. Along the way it edits the caller's selection by removing spent outputs. The figures
 * travel in a plain struct, so writing the labels needs neither the wallet model nor the
 * selection.
 */
#include "qt/coin_control_estimate.h"

#include "qt/ferrox_units.h"
#include "qt/wallet_model.h"

#include "chain/chain_settings.h"
#include "key/pubkey.h"
#include "masternode/swiftlock_request.h"
#include "mempool/txmempool.h"
#include "primitives/transaction.h"
#include "validation/mempool_accept.h"
#include "script/standard.h"
#include "wallet/coin_control.h"
#include "wallet/coin_output.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"
#include "wallet/wallet_tx.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace {

constexpr unsigned int INPUT_BYTES = 148;
constexpr unsigned int UNCOMPRESSED_INPUT_BYTES = 180;
constexpr unsigned int OUTPUT_BYTES = 34;
constexpr unsigned int TX_OVERHEAD_BYTES = 10;
// Extra bytes per uncompressed input in the priority's size.
constexpr unsigned int UNCOMPRESSED_PRIORITY_BYTES = 29;
constexpr unsigned int MAX_FREE_BYTES = 1000;

// An output of amount to a 24-byte script: the size the estimate assumes for every output.
CTxOut DummyOutput(CAmount amount)
{
    static const std::vector<unsigned char> script(24, 0);
    return CTxOut(amount, CScript(script.begin(), script.end()));
}

// An output with no extractable destination, one that does not pay to a key hash, or one whose
// public key the model cannot supply gives false, so the estimate sizes it as a compressed-key
// input.
bool IsUncompressedKeyOutput(const WalletModel& model, const CTxOut& out)
{
    CTxDestination dest;
    if (!ExtractDestination(out.scriptPubKey, dest)) return false;
    const CKeyID* keyid = std::get_if<CKeyID>(&dest);
    if (!keyid) return false;
    CPubKey pubkey;
    return model.getPubKey(*keyid, pubkey) && !pubkey.IsCompressed();
}

QString Approximate(const QString& text) { return QString::fromUtf8("\u2248") + text; }

} // namespace

CoinControlEstimate estimateCoinControl(WalletModel& model, CCoinControl& coinControl,
                                        const QList<CAmount>& payAmounts, bool fSubtractFeeFromAmount)
{
    CoinControlEstimate e;
    e.fSubtractFeeFromAmount = fSubtractFeeFromAmount;

    CMutableTransaction txDummy;
    for (const CAmount amount : payAmounts) {
        e.nPayAmount += amount;
        // A zero or negative amount gets no dummy output and no dust check, but it still counts in
        // nPayAmount and in the number of outputs used for the size.
        if (amount > 0) {
            const CTxOut out = DummyOutput(amount);
            txDummy.vout.push_back(out);
            if (out.IsDust(minRelayTxFee)) e.fDust = true;
        }
    }

    std::vector<COutPoint> vCoinControl;
    coinControl.ListSelected(vCoinControl);
    std::vector<COutput> vOutputs;
    model.getOutputs(vCoinControl, vOutputs);

    CAmount nAmount = 0;
    double dPriorityInputs = 0;
    unsigned int nBytesInputs = 0;
    unsigned int nQuantityUncompressed = 0;
    for (const COutput& out : vOutputs) {
        const COutPoint outpt(out.tx->GetHash(), out.i);
        // Spent since it was selected: no longer part of the selection.
        if (model.isSpent(outpt)) {
            // Removing from the selection is fine inside this loop because it walks vOutputs, not
            // the selection itself.
            coinControl.UnSelect(outpt);
            continue;
        }
        const CTxOut& txout = out.tx->vout[out.i];
        e.nQuantity++;
        nAmount += txout.nValue;
        dPriorityInputs += double(txout.nValue) * (out.nDepth + 1);
        if (IsUncompressedKeyOutput(model, txout)) {
            nBytesInputs += UNCOMPRESSED_INPUT_BYTES;
            nQuantityUncompressed++;
        } else {
            nBytesInputs += INPUT_BYTES;
        }
        // Only the lock request below reads txDummy, so the blank inputs, one per counted coin,
        // are added just for that case.
        if (coinControl.fUseSwiftLock) txDummy.vin.push_back(CTxIn());
    }
    e.nAmount = nAmount;
    e.nMinimumTotalFee = coinControl.nMinimumTotalFee;

    // With nothing selected, the size, fee and change keep their zeros, so the change does not
    // turn negative however much is to be paid.
    if (e.nQuantity > 0) {
        const bool fSubtract = fSubtractFeeFromAmount;
        // One output per pay amount plus one for change; without pay amounts, two outputs are
        // assumed. One compressed input and one payee give 148 + 2 * 34 + 10 = 226 bytes.
        unsigned int nBytes = nBytesInputs +
                              (payAmounts.size() > 0 ? OUTPUT_BYTES * (payAmounts.size() + 1) : 2 * OUTPUT_BYTES) +
                              TX_OVERHEAD_BYTES;
        // Everything goes to the payees: no change output.
        if (fSubtract && nAmount == e.nPayAmount) nBytes -= OUTPUT_BYTES;

        CAmount nPayFee = CWallet::GetMinimumFee(nBytes, nTxConfirmTarget, mempool);
        // The user's least total fee raises only a fee that is already positive; a zero fee stays
        // zero.
        if (nPayFee > 0 && coinControl.nMinimumTotalFee > nPayFee) nPayFee = coinControl.nMinimumTotalFee;
        if (coinControl.fUseSwiftLock) {
            nPayFee = std::max(nPayFee, CTxLockRequest(txDummy).RequiredFee());
        }

        // Each value is weighted by its depth plus one, and the sum is divided by the size without
        // the inputs, plus 29 bytes per uncompressed one. The 226-byte example divides by 226 -
        // 148 = 78; with an uncompressed input it would be 258 - 180 + 29 = 107.
        const double dPriority =
            dPriorityInputs / (nBytes - nBytesInputs + UNCOMPRESSED_PRIORITY_BYTES * nQuantityUncompressed);
        const double dPriorityNeeded =
            std::max(FREE_PRIORITY_THRESHOLD, mempool.EstimateSmartPriority(nTxConfirmTarget));
        // This comes after the floors above, so when all three conditions hold the fee is zero
        // whatever they produced.
        if (fSendFreeTransactions && nBytes <= MAX_FREE_BYTES && dPriority >= dPriorityNeeded) nPayFee = 0;

        CAmount nChange = 0;
        // When the payees bear the fee it does not reduce the change. Selecting 500000 to pay
        // 300000 with a fee of 10000 leaves 190000, or 200000 if the fee is subtracted from the
        // amount.
        if (e.nPayAmount > 0) {
            nChange = nAmount - e.nPayAmount;
            if (!fSubtract) nChange -= nPayFee;

            if (coinControl.fUseCloakPay && nChange > 0) {
                // Mixed funds pay no change: the remainder goes to the fee.
                nPayFee += nChange;
                nChange = 0;
                if (!fSubtract) nBytes -= OUTPUT_BYTES;
            } else {
                if (nChange > 0 && nChange < COIN_CONTROL_MIN_CHANGE) {
                    const CTxOut change = DummyOutput(nChange);
                    if (change.IsDust(minRelayTxFee)) {
                        // Dust change is either raised to the threshold, when the payees bear the
                        // fee, or given up to the fee. If the threshold were 500, a change of 300
                        // would become 500 in the first case, and 0 with a fee 300 higher in the
                        // second.
                        if (fSubtract) {
                            nChange = change.GetDustThreshold(minRelayTxFee);
                        } else {
                            nPayFee += nChange;
                            nChange = 0;
                        }
                    }
                }
                // With fSubtract, a change of zero means the selection equals the pay amount, and
                // that case already lost its change output above; the test avoids taking the 34
                // bytes off twice.
                if (nChange == 0 && !fSubtract) nBytes -= OUTPUT_BYTES;
            }
        }
        e.nBytes = nBytes;
        e.nPayFee = nPayFee;
        e.nChange = nChange;
        e.nAfterFee = std::max<CAmount>(nAmount - nPayFee, 0);
    }

    // A fee rate set by the user wins over the mempool's estimate. Both are taken for 1000 bytes
    // and compared with the required fee for the same size, so the division by 1000 gives a
    // per-byte rate: 10000 becomes 10.
    const CAmount nRate = payTxFee.GetFeePerK() > 0 ? payTxFee.GetFee(1000)
                                                    : mempool.EstimateSmartFee(nTxConfirmTarget).GetFee(1000);
    e.dFeeVary = double(std::max(CWallet::GetRequiredFee(1000), nRate)) / 1000;
    return e;
}

// The seven value labels are required: if one is missing, nothing at all is written. The captions
// and the insufficient-funds label are optional and skipped when absent.
void applyCoinControlEstimate(const CoinControlEstimate& e, int displayUnit, QWidget* dialog)
{
    // A free function has no tr of its own, so the context is named explicitly for the
    // translations to be found.
    auto tr = [](const char* text) { return QCoreApplication::translate("CoinControlDialog", text); };
    auto label = [dialog](const char* name) { return dialog->findChild<QLabel*>(QLatin1String(name)); };
    QLabel* quantity = label("labelCoinControlQuantity");
    QLabel* amount = label("labelCoinControlAmount");
    QLabel* fee = label("labelCoinControlFee");
    QLabel* afterFee = label("labelCoinControlAfterFee");
    QLabel* bytes = label("labelCoinControlBytes");
    QLabel* lowOutput = label("labelCoinControlLowOutput");
    QLabel* change = label("labelCoinControlChange");
    if (!quantity || !amount || !fee || !afterFee || !bytes || !lowOutput || !change) return;

    const bool fPaying = e.nPayAmount > 0;
    for (const char* name : {"labelCoinControlLowOutputText", "labelCoinControlLowOutput",
                             "labelCoinControlChangeText", "labelCoinControlChange"}) {
        if (QLabel* l = label(name)) l->setEnabled(fPaying);
    }

    auto money = [displayUnit](CAmount value) {
        return FerroxUnits::formatWithUnit(displayUnit, value, false, FerroxUnits::separatorStandard);
    };
    quantity->setText(QString::number(e.nQuantity));
    amount->setText(money(e.nAmount));
    fee->setText(money(e.nPayFee));
    afterFee->setText(money(e.nAfterFee));
    bytes->setText(e.nBytes > 0 ? Approximate(QString::number(e.nBytes)) : QString::number(e.nBytes));
    lowOutput->setText(e.fDust ? tr("yes") : tr("no"));
    change->setText(money(e.nChange));
    // A fee above the user's minimum came from an estimate and gets the sign; a fee equal to that
    // minimum is shown as exact. The change is marked only if the fee was deducted from it. The
    // sign is put before the text already in the labels, so this must follow the setText calls.
    if (e.nPayFee > 0 && e.nMinimumTotalFee < e.nPayFee) {
        fee->setText(Approximate(fee->text()));
        afterFee->setText(Approximate(afterFee->text()));
        if (e.nChange > 0 && !e.fSubtractFeeFromAmount) change->setText(Approximate(change->text()));
    }
    // The empty style sheet clears the red left by an earlier estimate.
    lowOutput->setStyleSheet(e.fDust ? QStringLiteral("color:red;") : QString());

    const QString feeTip = tr("Can vary +/- %1 pilt(s) per input.").arg(QString::number(e.dFeeVary, 'g', 6));
    lowOutput->setToolTip(
        tr("This label turns red if any recipient receives an amount smaller than the current dust threshold."));
    fee->setToolTip(feeTip);
    afterFee->setToolTip(feeTip);
    change->setToolTip(feeTip);
    auto captionTip = [&label](const char* name, const QString& tip) {
        if (QLabel* l = label(name)) l->setToolTip(tip);
    };
    // The captions copy the tooltips of their value labels, so those must be set first.
    captionTip("labelCoinControlFeeText", fee->toolTip());
    captionTip("labelCoinControlAfterFeeText", afterFee->toolTip());
    captionTip("labelCoinControlBytesText", bytes->toolTip());
    captionTip("labelCoinControlLowOutputText", lowOutput->toolTip());
    captionTip("labelCoinControlChangeText", change->toolTip());

    if (QLabel* insufficient = label("labelCoinControlInsuffFunds")) insufficient->setVisible(e.nChange < 0);
}
