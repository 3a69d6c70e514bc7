#include "qt/payment_request_plus.h"

#include "qt/openssl_handles.h"
#include "util/arguments.h"

#include <QDateTime>
#include <QDebug>
#include <QSslCertificate>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A failed step of the chain and signature check; never leaves getMerchant.
class SSLVerifyError : public std::runtime_error
{
public:
    explicit SSLVerifyError(const std::string& err) : std::runtime_error(err) {}
};

// The log lines: each text as written, the items after it without extra blanks or quotes.
QDebug Warning() { return qWarning().noquote().nospace(); }

using namespace OpenSslHandles;

// The certificates of pki_data that are valid now and not blacklisted, decoded; those OpenSSL
// cannot decode are dropped. False (with a warning) at the first certificate out of date or on
// the blacklist.
bool DecodeCertificates(const payments::X509Certificates& certChain, std::vector<CertificatePtr>& decoded)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < certChain.certificate_size(); ++i) {
        const std::string& der = certChain.certificate(i);
        const QByteArray bytes = QByteArray::fromRawData(der.data(), static_cast<int>(der.size()));
        const QSslCertificate qCert(bytes, QSsl::Der);
        if (now < qCert.effectiveDate() || now > qCert.expiryDate()) {
            Warning() << "PaymentRequestPlus::getMerchant: Payment request: certificate expired or not yet active: "
                      << qCert;
            return false;
        }
        if (qCert.isBlacklisted()) {
            Warning() << "PaymentRequestPlus::getMerchant: Payment request: certificate blacklisted: " << qCert;
            return false;
        }
        const unsigned char* data = reinterpret_cast<const unsigned char*>(der.data());
        CertificatePtr cert(d2i_X509(nullptr, &data, static_cast<long>(der.size())));
        if (cert) {
            decoded.push_back(std::move(cert));
        } else {
            ERR_clear_error(); // dropped silently, and the error queue stays empty
        }
    }
    return true;
}

// Verifies signing's chain towards a root in certStore; -allowselfsignedrootcertificates lets a
// self-signed signing certificate stand alone.
void VerifyChain(X509_STORE_CTX* context, X509_STORE* certStore, X509* signing, STACK_OF(X509) * chain)
{
    if (X509_STORE_CTX_init(context, certStore, signing, chain) != 1) {
        throw SSLVerifyError(X509_verify_cert_error_string(X509_STORE_CTX_get_error(context)));
    }
    if (X509_verify_cert(context) == 1) return;
    const int error = X509_STORE_CTX_get_error(context);
    if (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT && GetArgBool("-allowselfsignedrootcertificates", false)) {
        qDebug() << "PaymentRequestPlus::getMerchant: Allowing self signed root certificate, because "
                    "-allowselfsignedrootcertificates is true.";
        return;
    }
    throw SSLVerifyError(X509_verify_cert_error_string(error));
}

// Checks the request's signature over the request as signed: re-serialised with the signature
// field present and empty.
void VerifySignature(const payments::PaymentRequest& request, const EVP_MD* digest, X509* signing)
{
    payments::PaymentRequest unsignedRequest(request);
    unsignedRequest.set_signature(std::string());
    std::string signedData;
    const std::string& signature = request.signature();
    if (!unsignedRequest.SerializeToString(&signedData)) {
        throw SSLVerifyError("Bad signature, invalid payment request.");
    }
    EVP_PKEY* publicKey = X509_get0_pubkey(signing);
    DigestContextPtr context(EVP_MD_CTX_new());
    const bool verified = publicKey && context &&
        EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, publicKey) == 1 &&
        EVP_DigestVerifyUpdate(context.get(), signedData.data(), signedData.size()) == 1 &&
        EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                              signature.size()) == 1;
    // A failed verification may leave errors queued; they belong to no later call.
    ERR_clear_error();
    if (!verified) throw SSLVerifyError("Bad signature, invalid payment request.");
}

QString CommonName(X509* signing)
{
    X509_NAME* subject = X509_get_subject_name(signing);
    const int length = subject ? X509_NAME_get_text_by_NID(subject, NID_commonName, nullptr, 0) : -1;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        if (X509_NAME_get_text_by_NID(subject, NID_commonName, buffer.data(), length + 1) == length) {
            return QString::fromUtf8(buffer.data(), length);
        }
    }
    throw SSLVerifyError("Bad certificate, missing common name.");
}

} // namespace

bool PaymentRequestPlus::parse(const QByteArray& data)
{
    // A reused object keeps nothing of an earlier request, and a half-parsed message never
    // reads as initialised.
    details.Clear();
    // Partial parses and our own check of the required fields: the library would also write its
    // own complaint to stderr, outside the debug log.
    if (!paymentRequest.ParsePartialFromArray(data.constData(), data.size()) || !paymentRequest.IsInitialized()) {
        Warning() << "PaymentRequestPlus::parse: Error parsing payment request";
        paymentRequest.Clear();
        return false;
    }
    if (paymentRequest.payment_details_version() > 1) {
        Warning() << "PaymentRequestPlus::parse: Received up-version payment details, version="
                  << paymentRequest.payment_details_version();
        return false;
    }
    if (!details.ParsePartialFromString(paymentRequest.serialized_payment_details()) || !details.IsInitialized()) {
        Warning() << "PaymentRequestPlus::parse: Error parsing payment details";
        paymentRequest.Clear();
        details.Clear();
        return false;
    }
    return true;
}

bool PaymentRequestPlus::serializeToString(std::string* output) const
{
    // The library treats serialising a message without its required fields as a programming
    // error (it aborts); an empty request is simply not serialisable here.
    if (!IsInitialized()) return false;
    return paymentRequest.SerializeToString(output);
}

bool PaymentRequestPlus::IsInitialized() const { return paymentRequest.IsInitialized(); }

bool PaymentRequestPlus::getMerchant(X509_STORE* certStore, QString& merchant) const
{
    merchant.clear();
    if (!IsInitialized()) return false;

    const EVP_MD* digest = nullptr;
    if (paymentRequest.pki_type() == "x509+sha256") {
        digest = EVP_sha256();
    } else if (paymentRequest.pki_type() == "x509+sha1") {
        digest = EVP_sha1();
    } else if (paymentRequest.pki_type() == "none") {
        Warning() << "PaymentRequestPlus::getMerchant: Payment request: pki_type == none";
        return false;
    } else {
        // Outside text: Qt's quoted form escapes what could break the log line.
        qWarning().nospace() << "PaymentRequestPlus::getMerchant: Payment request: unknown pki_type "
                             << QString::fromStdString(paymentRequest.pki_type());
        return false;
    }

    payments::X509Certificates certChain;
    if (!certChain.ParseFromString(paymentRequest.pki_data())) {
        Warning() << "PaymentRequestPlus::getMerchant: Payment request: error parsing pki_data";
        return false;
    }
    std::vector<CertificatePtr> certs;
    if (!DecodeCertificates(certChain, certs)) return false;
    if (certs.empty()) {
        Warning() << "PaymentRequestPlus::getMerchant: Payment request: empty certificate chain";
        return false;
    }
    // Without a store nothing can be trusted; an empty one gives OpenSSL's own error below.
    if (!certStore) {
        Warning() << "PaymentRequestPlus::getMerchant: SSL error: no trusted root certificates";
        return false;
    }

    // The signing certificate first; the rest is the untrusted chain, handed over last to second.
    X509* signing = certs.front().get();
    CertificateStackPtr chain(sk_X509_new_null());
    for (size_t i = certs.size() - 1; i > 0 && chain; --i) {
        if (!sk_X509_push(chain.get(), certs[i].get())) chain.reset();
    }
    StoreContextPtr context(X509_STORE_CTX_new());
    if (!context || !chain) {
        Warning() << "PaymentRequestPlus::getMerchant: Payment request: error creating X509_STORE_CTX";
        return false;
    }

    QString commonName;
    try {
        VerifyChain(context.get(), certStore, signing, chain.get());
        VerifySignature(paymentRequest, digest, signing);
        commonName = CommonName(signing);
    } catch (const SSLVerifyError& err) {
        Warning() << "PaymentRequestPlus::getMerchant: SSL error: " << err.what();
        return false;
    }
    merchant = commonName;
    return true;
}

QList<std::pair<CScript, CAmount>> PaymentRequestPlus::getPayTo() const
{
    QList<std::pair<CScript, CAmount>> result;
    for (int i = 0; i < details.outputs_size(); ++i) {
        const std::string& script = details.outputs(i).script();
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(script.data());
        // Read as signed: an amount past the signed range turns negative, which the range check refuses.
        const CAmount amount = static_cast<CAmount>(details.outputs(i).amount());
        result.append(std::make_pair(CScript(bytes, bytes + script.size()), amount));
    }
    return result;
}
