// PaymentRequestPlus: one received payment request of the payment protocol, as a plain value.
// It holds the PaymentRequest message as received and the PaymentDetails parsed from it, yields
// the outputs to pay and authenticates the merchant through the request's X.509 chain and
// signature. The bytes come from outside (a merchant, a file, a wallet record): every malformed
// input gives false and a log line, never an exception. GUI thread.
#ifndef ZORVANE_QT_PAYMENT_REQUEST_PLUS_H
#define ZORVANE_QT_PAYMENT_REQUEST_PLUS_H

#include "primitives/script.h"
#include "qt/paymentrequest.pb.h"
#include "util/amount.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <openssl/types.h>

#include <string>
#include <utility>

class PaymentRequestPlus
{
public:
    // Not initialised: both messages empty.
    PaymentRequestPlus() = default;

    // Parses a PaymentRequest and its details. False (with a warning) on bad encoding, a missing
    // required field, or details of a version above 1; when the details do not parse the request
    // is emptied, so IsInitialized() turns false.
    bool parse(const QByteArray& data);
    // The PaymentRequest message serialised into *output (the details travel inside it): the
    // stored form that parse() reads back. False when not initialised or not serialisable.
    bool serializeToString(std::string* output) const;
    // True when the request holds its serialized_payment_details, i.e. after a successful parse().
    bool IsInitialized() const;

    // Authenticates the request against the trusted roots in certStore (only read). merchant is
    // cleared first and set to the signing certificate's common name only when the chain verifies
    // and the signature over the request holds; any failure gives false and a warning.
    bool getMerchant(X509_STORE* certStore, QString& merchant) const;

    // One (script, amount) pair per output of the details, in order; an amount above the signed
    // 64-bit range comes out negative (the payment server's range check refuses it).
    QList<std::pair<CScript, CAmount>> getPayTo() const;

    const payments::PaymentDetails& getDetails() const { return details; }

private:
    payments::PaymentRequest paymentRequest;
    payments::PaymentDetails details;
};

#endif // ZORVANE_QT_PAYMENT_REQUEST_PLUS_H
