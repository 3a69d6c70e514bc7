/*
 * Signs and verifies text messages by reducing them to one hash and passing it to CHashSigner, and
 * decodes private-key text into a key pair. Signing and verification share GetMessageHash, so a
 * change there invalidates existing signatures.
 */
#include "textforms/message_signer.h"

#include "primitives/hash_writer.h"
#include "serialize/serialize.h"
#include "textforms/base58_secret.h"
#include "textforms/hash_signer.h"
#include "textforms/message_magic.h"

bool CMessageSigner::GetKeysFromSecret(const std::string& strSecret, CKey& keyRet, CPubKey& pubkeyRet)
{
    CFerroxSecret vchSecret;
    // Must succeed before GetKey, which asserts on a payload shorter than 32 bytes.
    if (!vchSecret.SetString(strSecret)) return false;
    keyRet = vchSecret.GetKey();
    // A well-formed text can still hold unusable secret bytes, such as a value outside the curve's
    // range.
    if (!keyRet.IsValid()) return false;
    pubkeyRet = keyRet.GetPubKey();
    return true;
}

uint256 CMessageSigner::GetMessageHash(const std::string& strMessage)
{
    CHashWriter ss(SER_GETHASH, 0);
    ss << strMessageMagic << strMessage;
    return ss.GetHash();
}

bool CMessageSigner::SignMessage(const std::string& strMessage, std::vector<unsigned char>& vchSigRet, CKey key)
{
    return CHashSigner::SignHash(GetMessageHash(strMessage), key, vchSigRet);
}

bool CMessageSigner::VerifyMessage(CPubKey pubkey, const std::vector<unsigned char>& vchSig,
                                   const std::string& strMessage, std::string& strErrorRet)
{
    return CHashSigner::VerifyHash(GetMessageHash(strMessage), pubkey, vchSig, strErrorRet);
}
