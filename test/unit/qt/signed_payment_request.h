// A payment request signed under a test root: a fresh root certificate authority and a merchant
// certificate with the given common name, both valid for a day, on P-256 keys. Install() makes the
// root the process's only trusted root.
#ifndef ZORVANE_TEST_QT_SIGNED_PAYMENT_REQUEST_H
#define ZORVANE_TEST_QT_SIGNED_PAYMENT_REQUEST_H

#include <string>

class SignedPaymentRequest
{
public:
    explicit SignedPaymentRequest(const std::string& merchantName);
    ~SignedPaymentRequest();
    SignedPaymentRequest(const SignedPaymentRequest&) = delete;
    SignedPaymentRequest& operator=(const SignedPaymentRequest&) = delete;

    // The serialized, signed request.
    const std::string& Bytes() const { return bytes; }
    // Hands a store with the root to the certificate store.
    void InstallRoot() const;

private:
    struct Keys;
    Keys* keys;
    std::string bytes;
};

#endif // ZORVANE_TEST_QT_SIGNED_PAYMENT_REQUEST_H
