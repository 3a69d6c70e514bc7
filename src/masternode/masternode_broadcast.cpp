/*
 * Builds, signs, checks and relays masternode announcements, and applies newer ones to a listed
 * masternode. SimpleCheck judges the fields, CheckOutpoint adds the signature and the collateral
 * on the chain, and Update compares the announcement with an existing entry before
 * UpdateFromNewBroadcast copies it over. These checks reset nDos first and report a score through
 * it; false with a score of 0 is a refusal without penalty. Signing and verifying share
 * SignedText, so both work on the same bytes.
 */
#include "masternode/masternode_broadcast.h"

#include "chain/block_map.h"
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/collateral_lookup.h"
#include "masternode/local_masternode_identity.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_port_rule.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "primitives/hash_writer.h"
#include "script/standard.h"
#include "serialize/version.h"
#include "textforms/base58_address.h"
#include "textforms/message_signer.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/strencodings.h"

namespace {

// Refusals of announcements that no signature check precedes: any peer can have them written.
PeerLogSite invalidAddrLog("CMasternodeBroadcast::SimpleCheck -- Invalid addr", "masternode");
PeerLogSite outdatedLog("CMasternodeBroadcast::SimpleCheck -- ignoring outdated Masternode", "masternode");
PeerLogSite updateBadSigTimeLog("CMasternodeBroadcast::Update -- Bad sigTime", "masternode");

// The pay-to-key-hash script of the key.
CScript KeyScript(const CPubKey& pubKey)
{
    return GetScriptForDestination(pubKey.GetID());
}

} // namespace

// The result is still unsigned: Sign fills sigTime and vchSig, and lastPing is left to the caller.
CMasternodeBroadcast::CMasternodeBroadcast(const CNetEndpoint& addrNew, const COutPoint& outpointNew,
                                           const CPubKey& pubKeyCollateralAddressNew,
                                           const CPubKey& pubKeyMasternodeNew, int nProtocolVersionIn)
{
    vin = CTxIn(outpointNew);
    addr = addrNew;
    pubKeyCollateralAddress = pubKeyCollateralAddressNew;
    pubKeyMasternode = pubKeyMasternodeNew;
    nProtocolVersion = nProtocolVersionIn;
}

uint256 CMasternodeBroadcast::GetHash() const
{
    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    // Address, masternode key, signature and protocol version stay out of the hash, so
    // announcements that differ only in those share it; CarriesSameFields tells them apart.
    ss << vin << pubKeyCollateralAddress << sigTime;
    return ss.GetHash();
}

bool CMasternodeBroadcast::CarriesSameFields(const CMasternodeBroadcast& other) const
{
    // The last ping is not compared: two copies of an announcement with different pings still
    // carry the same fields.
    return vin == other.vin && addr == other.addr && pubKeyCollateralAddress == other.pubKeyCollateralAddress &&
           pubKeyMasternode == other.pubKeyMasternode && vchSig == other.vchSig && sigTime == other.sigTime &&
           nProtocolVersion == other.nProtocolVersion;
}

std::string CMasternodeBroadcast::SignedText() const
{
    // Changing the order or form of these parts invalidates existing signatures. The last ping is
    // not among them, so it can be replaced without signing again.
    return addr.ToString(false) + std::to_string(sigTime) + pubKeyCollateralAddress.GetID().ToString() +
           pubKeyMasternode.GetID().ToString() + std::to_string(nProtocolVersion);
}

bool CMasternodeBroadcast::Sign(const CKey& keyCollateralAddress)
{
    // Set before the text is built, because the time is part of what is signed. It stays changed
    // when signing fails.
    sigTime = GetNetworkAdjustedTime();
    const std::string strMessage = SignedText();
    if (!CMessageSigner::SignMessage(strMessage, vchSig, keyCollateralAddress)) {
        LogPrintf("CMasternodeBroadcast::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    // Signing works with whatever key is given; this catches one that does not belong to
    // pubKeyCollateralAddress.
    if (!CMessageSigner::VerifyMessage(pubKeyCollateralAddress, vchSig, strMessage, strError)) {
        LogPrintf("CMasternodeBroadcast::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CMasternodeBroadcast::CheckSignature(int& nDos) const
{
    nDos = 0;
    const std::string strMessage = SignedText();
    LogPrint("masternode", "CMasternodeBroadcast::CheckSignature -- strMessage: %s  pubKeyCollateralAddress address: %s  sig: %s\n",
             strMessage, CFerroxAddress(pubKeyCollateralAddress.GetID()).ToString(),
             EncodeBase64Bytes(vchSig.data(), vchSig.size()));
    std::string strError;
    if (!CMessageSigner::VerifyMessage(pubKeyCollateralAddress, vchSig, strMessage, strError)) {
        LogPrintf("CMasternodeBroadcast::CheckSignature -- Got bad Masternode announce signature, error: %s\n", strError);
        nDos = 100;
        return false;
    }
    return true;
}

// True can come with a score, since the ping's check writes to the same nDos and its failure does
// not end the method.
bool CMasternodeBroadcast::SimpleCheck(int& nDos)
{
    nDos = 0;
    const std::string strMasternode = vin.prevout.ToStringShort();
    if (!IsAcceptableAddress()) {
        invalidAddrLog.Log("CMasternodeBroadcast::SimpleCheck -- Invalid addr, rejected: masternode=%s  addr=%s\n",
                           strMasternode, addr.ToString(false));
        return false;
    }
    // A time exactly MASTERNODE_MAX_FUTURE_TIME ahead still passes; one second more is refused
    // with a score of 1.
    if (sigTime > GetNetworkAdjustedTime() + MASTERNODE_MAX_FUTURE_TIME) {
        LogPrintf("CMasternodeBroadcast::SimpleCheck -- Signature rejected, too far into the future: masternode=%s\n",
                  strMasternode);
        nDos = 1;
        return false;
    }
    // A missing or insane first ping only marks the announcement expired (its time may score 1).
    if (lastPing.IsEmpty() || !lastPing.SimpleCheck(nDos)) nState = MASTERNODE_EXPIRED;

    // An outdated version adds no score of its own, but one left by the ping's check stays in
    // nDos.
    if (nProtocolVersion < MinPaymentProtocol()) {
        outdatedLog.Log("CMasternodeBroadcast::SimpleCheck -- ignoring outdated Masternode: masternode=%s  "
                        "nProtocolVersion=%d\n",
                        strMasternode, nProtocolVersion);
        return false;
    }
    // A pay-to-key-hash script takes 25 bytes: two opcodes, a length byte, the 20-byte hash and
    // two more opcodes.
    if (KeyScript(pubKeyCollateralAddress).size() != 25) {
        LogPrintf("CMasternodeBroadcast::SimpleCheck -- pubKeyCollateralAddress has the wrong size\n");
        nDos = 100;
        return false;
    }
    if (KeyScript(pubKeyMasternode).size() != 25) {
        LogPrintf("CMasternodeBroadcast::SimpleCheck -- pubKeyMasternode has the wrong size\n");
        nDos = 100;
        return false;
    }
    if (!vin.scriptSig.empty()) {
        LogPrintf("CMasternodeBroadcast::SimpleCheck -- Ignore Not Empty ScriptSig %s\n", vin.ToString());
        nDos = 100;
        return false;
    }
    return IsMasternodePortAllowed(addr.GetPort());
}

bool CMasternodeBroadcast::CheckOutpoint(int& nDos)
{
    nDos = 0;
    const std::string strMasternode = vin.prevout.ToStringShort();
    // The node's own announcement is turned away without a score. Both parts must match: the same
    // key with another outpoint goes through the checks below.
    if (IsLocalMasternodeKey(pubKeyMasternode) && vin.prevout == LocalMasternodeOutpoint()) return false;

    // Verified before cs_main is asked for, so a bad signature costs no time under that lock.
    if (!CheckSignature(nDos)) {
        LogPrintf("CMasternodeBroadcast::CheckOutpoint -- CheckSignature() failed, masternode=%s\n", strMasternode);
        return false;
    }

    const int nMinConfirmations = Params().GetConsensus().nMasternodeMinimumConfirmations;
    int nCollateralHeight = 0;
    {
        // A busy cs_main refuses the announcement instead of making this thread wait. The score
        // stays 0, as the sender did nothing wrong.
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain.OwnsLock()) {
            LogPrint("masternode", "CMasternodeBroadcast::CheckOutpoint -- Failed to aquire lock, addr=%s",
                     addr.ToString(false));
            return false;
        }
        const CollateralStatus status = CheckCollateralOutput(vin.prevout, nCollateralHeight);
        if (status == COLLATERAL_NOT_FOUND) {
            LogPrint("masternode", "CMasternodeBroadcast::CheckOutpoint -- Failed to find Masternode UTXO, masternode=%s\n",
                     strMasternode);
            return false;
        }
        if (status == COLLATERAL_WRONG_AMOUNT) return false;
        // With 15 confirmations required, a collateral at height 100 passes from a tip of 114 on:
        // 114 + 1 - 100 = 15.
        if (chainActive.Height() + 1 - nCollateralHeight < nMinConfirmations) {
            LogPrintf("CMasternodeBroadcast::CheckOutpoint -- Masternode UTXO must have at least %d confirmations, "
                      "masternode=%s\n",
                      nMinConfirmations, strMasternode);
            return false;
        }
        // The block that gave the collateral its last required confirmation: for height 100 and 15
        // confirmations, 100 + 15 - 1 = 114. The depth check above means the chain reaches that
        // far.
        const CBlockIndex* pindexConfirmed = chainActive[nCollateralHeight + nMinConfirmations - 1];
        hashCollateralConfirmedBlock = pindexConfirmed ? pindexConfirmed->GetBlockHash() : uint256();
    }
    LogPrint("masternode", "CMasternodeBroadcast::CheckOutpoint -- Masternode UTXO verified\n");

    // Runs after the scope above has released cs_main, as the lookup takes that lock itself.
    if (!CollateralPaysKey()) {
        nDos = 33;
        return false;
    }

    // The signature must be younger than the block at which the collateral got deep enough.
    CTransaction txCollateral;
    uint256 hashBlock;
    // Without the funding transaction, or a known block for it, there is no block time to compare
    // with, so the announcement passes without the age check.
    if (!GetCollateralLookup()->GetFundingTransaction(vin.prevout.hash, txCollateral, hashBlock)) return true;
    // The chain may have moved since the first lock was released, so the height is taken afresh
    // from the funding block's index entry.
    LOCK(cs_main);
    const CBlockIndex* pindexCollateral = LookupBlockIndex(mapBlockIndex, hashBlock);
    if (!pindexCollateral) return true;
    const CBlockIndex* pindexConfirmed = chainActive[pindexCollateral->nHeight + nMinConfirmations - 1];
    if (!chainActive.Contains(pindexCollateral) || !pindexConfirmed) {
        // Off the active chain the age cannot be judged: refuse for now and look again later.
        LogPrintf("CMasternodeBroadcast::CheckOutpoint -- collateral block %s is not on the active chain, masternode=%s\n",
                  hashBlock.ToString(), strMasternode);
        return false;
    }
    // A signature time equal to the block's time still passes.
    if (pindexConfirmed->GetBlockTime() > sigTime) {
        LogPrintf("CMasternodeBroadcast::CheckOutpoint -- Bad sigTime %d (%d conf block is at %d) for Masternode %s %s\n",
                  sigTime, nMinConfirmations, pindexConfirmed->GetBlockTime(), strMasternode, addr.ToString(false));
        return false;
    }
    return true;
}

bool CMasternodeBroadcast::CollateralPaysKey() const
{
    CTransaction txCollateral;
    uint256 hashBlock;
    // A funding transaction that cannot be found counts as not paying the key, and CheckOutpoint
    // then scores 33.
    if (!GetCollateralLookup()->GetFundingTransaction(vin.prevout.hash, txCollateral, hashBlock)) return false;
    const CScript scriptCollateral = KeyScript(pubKeyCollateralAddress);
    for (const CTxOut& out : txCollateral.vout) {
        if (out.nValue == MASTERNODE_COLLATERAL && out.scriptPubKey == scriptCollateral) return true;
    }
    return false;
}

bool CMasternodeBroadcast::Update(CMasternode* pmn, int& nDos, CConnman& connman)
{
    nDos = 0;
    const std::string strMasternode = vin.prevout.ToStringShort();
    // An equal time means the entry already has this announcement; only recovery may apply it
    // again. An older one is refused below even then.
    if (pmn->sigTime == sigTime && !fFromRecovery) return false;
    if (pmn->sigTime > sigTime) {
        updateBadSigTimeLog.Log("CMasternodeBroadcast::Update -- Bad sigTime %d (existing broadcast is at %d) for "
                                "Masternode %s %s\n",
                                sigTime, pmn->sigTime, strMasternode, addr.ToString(false));
        return false;
    }
    // Refreshes the state first, so that the ban test does not go by an old nState.
    pmn->Check();
    if (pmn->nState == MASTERNODE_POSE_BAN) {
        LogPrintf("CMasternodeBroadcast::Update -- Banned by PoSe, masternode=%s\n", strMasternode);
        return false;
    }
    // An entry keeps its collateral key for good: UpdateFromNewBroadcast does not copy that field,
    // so a different key has to be refused here.
    if (pmn->pubKeyCollateralAddress != pubKeyCollateralAddress) {
        LogPrintf("CMasternodeBroadcast::Update -- Got mismatched pubKeyCollateralAddress and vin\n");
        nDos = 33;
        return false;
    }
    if (!CheckSignature(nDos)) {
        LogPrintf("CMasternodeBroadcast::Update -- CheckSignature() failed, masternode=%s\n", strMasternode);
        return false;
    }
    // Within the minimum interval a valid announcement is neither applied nor relayed, yet the
    // result is still true; the node's own masternode is exempt from the wait.
    if (!pmn->AnnouncedWithin(MASTERNODE_MIN_ANNOUNCE_INTERVAL) || IsLocalMasternodeKey(pubKeyMasternode)) {
        LogPrintf("CMasternodeBroadcast::Update -- Got UPDATED Masternode entry: addr=%s\n", addr.ToString(false));
        if (pmn->UpdateFromNewBroadcast(*this, connman)) {
            pmn->Check();
            Relay(connman);
        }
        // Runs even when the entry was not updated, unlike the relay above.
        BumpAssetLastTime("CMasternodeBroadcast::Update");
    }
    return true;
}

void CMasternodeBroadcast::Relay(CConnman& connman) const
{
    if (!IsSynced()) {
        LogPrint("masternode", "CMasternodeBroadcast::Relay -- won't relay until fully synced\n");
        return;
    }
    // Peers are sent the announcement's hash as an inventory entry, not the announcement itself.
    connman.RelayInventory(CInv(MSG_MASTERNODE_ANNOUNCE, GetHash()), MASTERNODE_PROTOCOL_CURRENT);
}

bool CMasternode::UpdateFromNewBroadcast(const CMasternodeBroadcast& mnb, CConnman& connman)
{
    // Recovery lifts the time rule altogether here; Update has already refused older announcements
    // before it calls this.
    if (mnb.sigTime <= sigTime && !mnb.fFromRecovery) return false;
    pubKeyMasternode = mnb.pubKeyMasternode;
    sigTime = mnb.sigTime;
    vchSig = mnb.vchSig;
    nProtocolVersion = mnb.nProtocolVersion;
    addr = mnb.addr;
    // The score, ban and check time belonged to the previous announcement and start over with the
    // new one.
    nPoSeScore = 0;
    nPoSeBanUntil = 0;
    nTimeLastCheck = 0;
    int nDos = 0;
    // Comes after the copying, so the ping is checked against the new key and time. A ping that
    // fails leaves the old lastPing but does not undo the copied fields, and its score ends with
    // this local nDos instead of reaching the caller.
    if (mnb.lastPing.IsEmpty() || mnb.lastPing.CheckAndUpdate(this, true, nDos, connman)) {
        lastPing = mnb.lastPing;
        LOCK(masternodeRegistry.cs);
        // emplace keeps an entry already stored under the same hash.
        masternodeRegistry.mapSeenPings.emplace(mnb.lastPing.GetHash(), mnb.lastPing);
    }
    if (IsLocalMasternodeKey(pubKeyMasternode)) {
        // The node's own masternode starts from the floor rather than from the zero set above.
        nPoSeScore = MASTERNODE_POSE_SCORE_FLOOR;
        if (nProtocolVersion == PROTOCOL_VERSION) {
            // The local masternode re-evaluates its state on its next periodic step.
            return true;
        }
        LogPrintf("CMasternode::UpdateFromNewBroadcast -- wrong PROTOCOL_VERSION, re-activate your MN: message "
                  "nProtocolVersion=%d  PROTOCOL_VERSION=%d\n",
                  mnb.nProtocolVersion, PROTOCOL_VERSION);
        // The fields are already copied at this point; false only makes Update skip its second
        // check and the relay.
        return false;
    }
    return true;
}
