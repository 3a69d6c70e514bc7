// The graphical program's payment texts from outside: a payment URI (a link, a drop, the command
// line) and a payment request (a file, a merchant's reply). First byte even: the rest is a URI; a
// URI that parses holds an amount from 0 to MAX_MONEY, and one that parses to an address of base58
// characters formats to one that parses to the same fields, and one with an unknown required
// parameter added is refused. First byte odd: the rest is a payment request; one that parses goes
// through the network, expiry, size, amount and merchant checks and serialises to bytes that parse
// to the same request. A QCoreApplication only, a fixed clock and a trust store of one root built
// in here: nothing is fetched.
#include "chainparams/chainparams.h"
#include "qt/payment_request_checks.h"
#include "qt/payment_request_plus.h"
#include "qt/payment_uri.h"
#include "qt/send_coins_recipient.h"
#include "util/amount.h"
#include "util/time.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// 2027-06-01 00:00:00 UTC, inside the root's validity.
constexpr int64_t FIXED_NOW = 1811808000;

// The one trusted root: a self-signed P-256 certificate authority, valid 2026 to 2046.
const char* const ROOT_PEM = "-----BEGIN CERTIFICATE-----\n"
                             "MIIBsTCCAVigAwIBAgIBATAKBggqhkjOPQQDAjA4MRowGAYDVQQKDBFab3J2YW5l\n"
                             "IGZ1enogcm9vdDEaMBgGA1UEAwwRWm9ydmFuZSBmdXp6IHJvb3QwHhcNMjYxMjI3\n"
                             "MTAwNTE4WhcNNDYxMjIyMTAwNTE4WjA4MRowGAYDVQQKDBFab3J2YW5lIGZ1enog\n"
                             "cm9vdDEaMBgGA1UEAwwRWm9ydmFuZSBmdXp6IHJvb3QwWTATBgcqhkjOPQIBBggq\n"
                             "hkjOPQMBBwNCAAR+BI+RNhgnV+f6l9y/ZWDtw+//z6xO52FwgMRTs5+Ty+JtiGso\n"
                             "SXgfN1O/r5sPiSOXv8mW5n8hHSZYfzKv9MNeo1MwUTAdBgNVHQ4EFgQUkC4wHsa3\n"
                             "vP4MpAqTOY/zA88tjCkwHwYDVR0jBBgwFoAUkC4wHsa3vP4MpAqTOY/zA88tjCkw\n"
                             "DwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiBaLzXDQxIZN+MdRUOd\n"
                             "mpdERZPIL+vQ0CpX6E6f3c59CgIgaPMbk5DfZ2v6Fu5CdrXfIolxUlTUn5lI/RlV\n"
                             "aHQrr3E=\n"
                             "-----END CERTIFICATE-----\n";

X509_STORE* TrustStore()
{
    X509_STORE* store = X509_STORE_new();
    BIO* bio = BIO_new_mem_buf(ROOT_PEM, -1);
    X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (!store || !root || X509_STORE_add_cert(store, root) != 1) std::abort();
    X509_free(root);
    BIO_free(bio);
    X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(store), static_cast<time_t>(FIXED_NOW));
    return store;
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void Check(bool ok)
{
    if (!ok) std::abort();
}

bool SameFields(const SendCoinsRecipient& a, const SendCoinsRecipient& b)
{
    return a.address == b.address && a.amount == b.amount && a.label == b.label && a.message == b.message &&
           a.fUseSwiftLock == b.fUseSwiftLock;
}

// What an address can be (base58 text); the URI carries the address as it is, so one with other
// characters is for the callers' address check to refuse, not for the round trip.
bool AddressLike(const QString& address)
{
    for (const QChar ch : address) {
        if (ch.unicode() > 0x7f || !ch.isLetterOrNumber()) return false;
    }
    return true;
}

void FuzzUri(const QString& text)
{
    SendCoinsRecipient first;
    if (!GUIUtil::parseFerroxURI(text, &first)) return;
    // Whatever the address, the send page never receives an amount that no send could pay.
    Check(AmountInRange(first.amount));
    if (!AddressLike(first.address)) return;
    const QString formatted = GUIUtil::formatFerroxURI(first);
    SendCoinsRecipient again;
    Check(GUIUtil::parseFerroxURI(formatted, &again));
    Check(SameFields(first, again));
    const QChar separator = formatted.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    SendCoinsRecipient untouched;
    Check(!GUIUtil::parseFerroxURI(formatted + separator + QStringLiteral("req-unknownparam=1"), &untouched));
    Check(SameFields(untouched, SendCoinsRecipient()));
}

void FuzzRequest(const QByteArray& bytes, X509_STORE* store)
{
    (void)PaymentRequestChecks::verifySize(bytes.size());
    PaymentRequestPlus request;
    if (!request.parse(bytes)) return;
    const payments::PaymentDetails& details = request.getDetails();
    (void)PaymentRequestChecks::verifyNetwork(details);
    (void)PaymentRequestChecks::verifyExpired(details);
    for (const auto& payTo : request.getPayTo()) (void)PaymentRequestChecks::verifyAmount(payTo.second);
    QString merchant;
    (void)request.getMerchant(store, merchant);

    std::string stored;
    Check(request.serializeToString(&stored));
    PaymentRequestPlus reread;
    Check(reread.parse(QByteArray(stored.data(), static_cast<int>(stored.size()))));
    std::string storedAgain;
    Check(reread.serializeToString(&storedAgain) && storedAgain == stored);
    Check(reread.getDetails().SerializeAsString() == details.SerializeAsString());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    static int argc = 1;
    static char name[] = "fuzz_payment_uri_request";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(Quiet);
    SelectParams("main");
    SetMockTime(FIXED_NOW);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static X509_STORE* const store = TrustStore();
    if (size == 0) return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const int restSize = static_cast<int>(size - 1);
    if (data[0] % 2 == 0) {
        FuzzUri(QString::fromUtf8(rest, restSize));
    } else {
        FuzzRequest(QByteArray(rest, restSize), store);
    }
    return 0;
}
