// CHashSigner: 65-byte compact recoverable signatures of a ready 256-bit hash, the one signing
// scheme of masternode, governance, spork, SwiftLock and mixing records.
//
// Verification recovers the signer's key from the signature and compares its key id with the id
// of the key the record names, so the compression the signature header announces must match the
// given key's. Stateless; needs the signing context for SignHash and a live ECCVerifyHandle for
// VerifyHash; any thread may call. Nothing logs or throws.
#ifndef ZORVANE_TEXTFORMS_HASH_SIGNER_H
#define ZORVANE_TEXTFORMS_HASH_SIGNER_H

#include "key/key.h"
#include "key/pubkey.h"
#include "serialize/uint256.h"

#include <string>
#include <vector>

class CHashSigner
{
public:
    // CKey::SignCompact of hash: false, vchSigRet untouched, for an invalid key.
    static bool SignHash(const uint256& hash, const CKey& key, std::vector<unsigned char>& vchSigRet);

    // True when vchSig was made for hash by pubkey's key. On false, strErrorRet says why
    // ("Error recovering public key." or a "Keys don't match: ..." text naming both key ids, the
    // hash and the signature in base64); it is written only on failure.
    static bool VerifyHash(const uint256& hash, CPubKey pubkey, const std::vector<unsigned char>& vchSig,
                           std::string& strErrorRet);
};

#endif // ZORVANE_TEXTFORMS_HASH_SIGNER_H
