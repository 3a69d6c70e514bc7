// The payment URI "zorvane:<address>?amount=..&label=..&message=..&SL=1", built from and parsed
// into a SendCoinsRecipient. GUI thread; no state.
#ifndef ZORVANE_QT_PAYMENT_URI_H
#define ZORVANE_QT_PAYMENT_URI_H

#include "qt/send_coins_recipient.h"

#include <QString>
#include <QUrl>

namespace GUIUtil {

// The address is written as it is; label and message are percent-encoded (UTF-8, unreserved
// characters kept).
QString formatFerroxURI(const SendCoinsRecipient& info);

// True when the URI is one of ours, every "req-" key is understood and every amount parses to
// one from 0 to MAX_MONEY. The address is not validated (the callers do). On false *out is
// untouched; out may be null.
bool parseFerroxURI(const QUrl& uri, SendCoinsRecipient* out);
// The text form: a leading "zorvane://" (any letter case) reads as "zorvane:".
bool parseFerroxURI(QString uri, SendCoinsRecipient* out);

} // namespace GUIUtil

#endif // ZORVANE_QT_PAYMENT_URI_H
