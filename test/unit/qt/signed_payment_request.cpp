/*
 * Builds a signed payment request in the constructor and keeps its serialized bytes beside the
 * OpenSSL keys and certificates behind it. A self-signed root issues the merchant certificate, the
 * merchant key signs the request, and the chain inside the request carries the merchant
 * certificate alone. A verifier therefore has to get the root separately, which is what
 * InstallRoot provides. The helpers throw std::runtime_error when a checked OpenSSL step fails.
 */
#include "signed_payment_request.h"

#include "qt/certificate_store.h"
#include "qt/paymentrequest.pb.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <vector>

// Raw OpenSSL handles owned by the SignedPaymentRequest, whose destructor frees them.
struct SignedPaymentRequest::Keys {
    EVP_PKEY* rootKey = nullptr;
    EVP_PKEY* merchantKey = nullptr;
    X509* root = nullptr;
    X509* merchant = nullptr;
};

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(what);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // X509_add_ext stores a copy, so the extension made here still has to be freed below.
    Check(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
}

// A certificate of key named commonName, issued by issuer (itself when null) under issuerKey.
X509* MakeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, long serial)
{
    X509* cert = X509_new();
    Check(cert != nullptr, "certificate");
    // X.509 numbers versions from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Offsets from now in seconds: valid from one hour ago until one day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Needs the subject name set first, because a self-signed certificate copies its own subject
    // as issuer.
    X509_set_issuer_name(cert, X509_get_subject_name(issuer ? issuer : cert));
    AddExtension(cert, issuer ? issuer : cert, NID_basic_constraints, issuer ? "critical,CA:FALSE" : "critical,CA:TRUE");
    AddExtension(cert, issuer ? issuer : cert, NID_key_usage, issuer ? "critical,digitalSignature" : "critical,keyCertSign");
    // Signing comes last since the signature covers every field and extension set above.
    Check(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "signing the certificate");
    return cert;
}

std::string Der(X509* cert)
{
    const int length = i2d_X509(cert, nullptr);
    std::string der(static_cast<size_t>(length), '\0');
    // i2d_X509 advances the pointer it is given past the written bytes, so it gets a copy and der
    // keeps its start.
    unsigned char* out = reinterpret_cast<unsigned char*>(&der[0]);
    i2d_X509(cert, &out);
    return der;
}

std::string Sign(EVP_PKEY* key, const std::string& data)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    // With a null buffer EVP_DigestSign reports the largest possible size, not the final one.
    Check(EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                             data.size()) == 1,
          "signature size");
    std::string signature(length, '\0');
    Check(EVP_DigestSign(context, reinterpret_cast<unsigned char*>(&signature[0]), &length,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1,
          "signature");
    EVP_MD_CTX_free(context);
    // A DER-encoded ECDSA signature varies in length, so the unused tail of the buffer is cut off.
    signature.resize(length);
    return signature;
}

} // namespace

SignedPaymentRequest::SignedPaymentRequest(const std::string& merchantName) : keys(new Keys)
{
    keys->rootKey = EVP_EC_gen("P-256");
    keys->merchantKey = EVP_EC_gen("P-256");
    Check(keys->rootKey != nullptr && keys->merchantKey != nullptr, "keys");
    keys->root = MakeCertificate(keys->rootKey, "Test Root", nullptr, keys->rootKey, 1);
    keys->merchant = MakeCertificate(keys->merchantKey, merchantName, keys->root, keys->rootKey, 2);

    payments::PaymentDetails details;
    details.set_time(1500000000);
    payments::X509Certificates chain;
    chain.add_certificate(Der(keys->merchant));
    payments::PaymentRequest request;
    request.set_pki_type("x509+sha256");
    request.set_pki_data(chain.SerializeAsString());
    request.set_serialized_payment_details(details.SerializeAsString());
    // The signature is computed over the request with this field present but empty, so it must be
    // set before serializing.
    request.set_signature(std::string());
    request.set_signature(Sign(keys->merchantKey, request.SerializeAsString()));
    bytes = request.SerializeAsString();
}

SignedPaymentRequest::~SignedPaymentRequest()
{
    X509_free(keys->merchant);
    X509_free(keys->root);
    EVP_PKEY_free(keys->merchantKey);
    EVP_PKEY_free(keys->rootKey);
    delete keys;
}

void SignedPaymentRequest::InstallRoot() const
{
    // The store takes its own reference to the root, so freeing keys->root later leaves the store
    // intact.
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, keys->root);
    CertificateStore::LoadRootCAs(store);
}
