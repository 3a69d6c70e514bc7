#include "qt/payment_request_plus.h"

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

struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StoreContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct CertificateStackFree {
    void operator()(STACK_OF(X509) * chain) const { sk_X509_free(chain); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using CertificatePtr = std::unique_ptr<X509, CertificateFree>;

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
            qWarning() << "PaymentRequestPlus::getMerchant: Payment request: certificate expired or not yet active: "
                       << qCert;
            return false;
        }
        if (qCert.isBlacklisted()) {
            qWarning() << "PaymentRequestPlus::getMerchant: Payment request: certificate blacklisted: " << qCert;
            return false;
        }
        const unsigned char* data = reinterpret_cast<const unsigned char*>(der.data());
        CertificatePtr cert(d2i_X509(nullptr, &data, static_cast<long>(der.size())));
        if (cert) decoded.push_back(std::move(cert));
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

void VerifySignature(const std::string& signedData, const std::string& signature, const EVP_MD* digest, X509* signing)
{
    EVP_PKEY* publicKey = X509_get0_pubkey(signing);
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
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
    if (!paymentRequest.ParseFromArray(data.constData(), data.size())) {
        qWarning() << "PaymentRequestPlus::parse: Error parsing payment request";
        paymentRequest.Clear();
        return false;
    }
    if (paymentRequest.payment_details_version() > 1) {
        qWarning() << "PaymentRequestPlus::parse: Received up-version payment details, version="
                   << paymentRequest.payment_details_version();
        return false;
    }
    if (!details.ParseFromString(paymentRequest.serialized_payment_details())) {
        qWarning() << "PaymentRequestPlus::parse: Error parsing payment details";
        paymentRequest.Clear();
        return false;
    }
    return true;
}

bool PaymentRequestPlus::serializeToString(std::string* output) const
{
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
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: pki_type == none";
        return false;
    } else {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: unknown pki_type "
                   << QString::fromStdString(paymentRequest.pki_type());
        return false;
    }

    payments::X509Certificates certChain;
    if (!certChain.ParseFromString(paymentRequest.pki_data())) {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: error parsing pki_data";
        return false;
    }
    std::vector<CertificatePtr> certs;
    if (!DecodeCertificates(certChain, certs)) return false;
    if (certs.empty()) {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: empty certificate chain";
        return false;
    }
    // Without a store nothing can be trusted; an empty one gives OpenSSL's own error below.
    if (!certStore) {
        qWarning() << "PaymentRequestPlus::getMerchant: SSL error: "
                   << "no trusted root certificates";
        return false;
    }

    // The signing certificate first; the rest is the untrusted chain, handed over last to second.
    X509* signing = certs.front().get();
    std::unique_ptr<STACK_OF(X509), CertificateStackFree> chain(sk_X509_new_null());
    for (size_t i = certs.size() - 1; i > 0 && chain; --i) {
        if (!sk_X509_push(chain.get(), certs[i].get())) chain.reset();
    }
    std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!context || !chain) {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: error creating X509_STORE_CTX";
        return false;
    }

    QString commonName;
    try {
        VerifyChain(context.get(), certStore, signing, chain.get());
        payments::PaymentRequest unsignedRequest(paymentRequest);
        unsignedRequest.set_signature(std::string());
        std::string signedData;
        if (!unsignedRequest.SerializeToString(&signedData)) throw SSLVerifyError("Bad signature, invalid payment request.");
        VerifySignature(signedData, paymentRequest.signature(), digest, signing);
        commonName = CommonName(signing);
    } catch (const SSLVerifyError& err) {
        qWarning() << "PaymentRequestPlus::getMerchant: SSL error: " << err.what();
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
        result.append(std::make_pair(CScript(bytes, bytes + script.size()), static_cast<CAmount>(details.outputs(i).amount())));
    }
    return result;
}
