/*
 * Gives a spork message its hash, its signature and its announcement. The hash and the signed text
 * are built separately from the same three fields, so changing a field after signing invalidates
 * the signature and also changes the identity under which the message is stored and requested.
 */
#include "masternode/spork_message.h"

#include "chainparams/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "primitives/hash_writer.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/log.h"
#include "util/strencodings.h"

namespace {
// Peers below this protocol do not know spork inventory.
constexpr int MIN_SPORK_PROTO_VERSION = 70208;
} // namespace

uint256 CSporkMessage::GetHash() const
{
    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    ss << nSporkID << nValue << nTimeSigned;
    return ss.GetHash();
}

std::string CSporkMessage::GetSignatureText() const
{
    // Id 10001, value 0 and time 1500000000 give "1000101500000000". Signer and verifier must
    // build the identical text, so a change of format breaks existing signatures.
    return std::to_string(nSporkID) + std::to_string(nValue) + std::to_string(nTimeSigned);
}

bool CSporkMessage::Sign(const std::string& strSignerKey)
{
    const std::string strMessage = GetSignatureText();
    CKey key;
    CPubKey pubKey;
    if (!CMessageSigner::GetKeysFromSecret(strSignerKey, key, pubKey)) {
        LogPrintf("CSporkMessage::Sign -- GetKeysFromSecret() failed, invalid spork key\n");
        return false;
    }
    if (!CMessageSigner::SignMessage(strMessage, vchSig, key)) {
        LogPrintf("CSporkMessage::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    // Checks against the key's own public half only; whether the network accepts that key is
    // CheckSignature's question.
    if (!CMessageSigner::VerifyMessage(pubKey, vchSig, strMessage, strError)) {
        LogPrintf("CSporkMessage::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CSporkMessage::CheckSignature() const
{
    const std::vector<unsigned char> vchPubKey = ParseHex(Params().SporkPubKey());
    const CPubKey pubKeySpork(vchPubKey.begin(), vchPubKey.end());
    std::string strError;
    if (!CMessageSigner::VerifyMessage(pubKeySpork, vchSig, GetSignatureText(), strError)) {
        LogPrintf("CSporkMessage::CheckSignature -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

void CSporkMessage::Relay(CConnman& connman) const
{
    // Only the hash is announced. It is the same hash the manager files the message under, so a
    // peer's request finds it.
    connman.RelayInventory(CInv(MSG_SPORK, GetHash()), MIN_SPORK_PROTO_VERSION);
}
