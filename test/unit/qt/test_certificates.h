// Certificates and signed payment requests made in the test itself: keys, a root, issued
// certificates, a store of trusted roots, and requests signed the way a merchant signs them (the
// request serialised with an empty signature field). Nothing here is read from disk.
#ifndef ZORVANE_TEST_QT_TEST_CERTIFICATES_H
#define ZORVANE_TEST_QT_TEST_CERTIFICATES_H

#include "qt/openssl_handles.h"
#include "qt/paymentrequest.pb.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TestCertificates {

using OpenSslHandles::CertificatePtr;
using OpenSslHandles::KeyPtr;
using OpenSslHandles::StorePtr;

enum class KeyType { EcP256, Rsa2048 };
KeyPtr MakeKey(KeyType type = KeyType::EcP256);

struct CertificateOptions {
    // Empty: the subject carries no common name (only an organisation).
    QString commonName = QStringLiteral("merchant.example");
    // Validity relative to now, in seconds.
    int64_t notBefore = -3600;
    int64_t notAfter = 30 * 24 * 3600;
    bool certificateAuthority = false;
    // The digest the issuer signs the certificate with.
    const EVP_MD* digest = EVP_sha256();
    long serial = 1;
};

// A key with its certificate.
struct Identity {
    KeyPtr key;
    CertificatePtr cert;
    std::string der() const;
    QByteArray pem() const;
};

// A self-signed certificate (a root when options.certificateAuthority).
Identity MakeSelfSigned(const CertificateOptions& options, KeyType type = KeyType::EcP256);
// A certificate for a new key, signed by issuer.
Identity MakeIssued(const Identity& issuer, const CertificateOptions& options, KeyType type = KeyType::EcP256);
// A new store trusting the given certificates; the caller owns it.
StorePtr MakeStore(const std::vector<const Identity*>& roots);

// A merchant's PKI: root CA -> intermediate CA -> signing certificate for commonName; the CAs
// are named after it, so PKIs of different names can share one store.
struct MerchantPki {
    Identity root;
    Identity intermediate;
    Identity leaf;
    // The request's chain: leaf first, then the intermediate (the root stays out, as merchants send).
    std::vector<const Identity*> chain() const { return {&leaf, &intermediate}; }
};
MerchantPki MakeMerchantPki(const QString& commonName = QStringLiteral("merchant.example"),
                            const EVP_MD* digest = EVP_sha256(), KeyType type = KeyType::EcP256);

// Details with the creation time now, the network and one output of amount to script.
payments::PaymentDetails MakeDetails(const std::string& network = "main", uint64_t amount = 100000,
                                     const std::string& script = std::string("\x6a\x01\x2a", 3));
// An unsigned request over details (which may lack required fields): pki_type, pki_data and
// signature absent.
payments::PaymentRequest MakeRequest(const payments::PaymentDetails& details);
// Sets pki_type and pki_data (the chain's certificates in order) and signs the request with key
// over digest. False when signing fails.
bool SignRequest(payments::PaymentRequest& request, const std::string& pkiType,
                 const std::vector<const Identity*>& chain, EVP_PKEY* key, const EVP_MD* digest);
// The message's bytes, also when required fields are missing (for malformed-input tests).
QByteArray Serialized(const google::protobuf::MessageLite& message);

} // namespace TestCertificates

#endif // ZORVANE_TEST_QT_TEST_CERTIFICATES_H
