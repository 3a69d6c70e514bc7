#include "crypto/hmac_sha256.h"

#include "crypto/hmac_key.h"
#include "support/cleanse.h"

CHMAC_SHA256::CHMAC_SHA256(const unsigned char* key, size_t keylen)
{
    crypto_detail::KeyHmac<CSHA256, 64>(outer, inner, key, keylen);
}

// The keyed states stand for the key (RPC credentials, Tor cookies): wipe them when done.
CHMAC_SHA256::~CHMAC_SHA256() { CleanseMemory(this, sizeof(*this)); }

void CHMAC_SHA256::Finalize(unsigned char out[OUTPUT_SIZE])
{
    unsigned char temp[OUTPUT_SIZE];
    inner.Finalize(temp);
    outer.Write(temp, OUTPUT_SIZE).Finalize(out);
    CleanseMemory(temp, sizeof(temp));
}
