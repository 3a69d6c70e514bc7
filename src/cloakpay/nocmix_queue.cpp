/*
 * Signs, checks, relays and ages a masternode's queue announcement. Sign and CheckSignature both
 * take their message from SignedText, so a signature holds only while its fields, their order and
 * their formatting stay the same. Relay sends vchSig as it stands, so an announcement made here
 * needs Sign first.
 */
#include "cloakpay/nocmix_queue.h"

#include "cloakpay/cloakpay.h"
#include "masternode/active_masternode.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/process_settings.h"
#include "util/saturating.h"

namespace {

// Any peer can send a queue naming a listed masternode with any signature, again and again.
PeerLogSite badSignatureLog("CNocmixQueue::CheckSignature -- Got bad Masternode queue signature", "cloakpay");

} // namespace

std::string CNocmixQueue::SignedText() const
{
    // With nDenom 2, nTime 1500 and fReady set, "215001" follows vin's text; changing fReady
    // therefore calls for a new signature.
    return vin.ToString() + std::to_string(nDenom) + std::to_string(nTime) + (fReady ? "1" : "0");
}

bool CNocmixQueue::Sign()
{
    if (!fMasternodeMode) return false;
    if (!CMessageSigner::SignMessage(SignedText(), vchSig, localMasternode.Key())) {
        LogPrintf("CNocmixQueue::Sign -- SignMessage() failed, %s\n", ToString());
        return false;
    }
    // A local private and public key that do not match show up here rather than at the peers.
    return CheckSignature(localMasternode.PubKey());
}

bool CNocmixQueue::CheckSignature(const CPubKey& pubKeyMasternode) const
{
    std::string strError;
    if (!CMessageSigner::VerifyMessage(pubKeyMasternode, vchSig, SignedText(), strError)) {
        badSignatureLog.Log("CNocmixQueue::CheckSignature -- Got bad Masternode queue signature: %s; error: %s\n",
                            ToString(), strError);
        return false;
    }
    return true;
}

bool CNocmixQueue::Relay(CConnman& connman) const
{
    const CNodeListCopy nodes(connman);
    for (CNode* pnode : nodes.Nodes()) {
        if (pnode->nPeerVersion >= MIN_MIXING_PROTO_VERSION) {
            connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::NXQ, *this);
        }
    }
    return true;
}

// The subtraction saturates because a peer's nTime can be extreme. An age equal to the timeout is
// not yet expired, nor is a time in the future, whose age is negative.
bool CNocmixQueue::IsExpired() const { return SaturatingSub(GetNetworkAdjustedTime(), nTime) > MIXING_QUEUE_TIMEOUT; }

std::string CNocmixQueue::ToString() const
{
    return FormatToString("nDenom=%d, nTime=%lld, fReady=%s, fTried=%s, masternode=%s", nDenom, nTime,
                          fReady ? "true" : "false", fTried ? "true" : "false", vin.prevout.ToStringShort());
}
