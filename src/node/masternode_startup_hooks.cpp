/*
 * Supplies the behaviour of a node without the masternode and mixing layers, and holds the slot
 * through which another implementation takes its place. The defaults report success or return
 * nothing, so the start-up steps can call them without asking whether a layer is installed.
 */
#include "node/masternode_startup_hooks.h"

#include "node/hook_slot.h"

#include "chain/validation_interface.h"
#include "chainparams/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "textforms/message_signer.h"
#include "util/log.h"
#include "util/strencodings.h"

#include <vector>

// Proves that the private key belongs to the public key by a round trip: sign with one, verify
// with the other. The public key derived from the secret is not compared; it is only an output
// GetKeysFromSecret requires.
bool SporkKeyMatches(const std::string& strKey, const std::string& strPubKeyHex)
{
    // The signed text of a spork message with id, value and signing time 0.
    const std::string strMessage = "000";
    CKey key;
    CPubKey pubKeyFromSecret;
    std::vector<unsigned char> vchSig;
    if (!CMessageSigner::GetKeysFromSecret(strKey, key, pubKeyFromSecret)) return false;
    if (!CMessageSigner::SignMessage(strMessage, vchSig, key)) return false;
    const std::vector<unsigned char> vchPubKey = ParseHex(strPubKeyHex);
    const CPubKey pubKeySpork(vchPubKey.begin(), vchPubKey.end());
    std::string strError;
    return CMessageSigner::VerifyMessage(pubKeySpork, vchSig, strMessage, strError);
}

bool CMasternodeStartupHooks::ReadMasternodeConfig(std::string&)
{
    return true;
}

bool CMasternodeStartupHooks::SetSporkPrivKey(const std::string& strKey)
{
    if (!SporkKeyMatches(strKey, Params().SporkPubKey())) return false;
    LogPrintf("CSporkManager::SetPrivKey -- Successfully initialized as spork signer\n");
    return true;
}

std::unique_ptr<CValidationInterface> CMasternodeStartupHooks::CreateNotificationInterface(CConnman*)
{
    // AppInitNetwork tests for null and then registers no listener.
    return nullptr;
}

void CMasternodeStartupHooks::SetLocalMasternodeKeys(const CKey& key, const CPubKey& pubKey)
{
    keyMasternode = key;
    pubKeyMasternode = pubKey;
}

std::vector<CMasternodeCollateral> CMasternodeStartupHooks::ConfiguredCollaterals() const
{
    return {};
}

void CMasternodeStartupHooks::InitDenominations() {}
// True lets AppInitMasternodeLayer go on and set fCacheFilesLoaded; the dump that follows at
// shutdown is the empty one below.
bool CMasternodeStartupHooks::LoadCacheFiles() { return true; }
void CMasternodeStartupHooks::SendInitialTip() {}
void CMasternodeStartupHooks::StartMixingThreads(boost::thread_group&, CConnman*) {}
void CMasternodeStartupHooks::DumpCacheFiles() {}

namespace {
// Private to this file, so the two functions below are the only way to it.
CHookSlot<CMasternodeStartupHooks> slot;
} // namespace

void SetMasternodeStartupHooks(std::shared_ptr<CMasternodeStartupHooks> hooks)
{
    slot.Install(std::move(hooks));
}

std::shared_ptr<CMasternodeStartupHooks> MasternodeLayer()
{
    return slot.Get();
}
