// The process-wide store of trusted root certificates that authenticates payment-request
// merchants. GUI thread only (no lock): it is built once after start-up and read while a request
// is verified.
#ifndef ZORVANE_QT_CERTIFICATE_STORE_H
#define ZORVANE_QT_CERTIFICATE_STORE_H

#include <openssl/types.h>

namespace CertificateStore {

// The current store of trusted roots; null before the first LoadRootCAs. Owned here: callers
// only read it and never free it.
X509_STORE* getCertStore();

// With a store: takes ownership of it as the trusted roots (the previous store is freed).
// Without: builds a new store from "-rootcertificates" (default "-system-": the operating
// system's CA certificates; the empty value: no roots, so nothing authenticates; else a PEM file
// whose certificates also become the default CA list of later SSL connections). Certificates
// that are not valid now, blacklisted or undecodable are reported in the log and skipped.
void LoadRootCAs(X509_STORE* store = nullptr);

} // namespace CertificateStore

#endif // ZORVANE_QT_CERTIFICATE_STORE_H
