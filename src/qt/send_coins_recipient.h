// SendCoinsRecipient: one payment line of the wallet views (address, label, amount, message and
// the SwiftLock request). A plain value, copied whole.
#ifndef ZORVANE_QT_SEND_COINS_RECIPIENT_H
#define ZORVANE_QT_SEND_COINS_RECIPIENT_H

#include "qt/payment_request_plus.h"
#include "util/amount.h"

#include <QString>

class SendCoinsRecipient
{
public:
    SendCoinsRecipient() = default;

    QString address;
    QString label;
    bool fUseSwiftLock = false;
    CAmount amount = 0;
    QString message;
    // Coin selection's coin type (an AvailableCoinsType).
    int inputType = 0;
    // The signed payment request this line pays, when there is one (IsInitialized()).
    PaymentRequestPlus paymentRequest;
    // The request's merchant, only from a verified certificate chain; empty when unauthenticated.
    QString authenticatedMerchant;
    bool fSubtractFeeFromAmount = false;

    static const int CURRENT_VERSION = 1;
    int nVersion = CURRENT_VERSION;
};

#endif // ZORVANE_QT_SEND_COINS_RECIPIENT_H
