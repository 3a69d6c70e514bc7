/*
 * Builds, signs and judges single votes, and tells when they are too old. A vote is identified by
 * its transaction, input and voter, while the signature covers the text of the first two and is
 * tied to the voter by the key that verifies it. Judging a received vote needs the masternode list
 * for the key, the chain for the coin and swiftLockManager for the rank. The age tests use local
 * creation time, the expiry test uses block height.
 */
#include "masternode/swiftlock_vote.h"

#include "chainparams/chainparams.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_man.h"
#include "masternode/swiftlock.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "primitives/coins.h"
#include "primitives/hash_writer.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/time.h"
#include "validation/chainstate_queries.h"

namespace {

// A refused vote is not kept (its hash leaves the signature out): the bytes of one forged vote can
// come again and again, and each copy writes both lines.
PeerLogSite verifyFailedLog("CTxLockVote::CheckSignature -- VerifyMessage() failed", "swiftlock");
PeerLogSite signatureInvalidLog("CTxLockVote::IsValid -- Signature invalid", "swiftlock");

} // namespace

// A vote read from the network is built this way first, so its age counts from receipt; the sender
// has no say in it.
CTxLockVote::CTxLockVote() : nCreateTime(GetTimeSeconds()) {}

CTxLockVote::CTxLockVote(const uint256& txHashIn, const COutPoint& outpointIn, const COutPoint& outpointVoterIn)
    : txHash(txHashIn), outpoint(outpointIn), outpointVoter(outpointVoterIn), nCreateTime(GetTimeSeconds())
{
}

// Neither the creation time nor the confirmed height enters the hash, so a vote keeps its id while
// both change.
uint256 CTxLockVote::GetHash() const
{
    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    ss << txHash << outpoint << outpointVoter;
    return ss.GetHash();
}

// Sign and CheckSignature must build the same text, so a change here makes existing votes
// unverifiable. No separator is needed: the hash is always 64 hex characters.
std::string CTxLockVote::SignedText() const { return txHash.ToString() + outpoint.ToStringShort(); }

bool CTxLockVote::Sign()
{
    const std::string strMessage = SignedText();
    if (!CMessageSigner::SignMessage(strMessage, vchSig, localMasternode.Key())) {
        LogPrintf("CTxLockVote::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    // Checks the fresh signature against the local public key, which catches a key pair that does
    // not match before the vote leaves the node.
    if (!CMessageSigner::VerifyMessage(localMasternode.PubKey(), vchSig, strMessage, strError)) {
        LogPrintf("CTxLockVote::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CTxLockVote::CheckSignature() const
{
    CMasternodeInfo info;
    if (!masternodeRegistry.FindInfo(outpointVoter, info)) {
        LogPrintf("CTxLockVote::CheckSignature -- Unknown Masternode: masternode=%s\n", outpointVoter.ToString());
        return false;
    }
    std::string strError;
    if (!CMessageSigner::VerifyMessage(info.pubKeyMasternode, vchSig, SignedText(), strError)) {
        verifyFailedLog.Log("CTxLockVote::CheckSignature -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

// The signature is verified last, so a vote from an unknown voter, for a spent coin or from too
// low a rank costs no signature check.
bool CTxLockVote::IsValid(CNode* pnode, CConnman& connman) const
{
    if (!masternodeRegistry.Contains(outpointVoter)) {
        LogPrint("swiftlock", "CTxLockVote::IsValid -- Unknown masternode %s\n", outpointVoter.ToStringShort());
        masternodeRegistry.AskForMN(pnode, outpointVoter, connman);
        return false;
    }
    Coin coin;
    if (!GetUTXOCoin(outpoint, coin)) {
        LogPrint("swiftlock", "CTxLockVote::IsValid -- Failed to find UTXO %s\n", outpoint.ToStringShort());
        return false;
    }
    // A coin at height 1000 has its voters ranked on block 1004. With the 5 confirmations a
    // request needs, the tip is at least 1004, so that block exists.
    const int nRankHeight = static_cast<int>(coin.nHeight) + SWIFTLOCK_RANK_HEIGHT_OFFSET;
    int nRank = -1;
    if (!swiftLockManager.RankVoter(outpointVoter, nRankHeight, nRank)) {
        LogPrint("swiftlock", "CTxLockVote::IsValid -- Can't calculate rank for masternode %s\n",
                 outpointVoter.ToStringShort());
        return false;
    }
    LogPrint("swiftlock", "CTxLockVote::IsValid -- Masternode %s, rank=%d\n", outpointVoter.ToStringShort(), nRank);
    // Ranks start at 1: rank 10 may vote, rank 11 is refused.
    if (nRank > SWIFTLOCK_VOTER_RANKS) {
        LogPrint("swiftlock", "CTxLockVote::IsValid -- Masternode %s is not in the top %d (%d), vote hash=%s\n",
                 outpointVoter.ToStringShort(), SWIFTLOCK_VOTER_RANKS, nRank, GetHash().ToString());
        return false;
    }
    if (!CheckSignature()) {
        signatureInvalidLog.Log("CTxLockVote::IsValid -- Signature invalid\n");
        return false;
    }
    return true;
}

void CTxLockVote::Relay(CConnman& connman) const
{
    // Only the hash is announced and peers ask for the vote itself, so callers file it in
    // mapLockVotes first.
    connman.RelayInventory(CInv(MSG_TXLOCK_VOTE, GetHash()), SWIFTLOCK_MIN_PROTOCOL);
}

bool IsConfirmationExpired(int nHeightConfirmed, int nHeight)
{
    // With a keep-lock depth of 24, a confirmation at height 1000 still holds at 1024 and is
    // expired at 1025. An unconfirmed item, at -1, does not expire by height.
    return nHeightConfirmed != -1 && nHeight - nHeightConfirmed > Params().GetConsensus().nSwiftLockKeepLock;
}

bool CTxLockVote::IsExpired(int nHeight) const { return IsConfirmationExpired(nHeightConfirmed, nHeight); }

bool CTxLockVote::IsTimedOut() const { return GetTimeSeconds() - nCreateTime > SWIFTLOCK_LOCK_TIMEOUT_SECONDS; }

bool CTxLockVote::IsFailed() const
{
    // The age is tested first, so the lock manager is asked only about votes older than 60
    // seconds.
    return GetTimeSeconds() - nCreateTime > SWIFTLOCK_FAILED_TIMEOUT_SECONDS &&
           !swiftLockManager.IsTransactionLocked(txHash);
}
