// Owning handles of the OpenSSL objects that the payment-request code creates: each frees its
// object with the library's own call when it goes out of scope.
#ifndef ZORVANE_QT_OPENSSL_HANDLES_H
#define ZORVANE_QT_OPENSSL_HANDLES_H

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace OpenSslHandles {

struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
// Frees the stack only; the certificates on it stay with their owners.
struct CertificateStackFree {
    void operator()(STACK_OF(X509) * chain) const { sk_X509_free(chain); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

using CertificatePtr = std::unique_ptr<X509, CertificateFree>;
using StorePtr = std::unique_ptr<X509_STORE, StoreFree>;
using StoreContextPtr = std::unique_ptr<X509_STORE_CTX, StoreContextFree>;
using CertificateStackPtr = std::unique_ptr<STACK_OF(X509), CertificateStackFree>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

} // namespace OpenSslHandles

#endif // ZORVANE_QT_OPENSSL_HANDLES_H
