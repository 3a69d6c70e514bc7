// The payment server's checks of a payment request's details, size and amounts. Each returns its
// verdict and, when the verdict is bad, logs a warning naming the check. Pure functions of their
// inputs, the selected network and the clock; any thread.
#ifndef ZORVANE_QT_PAYMENT_REQUEST_CHECKS_H
#define ZORVANE_QT_PAYMENT_REQUEST_CHECKS_H

#include "qt/paymentrequest.pb.h"
#include "util/amount.h"

#include <QtGlobal>

namespace PaymentRequestChecks {

// The largest payment request read from a file or a network reply, in bytes (inclusive).
constexpr qint64 MAX_PAYMENT_REQUEST_SIZE = 50000;

// True when the details' network (default "main") is the selected network's name.
bool verifyNetwork(const payments::PaymentDetails& requestDetails);
// True (expired) when the details carry an expiry earlier than the current second; an expiry
// equal to the current second, and no expiry, are not expired.
bool verifyExpired(const payments::PaymentDetails& requestDetails);
// True when requestSize is at most MAX_PAYMENT_REQUEST_SIZE.
bool verifySize(qint64 requestSize);
// True when the amount lies in 0 .. MAX_MONEY (negative amounts fail).
bool verifyAmount(const CAmount& requestAmount);

} // namespace PaymentRequestChecks

#endif // ZORVANE_QT_PAYMENT_REQUEST_CHECKS_H
