/*
 * Signs a hash with a compact signature and verifies it by recovering a public key from signature
 * and hash, then comparing key ids. VerifyHash has two failure exits, each with its own error
 * text.
 */
#include "textforms/hash_signer.h"

#include "util/format.h"
#include "util/strencodings.h"

bool CHashSigner::SignHash(const uint256& hash, const CKey& key, std::vector<unsigned char>& vchSigRet)
{
    return key.SignCompact(hash, vchSigRet);
}

bool CHashSigner::VerifyHash(const uint256& hash, CPubKey pubkey, const std::vector<unsigned char>& vchSig,
                             std::string& strErrorRet)
{
    CPubKey pubkeyFromSig;
    if (!pubkeyFromSig.RecoverCompact(hash, vchSig)) {
        strErrorRet = "Error recovering public key.";
        return false;
    }
    // Recovery can succeed with some other key, for example when the hash differs from the signed
    // one, so success above proves nothing about pubkey.
    if (pubkeyFromSig.GetID() != pubkey.GetID()) {
        strErrorRet = FormatToString("Keys don't match: pubkey=%s, pubkeyFromSig=%s, hash=%s, vchSig=%s",
                                     pubkey.GetID().ToString(), pubkeyFromSig.GetID().ToString(),
                                     hash.ToString(), EncodeBase64Bytes(vchSig.data(), vchSig.size()));
        return false;
    }
    return true;
}
