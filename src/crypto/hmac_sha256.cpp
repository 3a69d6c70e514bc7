#include "crypto/hmac_sha256.h"

#include "crypto/hmac_key.h"

CHMAC_SHA256::CHMAC_SHA256(const unsigned char* key, size_t keylen)
{
    crypto_detail::KeyHmac<CSHA256, 64>(outer, inner, key, keylen);
}

void CHMAC_SHA256::Finalize(unsigned char out[OUTPUT_SIZE])
{
    unsigned char temp[OUTPUT_SIZE];
    inner.Finalize(temp);
    outer.Write(temp, OUTPUT_SIZE).Finalize(out);
}
