// Lenient reading of DER-encoded ECDSA signatures into the curve library's signature form.
//
// Signatures already in the chain were accepted by a lenient parser, so verification must read the
// same bytes the same way: wrong sequence lengths, trailing bytes after S, redundant leading zeros
// in lengths and integers, integers with the top bit set (read as unsigned) and empty integers
// (value 0) all parse. Anything that parses but is not a usable signature (an integer above 32
// significant bytes, or one not below the curve order) yields the all-zero signature, which no
// verification accepts.
#ifndef ZORVANE_KEY_SIGNATURE_DER_H
#define ZORVANE_KEY_SIGNATURE_DER_H

#include <secp256k1.h>

#include <cstddef>

// Returns 1 when input[0..inputlen) has the outer shape of a DER signature (sequence tag, then two
// INTEGERs whose lengths fit the input), 0 otherwise. *sig is always written: the parsed R and S,
// or the all-zero signature. Uses a 64-byte stack buffer only; input may be null when inputlen is 0.
int ecdsa_signature_parse_der_lax(const secp256k1_context* ctx, secp256k1_ecdsa_signature* sig,
                                  const unsigned char* input, size_t inputlen);

#endif // ZORVANE_KEY_SIGNATURE_DER_H
