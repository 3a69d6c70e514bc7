// SendCoinsRecipient: one payment line of the wallet views (address, label, amount, message and
// the SwiftLock request). A plain value, copied whole.
#ifndef ZORVANE_QT_SEND_COINS_RECIPIENT_H
#define ZORVANE_QT_SEND_COINS_RECIPIENT_H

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
};

#endif // ZORVANE_QT_SEND_COINS_RECIPIENT_H
