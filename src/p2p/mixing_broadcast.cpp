/*
 * Signs and verifies a masternode's broadcast over text rebuilt each time from the transaction
 * hash and signing time, and holds the process-wide hooks that answer for masternodes and storage.
 */
#include "p2p/mixing_broadcast.h"

#include "p2p/installed_hooks.h"
#include "textforms/message_signer.h"
#include "util/log.h"

namespace {
CInstalledHooks<CMixingBroadcastHooks> installed;
} // namespace

// Set tx and sigTime before signing: changing either afterwards changes this text, and vchSig no
// longer matches.
std::string CNocmixBroadcastTx::SignedText() const { return tx.GetHash().ToString() + std::to_string(sigTime); }

bool CNocmixBroadcastTx::Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode)
{
    if (!CMessageSigner::SignMessage(SignedText(), vchSig, keyMasternode)) {
        LogPrintf("CNocmixBroadcastTx::Sign -- SignMessage() failed\n");
        return false;
    }
    // Catches a public key that does not belong to keyMasternode; vchSig stays filled even then.
    return CheckSignature(pubKeyMasternode);
}

bool CNocmixBroadcastTx::CheckSignature(const CPubKey& pubKeyMasternode) const
{
    std::string strError;
    if (!CMessageSigner::VerifyMessage(pubKeyMasternode, vchSig, SignedText(), strError)) {
        LogPrintf("CNocmixBroadcastTx::CheckSignature -- Got bad nxtx signature, error: %s\n", strError);
        return false;
    }
    return true;
}

// The default leaves info untouched.
bool CMixingBroadcastHooks::CopyMasternode(const COutPoint&, CMasternodeMixingInfo&) const { return false; }
void CMixingBroadcastHooks::BlockMixingTx(const COutPoint&) {}
void CMixingBroadcastHooks::StoreNXTX(const CNocmixBroadcastTx&) {}

void SetMixingBroadcastHooks(std::shared_ptr<CMixingBroadcastHooks> hooks) { installed.Set(std::move(hooks)); }

std::shared_ptr<CMixingBroadcastHooks> GetMixingBroadcastHooks() { return installed.Get(); }
