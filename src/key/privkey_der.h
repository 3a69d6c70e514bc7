// The SEC1 ECPrivateKey DER form of a secp256k1 secret, as stored in wallet key records.
//
// Export always writes one fixed 214-byte layout with explicit curve parameters and the compressed
// public key. Import reads only as far as the secret: the outer sequence (long-form length of one
// or two bytes, which must fit the input), version 1, and an octet string of at most 32 bytes.
#ifndef ZORVANE_KEY_PRIVKEY_DER_H
#define ZORVANE_KEY_PRIVKEY_DER_H

#include <secp256k1.h>

#include <cstddef>

inline constexpr size_t PRIVATE_KEY_DER_SIZE = 214;

// Reads the secret of a DER private key into out32 (right-aligned; a shorter octet string gets
// leading zeros). Returns 1 when the shape is accepted and the secret is valid (non-zero, below the
// curve order), else 0 with out32 all zero. Only the key check touches ctx.
int ec_privkey_import_der(const secp256k1_context* ctx, unsigned char out32[32], const unsigned char* privkey,
                          size_t privkeylen);

// Writes the 214-byte form of key32 with its 33-byte compressed public key pub33 into out.
void ec_privkey_export_der(const unsigned char key32[32], const unsigned char pub33[33],
                           unsigned char out[PRIVATE_KEY_DER_SIZE]);

#endif // ZORVANE_KEY_PRIVKEY_DER_H
