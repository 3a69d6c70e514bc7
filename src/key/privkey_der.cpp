#include "key/privkey_der.h"

#include <cstring>

namespace {
// Everything from the start of the sequence up to the secret: SEQUENCE (211), version 1,
// OCTET STRING of 32 bytes.
const unsigned char kPrefix[8] = {0x30, 0x81, 0xD3, 0x02, 0x01, 0x01, 0x04, 0x20};

// The explicit secp256k1 domain parameters (SEC 2) between the secret and the public key.
const unsigned char kMiddle[141] = {
    0xA0, 0x81, 0x85, 0x30, 0x81, 0x82, 0x02, 0x01, 0x01, 0x30, 0x2C, 0x06, 0x07, 0x2A, 0x86, 0x48,
    0xCE, 0x3D, 0x01, 0x01, 0x02, 0x21, 0x00,
    // p
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFC, 0x2F,
    // a = 0, b = 7
    0x30, 0x06, 0x04, 0x01, 0x00, 0x04, 0x01, 0x07,
    // G, compressed
    0x04, 0x21, 0x02,
    0x79, 0xBE, 0x66, 0x7E, 0xF9, 0xDC, 0xBB, 0xAC, 0x55, 0xA0, 0x62, 0x95, 0xCE, 0x87, 0x0B, 0x07,
    0x02, 0x9B, 0xFC, 0xDB, 0x2D, 0xCE, 0x28, 0xD9, 0x59, 0xF2, 0x81, 0x5B, 0x16, 0xF8, 0x17, 0x98,
    // n
    0x02, 0x21, 0x00,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
    0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41,
    // cofactor 1, then [1] BIT STRING of 34 bytes, no unused bits
    0x02, 0x01, 0x01, 0xA1, 0x24, 0x03, 0x22, 0x00};

static_assert(sizeof(kPrefix) + 32 + sizeof(kMiddle) + 33 == PRIVATE_KEY_DER_SIZE, "the layout is 214 bytes");
} // namespace

int ec_privkey_import_der(const secp256k1_context* ctx, unsigned char out32[32], const unsigned char* privkey,
                          size_t privkeylen)
{
    const unsigned char* const end = privkey + privkeylen;
    std::memset(out32, 0, 32);
    if (privkeylen < 1 || privkey[0] != 0x30) return 0;
    ++privkey;
    // A long-form sequence length of one or two bytes, not running past the input.
    if (end == privkey || !(*privkey & 0x80)) return 0;
    const size_t lenb = *privkey & ~0x80u;
    ++privkey;
    if (lenb < 1 || lenb > 2) return 0;
    if (static_cast<size_t>(end - privkey) < lenb) return 0;
    const size_t len = privkey[lenb - 1] | (lenb > 1 ? static_cast<size_t>(privkey[lenb - 2]) << 8 : 0);
    privkey += lenb;
    if (static_cast<size_t>(end - privkey) < len) return 0;
    // Version 1, then the octet string that holds the secret.
    if (end - privkey < 3 || privkey[0] != 0x02 || privkey[1] != 0x01 || privkey[2] != 0x01) return 0;
    privkey += 3;
    if (end - privkey < 2 || privkey[0] != 0x04 || privkey[1] > 0x20) return 0;
    const size_t oslen = privkey[1];
    privkey += 2;
    if (static_cast<size_t>(end - privkey) < oslen) return 0;
    std::memcpy(out32 + 32 - oslen, privkey, oslen);
    if (!secp256k1_ec_seckey_verify(ctx, out32)) {
        std::memset(out32, 0, 32);
        return 0;
    }
    return 1;
}

void ec_privkey_export_der(const unsigned char key32[32], const unsigned char pub33[33],
                           unsigned char out[PRIVATE_KEY_DER_SIZE])
{
    unsigned char* p = out;
    std::memcpy(p, kPrefix, sizeof(kPrefix));
    p += sizeof(kPrefix);
    std::memcpy(p, key32, 32);
    p += 32;
    std::memcpy(p, kMiddle, sizeof(kMiddle));
    p += sizeof(kMiddle);
    std::memcpy(p, pub33, 33);
}
