/*
 * Checks the limits placed on a payment request: its size, its amount, its expiry and its network.
 * Run calls one check under a fresh log capture and pairs the verdict with the warnings, so that
 * one comparison covers both. The verdict of verifyExpired runs opposite to the others: true means
 * expired, and so refused. The expiry cases hang on a mocked clock, which is global and is put
 * back after each test.
 */
#include "log_capture.h"
#include "qt_test_registry.h"
#include "test_certificates.h"

#include "qt/payment_request_checks.h"
#include "util/time.h"

#include <QTest>

using namespace PaymentRequestChecks;

namespace {

// The verdict of check(value) and the warnings it wrote.
template <typename Check, typename Value>
std::pair<bool, QStringList> Run(Check check, const Value& value)
{
    // The capture has to exist before the check runs, or its warnings would be missed.
    LogCapture log;
    const bool verdict = check(value);
    return {verdict, log.warnings()};
}

payments::PaymentDetails Expiring(int64_t expires)
{
    payments::PaymentDetails details = TestCertificates::MakeDetails();
    details.set_expires(static_cast<uint64_t>(expires));
    return details;
}

} // namespace

// The test program runs on the main network.
class PaymentRequestCheckTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function, also after a failed one; 0 returns to the real
    // clock.
    void cleanup() { SetMockTime(0); }

    void sizeIsAtMostFiftyThousandBytes()
    {
        QCOMPARE(Run(verifySize, qint64(0)), std::make_pair(true, QStringList()));
        QCOMPARE(Run(verifySize, qint64(50000)), std::make_pair(true, QStringList()));
        QCOMPARE(Run(verifySize, qint64(50001)),
                 std::make_pair(false, QStringList{"PaymentServer::verifySize: Payment request too large (50001 bytes, "
                                                   "allowed 50000 bytes)."}));
    }

    void amountLiesInZeroToMaxMoney()
    {
        for (CAmount amount : {CAmount(0), CAmount(1), MAX_MONEY}) {
            QCOMPARE(Run(verifyAmount, amount), std::make_pair(true, QStringList()));
        }
        // MAX_MONEY itself passes, so one unit more is the smallest amount refused on the high
        // side; -1 is its counterpart below zero.
        QCOMPARE(Run(verifyAmount, MAX_MONEY + 1),
                 std::make_pair(false, QStringList{"PaymentServer::verifyAmount: Payment request amount out of allowed "
                                                   "range (20000000000000001, allowed 0 - 20000000000000000)."}));
        QCOMPARE(Run(verifyAmount, CAmount(-1)).first, false);
        QCOMPARE(Run(verifyAmount, std::numeric_limits<CAmount>::min()).first, false);
    }

    void expiryBeforeThisSecondHasExpired()
    {
        const int64_t now = 1700000000; // 2023-11-14 22:13:20 UTC
        SetMockTime(now);
        // The comparison is strict: a request expiring in the current second is still good, and
        // the one that ended a second earlier is not.
        QCOMPARE(Run(verifyExpired, Expiring(now)), std::make_pair(false, QStringList()));
        QCOMPARE(Run(verifyExpired, Expiring(now + 1)), std::make_pair(false, QStringList()));
        QCOMPARE(Run(verifyExpired, Expiring(now - 1)),
                 std::make_pair(true, QStringList{"PaymentServer::verifyExpired: Payment request expired "
                                                  "\"2023-11-14 22:13:19\"."}));
        QCOMPARE(Run(verifyExpired, TestCertificates::MakeDetails()), std::make_pair(false, QStringList()));
        // An expiry past the signed range reads as negative: long expired.
        payments::PaymentDetails wrapped = TestCertificates::MakeDetails();
        // 2^63 turns into the lowest int64_t, which lies before any clock value.
        wrapped.set_expires(uint64_t(1) << 63);
        QCOMPARE(Run(verifyExpired, wrapped).first, true);
    }

    void networkMustBeTheSelectedOne()
    {
        payments::PaymentDetails absent = TestCertificates::MakeDetails();
        absent.clear_network();
        QCOMPARE(Run(verifyNetwork, absent), std::make_pair(true, QStringList()));
        QCOMPARE(Run(verifyNetwork, TestCertificates::MakeDetails("main")), std::make_pair(true, QStringList()));
        QCOMPARE(Run(verifyNetwork, TestCertificates::MakeDetails("test")),
                 std::make_pair(false, QStringList{"PaymentServer::verifyNetwork: Payment request network \"test\" "
                                                   "doesn't match client network \"main\"."}));
        // The name must match exactly, including case. A network set to the empty string is
        // refused, although one left out counted as main above.
        for (const char* network : {"regtest", "Main", ""}) {
            QCOMPARE(Run(verifyNetwork, TestCertificates::MakeDetails(network)).first, false);
        }
    }
};

ZORVANE_QT_TEST(PaymentRequestCheckTests);
#include "payment_request_checks_test.moc"
