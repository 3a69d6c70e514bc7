// A payment recipient built from a request signed under a merchant PKI made in the test, with the
// merchant name verified against a store that trusts the PKI's root, as the payment server does.
#ifndef ZORVANE_TEST_QT_SIGNED_REQUEST_H
#define ZORVANE_TEST_QT_SIGNED_REQUEST_H

#include "test_certificates.h"

#include "qt/send_coins_recipient.h"

#include "primitives/script.h"

#include <string>

inline SendCoinsRecipient SignedRequestRecipient(const QString& commonName, CAmount amount, const CScript& script)
{
    using namespace TestCertificates;
    const MerchantPki pki = MakeMerchantPki(commonName);
    payments::PaymentRequest request =
        MakeRequest(MakeDetails("main", uint64_t(amount), std::string(script.begin(), script.end())));
    SignRequest(request, "x509+sha256", pki.chain(), pki.leaf.key.get(), EVP_sha256());
    SendCoinsRecipient rcp;
    rcp.paymentRequest.parse(Serialized(request));
    const StorePtr store = MakeStore({&pki.root});
    rcp.paymentRequest.getMerchant(store.get(), rcp.authenticatedMerchant);
    rcp.amount = amount;
    return rcp;
}

#endif // ZORVANE_TEST_QT_SIGNED_REQUEST_H
