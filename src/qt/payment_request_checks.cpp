/*
 * Judges one property of a payment request at a time: its network, its expiry, its size or an
 * amount. The verdicts don't all point the same way: verifyExpired gives true for a request to
 * refuse, the other three give true for one to accept. The log lines say PaymentServer because
 * that class's functions of the same names forward here.
 */
#include "qt/payment_request_checks.h"

#include "chainparams/chainparams.h"
#include "util/time.h"

#include <QDebug>
#include <QString>

namespace PaymentRequestChecks {

bool verifyNetwork(const payments::PaymentDetails& requestDetails)
{
    const std::string& clientNetwork = Params().NetworkIDString();
    if (requestDetails.network() == clientNetwork) return true;
    // The three-argument arg() fills the places in one pass, so a %2 or %3 inside the request's
    // own network name stays plain text.
    qWarning().noquote() << (QStringLiteral("PaymentServer::%1: Payment request network \"%2\" doesn't match client "
                                            "network \"%3\".")
                                 .arg(QLatin1String(__func__), QString::fromStdString(requestDetails.network()),
                                      QString::fromStdString(clientNetwork)));
    return false;
}

bool verifyExpired(const payments::PaymentDetails& requestDetails)
{
    if (!requestDetails.has_expires()) return false;
    // The field is unsigned on the wire; a value past the signed range reads negative, i.e. long
    // expired.
    const int64_t expires = static_cast<int64_t>(requestDetails.expires());
    // The expiry second itself still counts as valid: with expires at 1000, a clock at 1000 passes
    // and one at 1001 doesn't.
    if (expires >= GetTimeSeconds()) return false;
    qWarning().noquote() << (QStringLiteral("PaymentServer::%1: Payment request expired \"%2\".")
                                 .arg(QLatin1String(__func__),
                                      QString::fromStdString(FormatDateTime("%Y-%m-%d %H:%M:%S", expires))));
    return true;
}

bool verifySize(qint64 requestSize)
{
    if (requestSize <= MAX_PAYMENT_REQUEST_SIZE) return true;
    qWarning().noquote() << (QStringLiteral("PaymentServer::%1: Payment request too large (%2 bytes, allowed %3 "
                                            "bytes).")
                                 .arg(QLatin1String(__func__))
                                 .arg(requestSize)
                                 .arg(MAX_PAYMENT_REQUEST_SIZE));
    return false;
}

bool verifyAmount(const CAmount& requestAmount)
{
    // One unsigned comparison covers both ends: -1 turns into 2^64 - 1, far above MAX_MONEY, so
    // negative amounts fail along with those too large.
    if (static_cast<uint64_t>(requestAmount) <= static_cast<uint64_t>(MAX_MONEY)) return true;
    qWarning().noquote() << (QStringLiteral("PaymentServer::%1: Payment request amount out of allowed range (%2, "
                                            "allowed 0 - %3).")
                                 .arg(QLatin1String(__func__))
                                 .arg(requestAmount)
                                 .arg(MAX_MONEY));
    return false;
}

} // namespace PaymentRequestChecks
