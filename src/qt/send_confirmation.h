// The texts the send page shows around a send: the rich-text confirmation question built from a
// prepared send, and the message for each status of a preparation or commit. Labels and merchant
// names are escaped, so that no outside text can add markup to the question. GUI thread; no
// state.
#ifndef ZORVANE_QT_SEND_CONFIRMATION_H
#define ZORVANE_QT_SEND_CONFIRMATION_H

#include "qt/wallet_model.h"

#include <QString>

class WalletModelTransaction;

// Recipient lines shown in the question at most; the rest are counted.
inline constexpr int MAX_CONFIRMED_RECIPIENTS_SHOWN = 10;

// The question for the prepared send in the unit; feeNote follows the fee, fundsNote each amount.
QString sendConfirmationQuestion(const WalletModelTransaction& transaction, int unit, const QString& feeNote,
                                 const QString& fundsNote);

struct SendNotes {
    // After the fee: CloakPay's rounding (empty otherwise).
    QString feeNote;
    // After each amount: which funds pay, and SwiftLock.
    QString fundsNote;
};

// The notes of a send with the page's two choices; the smallest mixing denomination is quoted
// in the unit.
SendNotes sendNotes(bool fUseCloakPay, bool fUseSwiftLock, int unit);

struct SendResultMessage {
    // False for OK and for codes without a text.
    bool show = false;
    QString text;
    unsigned int style = 0;
};

// The message of a status; msgArg fills the fee of AmountWithFeeExceedsBalance.
SendResultMessage sendResultMessage(WalletModel::StatusCode status, const QString& msgArg, int unit);

#endif // ZORVANE_QT_SEND_CONFIRMATION_H
