/*
 * Makes, signs, checks and accepts masternode pings. A new ping takes a block below the tip as its
 * anchor, and Sign then stamps the time and fills the signature. For a received ping,
 * CheckAndUpdate runs SimpleCheck, then tests the entry's state, the block's age and the spacing,
 * and checks the signature last. A ping that passes is written to the list entry and to the
 * matching seen announcement before the entry's state is worked out again and decides on the
 * relay. Scores go back through nDos; nothing here punishes a peer.
 */
#include "masternode/masternode_ping.h"

#include "chain/block_map.h"
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "masternode/masternode_entry.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "primitives/hash_writer.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/log_throttle.h"

CMasternodePing::CMasternodePing(const COutPoint& outpoint)
{
    LOCK(cs_main);
    // Returning before any field is set keeps the ping equal to the default one, so IsEmpty holds.
    // With a depth of d, a tip at height d - 1 gives the empty ping, and a tip at height d names
    // the block at height 0.
    if (!chainActive.Tip() || chainActive.Height() < MASTERNODE_PING_BLOCK_DEPTH) return;
    vin = CTxIn(outpoint);
    blockHash = chainActive[chainActive.Height() - MASTERNODE_PING_BLOCK_DEPTH]->GetBlockHash();
    sigTime = GetNetworkAdjustedTime();
}

// Sign stamps a new sigTime, so a hash taken before signing no longer names the ping.
uint256 CMasternodePing::GetHash() const
{
    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    ss << vin << sigTime;
    return ss.GetHash();
}

// Signer and checker both build the text here. A change to the order or form of its parts would
// make signatures from other nodes fail.
std::string CMasternodePing::SignedText() const
{
    return vin.ToString() + blockHash.ToString() + std::to_string(sigTime);
}

bool CMasternodePing::Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode)
{
    // Must come before SignedText, which contains the time; the constructor's stamp is replaced.
    sigTime = GetNetworkAdjustedTime();
    const std::string strMessage = SignedText();
    if (!CMessageSigner::SignMessage(strMessage, vchSig, keyMasternode)) {
        LogPrintf("CMasternodePing::Sign -- SignMessage() failed\n");
        return false;
    }
    // Checking against the given public key catches a key pair that does not match. On failure
    // vchSig still holds the new signature, so the caller must go by the return value.
    std::string strError;
    if (!CMessageSigner::VerifyMessage(pubKeyMasternode, vchSig, strMessage, strError)) {
        LogPrintf("CMasternodePing::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CMasternodePing::CheckSignature(const CPubKey& pubKeyMasternode, int& nDos) const
{
    nDos = 0;
    std::string strError;
    if (!CMessageSigner::VerifyMessage(pubKeyMasternode, vchSig, SignedText(), strError)) {
        LogPrintf("CMasternodePing::CheckSignature -- Got bad Masternode ping signature, masternode=%s, error: %s\n",
                  vin.prevout.ToStringShort(), strError);
        nDos = 33;
        return false;
    }
    return true;
}

bool CMasternodePing::SimpleCheck(int& nDos) const
{
    nDos = 0;
    // Only the future is bounded: a time exactly at the limit passes, and an old one is not
    // refused here. The age test in CheckAndUpdate goes by the named block.
    if (sigTime > GetNetworkAdjustedTime() + MASTERNODE_MAX_FUTURE_TIME) {
        LogPrintf("CMasternodePing::SimpleCheck -- Signature rejected, too far into the future, masternode=%s\n",
                  vin.prevout.ToStringShort());
        nDos = 1;
        return false;
    }
    {
        LOCK(cs_main);
        if (!LookupBlockIndex(mapBlockIndex, blockHash)) {
            LogPrint("masternode",
                     "CMasternodePing::SimpleCheck -- Masternode ping is invalid, unknown block hash: masternode=%s "
                     "blockHash=%s\n",
                     vin.prevout.ToStringShort(), blockHash.ToString());
            // The sender may be on a fork: no score.
            return false;
        }
    }
    LogPrint("masternode", "CMasternodePing::SimpleCheck -- Masternode ping verified: masternode=%s  blockHash=%s  sigTime=%d\n",
             vin.prevout.ToStringShort(), blockHash.ToString(), sigTime);
    return true;
}

namespace {

// Written before any signature check, for any ping naming a listed masternode: any peer can send it.
PeerLogSite blockTooOldLog("CMasternodePing::CheckAndUpdate -- Masternode ping is invalid, block hash is too old",
                           "masternode");

} // namespace

// Every return before lastPing is assigned leaves the entry's ping as it was. On a refusal nDos is
// 1 for a time too far ahead, 33 for a bad signature and 0 otherwise.
bool CMasternodePing::CheckAndUpdate(CMasternode* pmn, bool fFromNewBroadcast, int& nDos, CConnman& connman) const
{
    if (!SimpleCheck(nDos)) return false;
    const std::string strMasternode = vin.prevout.ToStringShort();
    if (!pmn) {
        LogPrint("masternode", "CMasternodePing::CheckAndUpdate -- Couldn't find Masternode entry, masternode=%s\n",
                 strMasternode);
        return false;
    }
    // With fFromNewBroadcast set, neither state refuses the ping, so an entry that needs a new
    // start can still take one.
    if (!fFromNewBroadcast) {
        if (pmn->nState == MASTERNODE_UPDATE_REQUIRED) {
            LogPrint("masternode", "CMasternodePing::CheckAndUpdate -- masternode protocol is outdated, masternode=%s\n",
                     strMasternode);
            return false;
        }
        if (pmn->nState == MASTERNODE_NEW_START_REQUIRED) {
            LogPrint("masternode",
                     "CMasternodePing::CheckAndUpdate -- masternode is completely expired, new start is required, "
                     "masternode=%s\n",
                     strMasternode);
            return false;
        }
    }
    {
        LOCK(cs_main);
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, blockHash);
        // A block exactly MASTERNODE_PING_MAX_BLOCK_AGE below the tip still passes; one block
        // deeper is refused.
        if (pindex && pindex->nHeight < chainActive.Height() - MASTERNODE_PING_MAX_BLOCK_AGE) {
            blockTooOldLog.Log("CMasternodePing::CheckAndUpdate -- Masternode ping is invalid, block hash is too old: "
                               "masternode=%s  blockHash=%s\n",
                               strMasternode, blockHash.ToString());
            return false;
        }
    }
    LogPrint("masternode", "CMasternodePing::CheckAndUpdate -- New ping: masternode=%s  blockHash=%s  sigTime=%d\n",
             strMasternode, blockHash.ToString(), sigTime);
    // Spacing is measured at the ping's own sigTime, not at the present time. Testing it first
    // spares a signature check for pings that come too early.
    if (pmn->PingedWithin(MASTERNODE_PING_SPACING, sigTime)) {
        LogPrint("masternode", "CMasternodePing::CheckAndUpdate -- Masternode ping arrived too early, masternode=%s\n",
                 strMasternode);
        return false;
    }
    if (!CheckSignature(pmn->pubKeyMasternode, nDos)) return false;
    // Signed: only now may it count as seen and carry a watchdog time, and the forced check below
    // already sees that time.
    if (!fFromNewBroadcast) masternodeRegistry.NoteCheckedPing(*this);

    // Asked before lastPing is replaced, so the answer rests on the entry as it was and not on
    // this ping.
    if (!IsMasternodeListSynced() && !pmn->PingedWithin(MASTERNODE_EXPIRATION_TIME / 2)) {
        LogPrint("masternode", "CMasternodePing::CheckAndUpdate -- bumping sync timeout, masternode=%s\n", strMasternode);
        BumpAssetLastTime("CMasternodePing::CheckAndUpdate");
    }
    LogPrint("masternode", "CMasternodePing::CheckAndUpdate -- Masternode ping accepted, masternode=%s\n", strMasternode);
    pmn->lastPing = *this;
    {
        // The seen announcement holds its own copy of the last ping, which would otherwise fall
        // behind the entry's.
        LOCK(masternodeRegistry.cs);
        const auto it = masternodeRegistry.mapSeenAnnouncements.find(CMasternodeBroadcast(*pmn).GetHash());
        if (it != masternodeRegistry.mapSeenAnnouncements.end()) it->second.second.lastPing = *this;
    }
    // Must follow the assignment of lastPing, so that the state tested next already takes this
    // ping into account.
    pmn->Check(true);
    if (pmn->nState != MASTERNODE_ENABLED && pmn->nState != MASTERNODE_EXPIRED &&
        pmn->nState != MASTERNODE_WATCHDOG_EXPIRED) {
        return false;
    }
    LogPrint("masternode", "CMasternodePing::CheckAndUpdate -- Masternode ping acceepted and relayed, masternode=%s\n",
             strMasternode);
    Relay(connman);
    return true;
}

void CMasternodePing::Relay(CConnman& connman) const
{
    // The caller is not told of this: CheckAndUpdate still returns true for a ping that was stored
    // but held back here.
    if (!IsSynced()) {
        LogPrint("masternode", "CMasternodePing::Relay -- won't relay until fully synced\n");
        return;
    }
    connman.RelayInventory(CInv(MSG_MASTERNODE_PING, GetHash()), MASTERNODE_PROTOCOL_CURRENT);
}
