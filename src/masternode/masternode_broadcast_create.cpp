// Building and signing a masternode's announcement from its keys, or from the texts of its
// configuration entry and the wallet that owns the collateral.
#include "masternode/masternode_broadcast.h"

#include "chain/chain_settings.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_port_rule.h"
#include "masternode/masternode_sync_view.h"
#include "net/lookup.h"
#include "serialize/version.h"
#include "textforms/base58_address.h"
#include "textforms/message_signer.h"
#include "util/format.h"
#include "util/log.h"
#include "wallet/wallet.h"

namespace {

// Always false, so a caller can record the text, log it and leave in a single return statement.
bool Refuse(const std::string& strError, std::string& strErrorRet)
{
    strErrorRet = strError;
    LogPrintf("CMasternodeBroadcast::Create -- %s\n", strErrorRet);
    return false;
}

// For refusals once mnbRet may be filled: assigning a default announcement drops the endpoint and
// keys already set, so a failed signature leaves no half-built announcement with the caller.
bool RefuseAndReset(const std::string& strError, std::string& strErrorRet, CMasternodeBroadcast& mnbRet)
{
    mnbRet = CMasternodeBroadcast();
    return Refuse(strError, strErrorRet);
}

} // namespace

// Turns the texts into typed values in turn, first the masternode key, then the collateral with
// its key, then the endpoint, and stops at the first that fails. Nothing is signed here; the
// overload below does that.
bool CMasternodeBroadcast::Create(const std::string& strService, const std::string& strKeyMasternode,
                                  const std::string& strTxHash, const std::string& strOutputIndex,
                                  std::string& strErrorRet, CMasternodeBroadcast& mnbRet, bool fOffline)
{
    // fOffline lifts this check alone; the overload below still stops while blocks are being
    // imported or re-indexed.
    if (!fOffline && !IsBlockchainSynced()) {
        return Refuse("Sync in progress. Must wait until sync is complete to start Masternode", strErrorRet);
    }
    CKey keyMasternodeNew;
    CPubKey pubKeyMasternodeNew;
    if (!CMessageSigner::GetKeysFromSecret(strKeyMasternode, keyMasternodeNew, pubKeyMasternodeNew)) {
        return Refuse(FormatToString("Invalid masternode key %s", strKeyMasternode), strErrorRet);
    }
    // The wallet fills all three: the output named by the hash and index texts, and the key pair
    // that later signs the announcement.
    COutPoint outpoint;
    CPubKey pubKeyCollateralAddressNew;
    CKey keyCollateralAddressNew;
    // Without a wallet no collateral can be allocated.
    if (!pwalletMain || !pwalletMain->GetMasternodeOutpointAndKeys(outpoint, pubKeyCollateralAddressNew,
                                                                   keyCollateralAddressNew, strTxHash, strOutputIndex)) {
        return Refuse(FormatToString("Could not allocate outpoint %s:%s for masternode %s", strTxHash, strOutputIndex,
                                     strService),
                      strErrorRet);
    }
    CNetEndpoint service;
    if (!LookupEndpoint(strService, service, 0, false)) {
        return Refuse(FormatToString("Invalid address %s for masternode.", strService), strErrorRet);
    }
    // Judges the parsed port, so it has to follow the lookup.
    if (!IsMasternodePortAllowed(service.GetPort())) return Refuse(MasternodePortError(service.GetPort(), strService), strErrorRet);
    return Create(outpoint, service, keyCollateralAddressNew, pubKeyCollateralAddressNew, keyMasternodeNew,
                  pubKeyMasternodeNew, strErrorRet, mnbRet);
}

// Two keys sign two things: the masternode key signs the ping, the collateral key the announcement
// that carries it.
bool CMasternodeBroadcast::Create(const COutPoint& outpoint, const CNetEndpoint& service,
                                  const CKey& keyCollateralAddressNew, const CPubKey& pubKeyCollateralAddressNew,
                                  const CKey& keyMasternodeNew, const CPubKey& pubKeyMasternodeNew,
                                  std::string& strErrorRet, CMasternodeBroadcast& mnbRet)
{
    if (fImporting || fReindex) return false;
    LogPrint("masternode", "CMasternodeBroadcast::Create -- pubKeyCollateralAddressNew = %s, pubKeyMasternodeNew.GetID() = %s\n",
             CFerroxAddress(pubKeyCollateralAddressNew.GetID()).ToString(), pubKeyMasternodeNew.GetID().ToString());

    const std::string strMasternode = outpoint.ToStringShort();
    CMasternodePing ping(outpoint);
    if (!ping.Sign(keyMasternodeNew, pubKeyMasternodeNew)) {
        return RefuseAndReset(FormatToString("Failed to sign ping, masternode=%s", strMasternode), strErrorRet, mnbRet);
    }
    // Replaces the whole object, so the ping is attached only afterwards; set earlier, it would be
    // overwritten here.
    mnbRet = CMasternodeBroadcast(service, outpoint, pubKeyCollateralAddressNew, pubKeyMasternodeNew, PROTOCOL_VERSION);
    if (!mnbRet.IsAcceptableAddress()) {
        return RefuseAndReset(FormatToString("Invalid IP address, masternode=%s", strMasternode), strErrorRet, mnbRet);
    }
    // The signed text leaves the ping out, which is why a newer ping can later take its place
    // without a new collateral signature.
    mnbRet.lastPing = ping;
    // Comes last because the signature covers the endpoint, both key ids and the protocol;
    // changing one of them afterwards would make it invalid.
    if (!mnbRet.Sign(keyCollateralAddressNew)) {
        return RefuseAndReset(FormatToString("Failed to sign broadcast, masternode=%s", strMasternode), strErrorRet,
                              mnbRet);
    }
    return true;
}
