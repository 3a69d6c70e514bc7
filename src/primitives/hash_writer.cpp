/*
 * Streams the header, data and big-endian child number through one keyed HMAC-SHA512, without
 * joining them in a buffer first.
 */
#include "primitives/hash_writer.h"

#include "compat/endian.h"
#include "crypto/hmac_sha512.h"

void BIP32Hash(const unsigned char chainCode[32], uint32_t nChild, unsigned char header,
               const unsigned char data[32], unsigned char output[64])
{
    unsigned char num[4];
    WriteBE32(num, nChild);
    CHMAC_SHA512(chainCode, 32).Write(&header, 1).Write(data, 32).Write(num, 4).Finalize(output);
}
