// CMessageSigner: signatures of text messages (prefixed with strMessageMagic) and the key pair of
// a base58 private-key text. The message hash is the double SHA-256 of the magic and the message,
// each written as its compact-size length and its bytes; signing and checking that hash is
// CHashSigner's. Stateless, any thread; the signing context (and, for verification, a live
// ECCVerifyHandle) must be up. Nothing logs or throws.
#ifndef ZORVANE_TEXTFORMS_MESSAGE_SIGNER_H
#define ZORVANE_TEXTFORMS_MESSAGE_SIGNER_H

#include "key/key.h"
#include "key/pubkey.h"
#include "serialize/uint256.h"

#include <string>
#include <vector>

class CMessageSigner
{
public:
    // Decodes strSecret as a private-key text of the selected network. False, both outputs
    // untouched, for a text that is not one; false, keyRet set to the invalid key and pubkeyRet
    // untouched, when its 32 bytes are not a usable secret; otherwise the key and its public key.
    static bool GetKeysFromSecret(const std::string& strSecret, CKey& keyRet, CPubKey& pubkeyRet);

    // Compact signature of the message hash; false, vchSigRet untouched, for an invalid key. The
    // key is taken by value into pinned memory and wiped on return.
    static bool SignMessage(const std::string& strMessage, std::vector<unsigned char>& vchSigRet, CKey key);

    // CHashSigner::VerifyHash of the message hash, with its error texts.
    static bool VerifyMessage(CPubKey pubkey, const std::vector<unsigned char>& vchSig, const std::string& strMessage,
                              std::string& strErrorRet);

    // The hash that is signed: strMessageMagic and strMessage through a SER_GETHASH hash writer.
    static uint256 GetMessageHash(const std::string& strMessage);
};

#endif // ZORVANE_TEXTFORMS_MESSAGE_SIGNER_H
