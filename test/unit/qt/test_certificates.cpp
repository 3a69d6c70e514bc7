/*
 * Makes keys, X.509 certificates and signed payment requests in memory. MakeSelfSigned and
 * MakeIssued each create a fresh key and pass it to MakeCertificate, which fills in, extends and
 * signs the certificate; MakeMerchantPki calls them from the root down. A request goes from
 * MakeDetails through MakeRequest to SignRequest, and Serialized turns it into bytes. Failures are
 * reported as null handles, empty strings or false instead of exceptions, so callers have to check
 * the results.
 */
#include "test_certificates.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace TestCertificates {

namespace {

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    const bool added = extension && X509_add_ext(cert, extension, -1) == 1;
    // Freed on both paths: X509_add_ext stored a copy, and the free function accepts null.
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate of subjectKey named by options, issued by issuerCert/issuerKey (itself when null).
CertificatePtr MakeCertificate(EVP_PKEY* subjectKey, const CertificateOptions& options, X509* issuerCert,
                               EVP_PKEY* issuerKey)
{
    CertificatePtr cert(X509_new());
    if (!cert) return nullptr;
    // The value 2 stands for X.509 version 3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), options.serial);
    // Both limits are offsets from now, so a test can make an expired or not yet valid certificate
    // by choosing their signs.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(options.notBefore));
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(options.notAfter));
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zorvane tests"), -1,
                               -1, 0);
    if (!options.commonName.isEmpty()) {
        // Keeps the UTF-8 bytes alive for the call; the length is passed in bytes, which can
        // exceed the number of characters.
        const QByteArray cn = options.commonName.toUtf8();
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                                   cn.size(), -1, 0);
    }
    // Without an issuer the certificate names itself, so the subject must be complete by this
    // point.
    X509* issuer = issuerCert ? issuerCert : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    // A CA needs both extensions so that verification accepts it as an issuer; an end certificate
    // is marked as not being one.
    const bool extended = options.certificateAuthority
        ? AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE") &&
              AddExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign")
        : AddExtension(cert.get(), issuer, NID_basic_constraints, "CA:FALSE");
    // Signed last, because a later change would invalidate the signature. A null issuerKey means
    // self-signed with the subject's key, and on failure the smart pointer releases the unfinished
    // certificate.
    if (!extended || X509_sign(cert.get(), issuerKey ? issuerKey : subjectKey, options.digest) <= 0) return nullptr;
    return cert;
}

} // namespace

KeyPtr MakeKey(KeyType type)
{
    if (type == KeyType::Rsa2048) return KeyPtr(EVP_RSA_gen(2048));
    return KeyPtr(EVP_EC_gen("P-256"));
}

std::string Identity::der() const
{
    unsigned char* data = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, so it is copied and then
    // released with OPENSSL_free.
    const int length = i2d_X509(cert.get(), &data);
    if (length <= 0) return {};
    std::string result(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    OPENSSL_free(data);
    return result;
}

QByteArray Identity::pem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) return {};
    char* data = nullptr;
    // The pointer refers to memory inside the BIO, so the bytes are copied out before the BIO is
    // freed on return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<int>(length));
}

Identity MakeSelfSigned(const CertificateOptions& options, KeyType type)
{
    Identity identity;
    identity.key = MakeKey(type);
    // If key generation failed, both members stay null.
    if (identity.key) identity.cert = MakeCertificate(identity.key.get(), options, nullptr, nullptr);
    return identity;
}

Identity MakeIssued(const Identity& issuer, const CertificateOptions& options, KeyType type)
{
    Identity identity;
    identity.key = MakeKey(type);
    if (identity.key) {
        identity.cert = MakeCertificate(identity.key.get(), options, issuer.cert.get(), issuer.key.get());
    }
    return identity;
}

// An empty list gives an empty store, and a certificate that can't be added gives null. The store
// holds its own references, so the identities may be destroyed before it.
StorePtr MakeStore(const std::vector<const Identity*>& roots)
{
    StorePtr store(X509_STORE_new());
    for (const Identity* root : roots) {
        if (!store || X509_STORE_add_cert(store.get(), root->cert.get()) != 1) return nullptr;
    }
    return store;
}

// Each level is signed with the key of the one before, so the order root, intermediate, leaf is
// fixed. The CA options are reused for the intermediate, keeping the CA flag and digest while name
// and serial change.
MerchantPki MakeMerchantPki(const QString& commonName, const EVP_MD* digest, KeyType type)
{
    MerchantPki pki;
    CertificateOptions ca;
    ca.certificateAuthority = true;
    ca.digest = digest;
    // Names of their own: a store holding several test roots must find each issuer by name.
    ca.commonName = QStringLiteral("Zorvane Test Root CA for ") + commonName;
    ca.serial = 1;
    pki.root = MakeSelfSigned(ca, type);
    ca.commonName = QStringLiteral("Zorvane Test Intermediate CA for ") + commonName;
    ca.serial = 2;
    pki.intermediate = MakeIssued(pki.root, ca, type);
    CertificateOptions leaf;
    leaf.commonName = commonName;
    leaf.digest = digest;
    leaf.serial = 3;
    pki.leaf = MakeIssued(pki.intermediate, leaf, type);
    return pki;
}

payments::PaymentDetails MakeDetails(const std::string& network, uint64_t amount, const std::string& script)
{
    payments::PaymentDetails details;
    details.set_network(network);
    details.set_time(static_cast<uint64_t>(std::time(nullptr)));
    payments::Output* output = details.add_outputs();
    output->set_amount(amount);
    output->set_script(script);
    return details;
}

payments::PaymentRequest MakeRequest(const payments::PaymentDetails& details)
{
    payments::PaymentRequest request;
    // The partial form skips the check for required fields, so incomplete details can still be
    // wrapped.
    request.set_serialized_payment_details(details.SerializePartialAsString());
    return request;
}

// The type, chain and empty signature are set before signing starts, so a false result leaves the
// request changed. The pkiType text isn't compared with digest, which lets a test combine them
// freely.
bool SignRequest(payments::PaymentRequest& request, const std::string& pkiType,
                 const std::vector<const Identity*>& chain, EVP_PKEY* key, const EVP_MD* digest)
{
    payments::X509Certificates certificates;
    for (const Identity* identity : chain) certificates.add_certificate(identity->der());
    request.set_pki_type(pkiType);
    request.set_pki_data(certificates.SerializePartialAsString());
    // The signed bytes must contain the signature field as present but empty, hence the explicit
    // set before serializing.
    request.set_signature(std::string());
    const std::string data = request.SerializePartialAsString();

    OpenSslHandles::DigestContextPtr context(EVP_MD_CTX_new());
    size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, key) != 1 ||
        EVP_DigestSignUpdate(context.get(), data.data(), data.size()) != 1 ||
        EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) {
        return false;
    }
    std::string signature(length, '\0');
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char*>(&signature[0]), &length) != 1) return false;
    // An ECDSA signature can be shorter than the reported maximum, so the string is trimmed to the
    // length written.
    signature.resize(length);
    request.set_signature(signature);
    return true;
}

QByteArray Serialized(const google::protobuf::MessageLite& message)
{
    const std::string bytes = message.SerializePartialAsString();
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace TestCertificates
