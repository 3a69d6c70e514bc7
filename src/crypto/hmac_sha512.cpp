/*
 * Keys, finishes and wipes the two SHA-512 states; the outer one hashes the inner digest.
 */
#include "crypto/hmac_sha512.h"

#include "crypto/hmac_key.h"
#include "support/cleanse.h"

CHMAC_SHA512::CHMAC_SHA512(const unsigned char* key, size_t keylen)
{
    // 128 is SHA-512's block size in bytes.
    crypto_detail::KeyHmac<CSHA512, 128>(outer, inner, key, keylen);
}

CHMAC_SHA512::~CHMAC_SHA512() { CleanseMemory(this, sizeof(*this)); }

void CHMAC_SHA512::Finalize(unsigned char out[OUTPUT_SIZE])
{
    unsigned char temp[OUTPUT_SIZE];
    inner.Finalize(temp);
    outer.Write(temp, OUTPUT_SIZE).Finalize(out);
    CleanseMemory(temp, sizeof(temp));
}
