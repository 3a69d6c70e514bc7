// Payment requests made in the test, parsed as the payment server parses a received one.
#ifndef ZORVANE_TEST_QT_PAYMENT_REQUEST_MAKER_H
#define ZORVANE_TEST_QT_PAYMENT_REQUEST_MAKER_H

#include "qt/payment_request_plus.h"
#include "qt/send_coins_recipient.h"

#include "primitives/script.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A request paying each (script, amount) in order; with an expiry time when nExpires is not 0.
inline SendCoinsRecipient RequestRecipient(const std::vector<std::pair<CScript, uint64_t>>& outputs,
                                           uint64_t nExpires = 0)
{
    payments::PaymentDetails details;
    details.set_time(1);
    if (nExpires != 0) details.set_expires(nExpires);
    for (const auto& output : outputs) {
        payments::Output* out = details.add_outputs();
        out->set_script(std::string(output.first.begin(), output.first.end()));
        out->set_amount(output.second);
    }
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    SendCoinsRecipient rcp;
    rcp.paymentRequest.parse(QByteArray::fromStdString(request.SerializeAsString()));
    return rcp;
}

#endif // ZORVANE_TEST_QT_PAYMENT_REQUEST_MAKER_H
