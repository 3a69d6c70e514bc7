// Proof-of-service: verification requests to the masternodes a few ranks below this one, the
// signed replies, the co-signed broadcasts that move the proof-of-service scores, and the
// same-address check on every block.
#include "masternode/masternode_man.h"

#include "chain/chainstate_globals.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/netfulfilledman.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/process_settings.h"
#include "util/random.h"
#include "validation/chainstate_queries.h"

#include <algorithm>

namespace {

// Any peer can name a height beyond the tip, and a refused broadcast is not kept.
PeerLogSite unknownHeightLog("CMasternodeMan::ProcessVerifyBroadcast -- Can't get block hash for unknown block height",
                             "masternode");

// These three strings are the names under which fulfilledRequestMan notes, per address, that a
// request was sent, a reply was given or a verification was completed. The messages themselves all
// travel as NetCommand::MNV.
const std::string VERIFY_REQUEST = std::string(NetCommand::MNV) + "-request";
const std::string VERIFY_REPLY = std::string(NetCommand::MNV) + "-reply";
const std::string VERIFY_DONE = std::string(NetCommand::MNV) + "-done";

// Verified means that the score has been brought down to the floor, which can take several
// successful verifications, since each lowers it by one.
bool IsVerified(const CMasternode& mn) { return mn.nPoSeScore <= MASTERNODE_POSE_SCORE_FLOOR; }

// Stops at the floor, so further successes build up no credit against later increases.
void DecreasePoSeScore(CMasternode& mn)
{
    if (mn.nPoSeScore > MASTERNODE_POSE_SCORE_FLOOR) mn.nPoSeScore--;
}

// Stops at MASTERNODE_POSE_BAN_SCORE, so repeated reports cannot push the score beyond the ban
// level.
void IncreasePoSeScore(CMasternode& mn)
{
    if (mn.nPoSeScore < MASTERNODE_POSE_BAN_SCORE) mn.nPoSeScore++;
}

} // namespace

// Returns nullopt when this node should not verify at all: it has no outpoint, is not synced, or
// its rank is too low or unknown. An empty vector means that it may verify but found nobody who
// needs it.
std::optional<std::vector<CNetEndpoint>> CMasternodeMan::PickVerificationTargets() const
{
    const COutPoint outpointLocal = localMasternode.Outpoint();
    if (outpointLocal.IsNull() || !IsSynced()) return std::nullopt;
    std::vector<std::pair<int, CMasternode>> vecRanks;
    // Uses the block below the tip, the same height SendVerifyRequest writes into the request;
    // ProcessVerifyBroadcast ranks the verifier by that height again. A failed ranking leaves
    // vecRanks empty, which ends in nullopt below.
    GetMasternodeRanks(vecRanks, nCachedBlockHeight - 1, POSE_MIN_PROTOCOL);
    LOCK2(cs_main, cs);
    const int nTotal = static_cast<int>(vecRanks.size());
    int nMyRank = -1;
    for (const auto& [nRank, mn] : vecRanks) {
        // The ranks come in ascending order, so passing POSE_TOP_RANKS without a match proves that
        // this node is not among them.
        if (nRank > POSE_TOP_RANKS) {
            LogPrint("masternode", "CMasternodeMan::DoFullVerificationStep -- Must be in top %d to send verify request\n",
                     POSE_TOP_RANKS);
            return std::nullopt;
        }
        if (mn.vin.prevout == outpointLocal) {
            nMyRank = nRank;
            LogPrint("masternode",
                     "CMasternodeMan::DoFullVerificationStep -- Found self at rank %d/%d, verifying up to %d "
                     "masternodes\n",
                     nMyRank, nTotal, POSE_MAX_REQUESTS);
            break;
        }
    }
    // Index i holds rank i + 1. If POSE_MAX_REQUESTS were 10, rank 3 would start at index 12 (rank
    // 13) and go on with ranks 23 and 33, while rank 4 would take 14, 24 and 34. Neighbouring
    // verifiers thus get different targets.
    const int nFirstOffset = nMyRank + POSE_MAX_REQUESTS - 1;
    if (nMyRank < 0 || nFirstOffset >= nTotal) return std::nullopt;
    std::vector<CNetEndpoint> vecTargets;
    for (int nOffset = nFirstOffset; nOffset < nTotal; nOffset += POSE_MAX_REQUESTS) {
        const CMasternode& mn = vecRanks[nOffset].second;
        const bool fVerified = IsVerified(mn);
        const bool fBanned = mn.nState == MASTERNODE_POSE_BAN;
        // Verified entries need no more checks and banned ones are not worth a connection.
        // Skipping them does not count against the request limit, which applies to requests sent.
        if (fVerified || fBanned) {
            LogPrint("masternode",
                     "CMasternodeMan::DoFullVerificationStep -- Already %s%s%s masternode %s address %s, skipping...\n",
                     fVerified ? "verified" : "", fVerified && fBanned ? " and " : "", fBanned ? "banned" : "",
                     mn.vin.prevout.ToStringShort(), mn.addr.ToString());
            continue;
        }
        LogPrint("masternode", "CMasternodeMan::DoFullVerificationStep -- Verifying masternode %s rank %d/%d address %s\n",
                 mn.vin.prevout.ToStringShort(), vecRanks[nOffset].first, nTotal, mn.addr.ToString());
        // The list may grow longer than POSE_MAX_REQUESTS; DoFullVerificationStep stops once
        // enough requests have gone out, and the rest serve as spares.
        vecTargets.push_back(mn.addr);
    }
    return vecTargets;
}

void CMasternodeMan::DoFullVerificationStep(CConnman& connman)
{
    // The targets are picked under the locks; the connects (each up to the connect time-out)
    // happen without them, so that validation and the RPCs do not wait on a slow peer.
    const std::optional<std::vector<CNetEndpoint>> vecTargets = PickVerificationTargets();
    if (!vecTargets) return;
    int nCount = 0;
    for (const CNetEndpoint& addr : *vecTargets) {
        // nCount goes up only when a request was sent, so an unreachable or recently asked target
        // gives its turn to the next one.
        if (SendVerifyRequest(CPeerAddress(addr, NODE_NETWORK), connman) && ++nCount >= POSE_MAX_REQUESTS) break;
    }
    LogPrint("masternode", "CMasternodeMan::DoFullVerificationStep -- Sent verification requests to %d masternodes\n",
             nCount);
}

// Connects to the address and sends a nonce with a block height, which the peer must sign. Returns
// true only if the message was handed to the connection; it must be called without cs held,
// because the connect can take long.
bool CMasternodeMan::SendVerifyRequest(const CPeerAddress& addr, CConnman& connman)
{
    if (fulfilledRequestMan.HasFulfilledRequest(addr, VERIFY_REQUEST)) {
        LogPrint("masternode", "CMasternodeMan::SendVerifyRequest -- too many requests, skipping... addr=%s\n",
                 addr.ToString());
        return false;
    }
    CNode* pnode = connman.ConnectToNode(addr, std::nullopt, true);
    if (!pnode) {
        LogPrintf("CMasternodeMan::SendVerifyRequest -- can't connect to node to verify it, addr=%s\n", addr.ToString());
        return false;
    }
    // Noted only after the connect succeeded, so an address that could not be reached may be tried
    // again. ProcessVerifyReply accepts replies only from addresses with this note.
    fulfilledRequestMan.AddFulfilledRequest(addr, VERIFY_REQUEST);
    const CMasternodeVerifyMessage mnv(addr, GetRandInt(999999), nCachedBlockHeight - 1);
    {
        LOCK(cs);
        // Stored before the message is sent, so that even a quick reply finds the nonce and height
        // to compare with. An older request to the same address is replaced.
        mVerifyRequestsOut[addr] = mnv;
    }
    LogPrintf("CMasternodeMan::SendVerifyRequest -- verifying node using nonce %d addr=%s\n", mnv.nonce,
              addr.ToString());
    connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::MNV, mnv);
    return true;
}

// Signs the request with the masternode key and sends it back. Returns 20 only if the peer asks
// again while an earlier reply is still noted; failures on this side return 0.
int CMasternodeMan::SendVerifyReply(CNode* pnode, CMasternodeVerifyMessage& mnv, CConnman& connman)
{
    if (!fMasternodeMode) return 0;
    if (fulfilledRequestMan.HasFulfilledRequest(pnode->peerAddr, VERIFY_REPLY)) {
        LogPrintf("MasternodeMan::SendVerifyReply -- ERROR: peer already asked me recently, peer=%d\n", pnode->nId);
        return 20;
    }
    uint256 blockHash;
    if (!GetBlockHash(blockHash, mnv.nBlockHeight)) {
        LogPrintf("MasternodeMan::SendVerifyReply -- can't get block hash for unknown block height %d, peer=%d\n",
                  mnv.nBlockHeight, pnode->nId);
        return 0;
    }
    // Only this copy carries the node's own endpoint, and it serves to build the signed text. The
    // message sent back keeps the address it came with and gains just the signature. The requester
    // builds its text from the address it reached, so the signature checks out only if both
    // addresses agree.
    CMasternodeVerifyMessage mnvSigned = mnv;
    mnvSigned.addr = localMasternode.Endpoint();
    const std::string strMessage = mnvSigned.SignedTextOne(blockHash);
    if (!CMessageSigner::SignMessage(strMessage, mnv.vchSigMasternode1, localMasternode.Key())) {
        LogPrintf("MasternodeMan::SendVerifyReply -- SignMessage() failed\n");
        return 0;
    }
    std::string strError;
    // Checking its own signature catches a private key that does not belong to the public key
    // before a useless reply goes out.
    if (!CMessageSigner::VerifyMessage(localMasternode.PubKey(), mnv.vchSigMasternode1, strMessage, strError)) {
        LogPrintf("MasternodeMan::SendVerifyReply -- VerifyMessage() failed, error: %s\n", strError);
        return 0;
    }
    connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::MNV, mnv);
    // Set after the send, so an attempt that failed earlier does not stop the peer from asking
    // again.
    fulfilledRequestMan.AddFulfilledRequest(pnode->peerAddr, VERIFY_REPLY);
    return 0;
}

// Matches a reply to the stored request, then finds out which of the entries at the peer's address
// holds the key that signed it. It takes no lock although it changes mapEntries and the request
// maps, so the caller must hold cs.
int CMasternodeMan::ProcessVerifyReply(CNode* pnode, CMasternodeVerifyMessage& mnv, CConnman& connman)
{
    const CNetEndpoint& addrPeer = pnode->peerAddr;
    if (!fulfilledRequestMan.HasFulfilledRequest(addrPeer, VERIFY_REQUEST)) {
        LogPrintf("CMasternodeMan::ProcessVerifyReply -- ERROR: we didn't ask for verification of %s, peer=%d\n",
                  addrPeer.ToString(), pnode->nId);
        return 20;
    }
    const auto itRequest = mVerifyRequestsOut.find(addrPeer);
    const CMasternodeVerifyMessage request = itRequest == mVerifyRequestsOut.end() ? CMasternodeVerifyMessage()
                                                                                   : itRequest->second;
    // The nonce ties the reply to the latest request sent to this address; a signature made for an
    // earlier request does not pass.
    if (request.nonce != mnv.nonce) {
        LogPrintf("CMasternodeMan::ProcessVerifyReply -- ERROR: wrong nounce: requested=%d, received=%d, peer=%d\n",
                  request.nonce, mnv.nonce, pnode->nId);
        return 20;
    }
    // The height must match too, as it selects the block hash that goes into the signed texts.
    if (request.nBlockHeight != mnv.nBlockHeight) {
        LogPrintf("CMasternodeMan::ProcessVerifyReply -- ERROR: wrong nBlockHeight: requested=%d, received=%d, "
                  "peer=%d\n",
                  request.nBlockHeight, mnv.nBlockHeight, pnode->nId);
        return 20;
    }
    uint256 blockHash;
    if (!GetBlockHash(blockHash, mnv.nBlockHeight)) {
        LogPrintf("MasternodeMan::ProcessVerifyReply -- can't get block hash for unknown block height %d, peer=%d\n",
                  mnv.nBlockHeight, pnode->nId);
        return 0;
    }
    // One verification per address counts until this note expires; otherwise a repeated reply
    // would lower the score again.
    if (fulfilledRequestMan.HasFulfilledRequest(addrPeer, VERIFY_DONE)) {
        LogPrintf("CMasternodeMan::ProcessVerifyReply -- ERROR: already verified %s recently\n", addrPeer.ToString());
        return 20;
    }
    CMasternodeVerifyMessage mnvAtPeer = mnv;
    // The text is built with the address the connection really has, not with the one the reply
    // claims.
    mnvAtPeer.addr = addrPeer;
    const std::string strMessage1 = mnvAtPeer.SignedTextOne(blockHash);
    const COutPoint outpointLocal = localMasternode.Outpoint();
    CMasternode* pReal = nullptr;
    std::vector<CMasternode*> vecImpostors;
    for (auto& [outpoint, mn] : mapEntries) {
        if (mn.addr != addrPeer) continue;
        std::string strError;
        // Several entries may claim one address. The signature tells them apart: an entry whose
        // key fails is put aside as an impostor, and nothing happens to it until a real one is
        // found.
        if (!CMessageSigner::VerifyMessage(mn.pubKeyMasternode, mnv.vchSigMasternode1, strMessage1, strError)) {
            vecImpostors.push_back(&mn);
            continue;
        }
        pReal = &mn;
        DecreasePoSeScore(mn);
        fulfilledRequestMan.AddFulfilledRequest(addrPeer, VERIFY_DONE);
        // Without a local masternode there is no second signature to add, so the result counts
        // only on this node and is not broadcast.
        if (outpointLocal.IsNull()) continue;
        // The reply now becomes the broadcast. The address and both inputs are filled in before
        // the second text is built, because receivers rebuild that text from the message as they
        // get it.
        mnv.addr = mn.addr;
        mnv.vinMasternode1 = mn.vin;
        mnv.vinMasternode2 = CTxIn(outpointLocal);
        const std::string strMessage2 = mnv.SignedTextTwo(blockHash);
        if (!CMessageSigner::SignMessage(strMessage2, mnv.vchSigMasternode2, localMasternode.Key())) {
            LogPrintf("MasternodeMan::ProcessVerifyReply -- SignMessage() failed\n");
            return 0;
        }
        if (!CMessageSigner::VerifyMessage(localMasternode.PubKey(), mnv.vchSigMasternode2, strMessage2, strError)) {
            LogPrintf("MasternodeMan::ProcessVerifyReply -- VerifyMessage() failed, error: %s\n", strError);
            return 0;
        }
        mVerifyRequestsOut[addrPeer] = mnv;
        // Recorded as seen, so that ProcessVerifyBroadcast ignores this node's own broadcast when
        // peers send it back.
        mapSeenVerifications.emplace(mnv.GetHash(), mnv);
        mnv.Relay(connman);
    }
    // If no key at this address fits, nothing shows which entry is the real one, so the collected
    // entries keep their scores and only the peer is faulted.
    if (!pReal) {
        LogPrintf("CMasternodeMan::ProcessVerifyReply -- ERROR: no real masternode found for addr %s\n",
                  addrPeer.ToString());
        return 20;
    }
    LogPrintf("CMasternodeMan::ProcessVerifyReply -- verified real masternode %s for addr %s\n",
              pReal->vin.prevout.ToStringShort(), addrPeer.ToString());
    // Reached only with a real masternode proven at the address, which is what shows the others'
    // claim to be false.
    for (CMasternode* pmn : vecImpostors) {
        IncreasePoSeScore(*pmn);
        LogPrint("masternode", "CMasternodeMan::ProcessVerifyReply -- increased PoSe ban score for %s addr %s, new score %d\n",
                 pmn->vin.prevout.ToStringShort(), addrPeer.ToString(), pmn->nPoSeScore);
    }
    if (!vecImpostors.empty()) {
        LogPrintf("CMasternodeMan::ProcessVerifyReply -- PoSe score increased for %d fake masternodes, addr %s\n",
                  vecImpostors.size(), addrPeer.ToString());
    }
    return 0;
}

// Checks a verification made by two other masternodes and applies it to the scores. The cheap
// tests come first and the two signature checks last; no score changes before all have passed. It
// works on mapEntries without locking, so the caller must hold cs.
int CMasternodeMan::ProcessVerifyBroadcast(CNode* pnode, const CMasternodeVerifyMessage& mnv, CConnman& connman)
{
    const uint256 hash = mnv.GetHash();
    // Remembered (and so served) only once both signatures checked; a refused copy is checked
    // again when it comes again.
    if (mapSeenVerifications.count(hash)) return 0;
    // Too old means strictly below the limit: if POSE_MAX_BLOCK_AGE were 100, a tip of 5000 would
    // still admit height 4900 but not 4899.
    if (mnv.nBlockHeight < nCachedBlockHeight - POSE_MAX_BLOCK_AGE) {
        LogPrint("masternode", "CMasternodeMan::ProcessVerifyBroadcast -- Outdated: current block %d, verification block "
                               "%d, peer=%d\n",
                 nCachedBlockHeight.load(), mnv.nBlockHeight, pnode->nId);
        return 0;
    }
    // A masternode cannot vouch for itself. The message alone proves the violation, whatever the
    // state of the local list, and this is the only case here that returns a non-zero value.
    if (mnv.vinMasternode1.prevout == mnv.vinMasternode2.prevout) {
        LogPrint("masternode", "CMasternodeMan::ProcessVerifyBroadcast -- ERROR: same vins %s, peer=%d\n",
                 mnv.vinMasternode1.prevout.ToStringShort(), pnode->nId);
        return 100;
    }
    uint256 blockHash;
    // The sender may simply be ahead of this node's chain, so an unknown height brings no penalty.
    if (!GetBlockHash(blockHash, mnv.nBlockHeight)) {
        unknownHeightLog.Log("CMasternodeMan::ProcessVerifyBroadcast -- Can't get block hash for unknown block height "
                             "%d, peer=%d\n",
                             mnv.nBlockHeight, pnode->nId);
        return 0;
    }
    int nRank = -1;
    // The rank is computed for the block named in the message, not for the present tip, so the
    // answer does not shift as new blocks arrive.
    if (!GetMasternodeRank(mnv.vinMasternode2.prevout, nRank, mnv.nBlockHeight, POSE_MIN_PROTOCOL)) {
        LogPrint("masternode", "CMasternodeMan::ProcessVerifyBroadcast -- Can't calculate rank for masternode %s\n",
                 mnv.vinMasternode2.prevout.ToStringShort());
        return 0;
    }
    // Only the top POSE_TOP_RANKS may verify, the same limit PickVerificationTargets applies
    // before sending. A node outside them cannot move scores by broadcasting.
    if (nRank > POSE_TOP_RANKS) {
        LogPrint("masternode", "CMasternodeMan::ProcessVerifyBroadcast -- Masternode %s is not in top %d, current rank "
                               "%d, peer=%d\n",
                 mnv.vinMasternode2.prevout.ToStringShort(), POSE_TOP_RANKS, nRank, pnode->nId);
        return 0;
    }
    // Not const, unlike pmn2, because the score of the verified masternode is changed below.
    CMasternode* pmn1 = FindEntry(mnv.vinMasternode1.prevout);
    if (!pmn1) {
        LogPrintf("CMasternodeMan::ProcessVerifyBroadcast -- can't find masternode1 %s\n",
                  mnv.vinMasternode1.prevout.ToStringShort());
        return 0;
    }
    const CMasternode* pmn2 = FindEntry(mnv.vinMasternode2.prevout);
    if (!pmn2) {
        LogPrintf("CMasternodeMan::ProcessVerifyBroadcast -- can't find masternode2 %s\n",
                  mnv.vinMasternode2.prevout.ToStringShort());
        return 0;
    }
    // The proof holds for one address only; if the entry has since moved to another, it says
    // nothing about the entry as it is now.
    if (pmn1->addr != mnv.addr) {
        LogPrintf("CMasternodeMan::ProcessVerifyBroadcast -- addr %s does not match %s\n", mnv.addr.ToString(),
                  pmn1->addr.ToString());
        return 0;
    }
    std::string strError;
    // The first signature shows that masternode 1 answered at mnv.addr. Both are checked with the
    // keys in the local list, not with anything the message supplies.
    if (!CMessageSigner::VerifyMessage(pmn1->pubKeyMasternode, mnv.vchSigMasternode1, mnv.SignedTextOne(blockHash),
                                       strError)) {
        LogPrintf("CMasternodeMan::ProcessVerifyBroadcast -- VerifyMessage() for masternode1 failed, error: %s\n",
                  strError);
        return 0;
    }
    // The second signature shows that masternode 2, whose rank was checked above, confirms the
    // result.
    if (!CMessageSigner::VerifyMessage(pmn2->pubKeyMasternode, mnv.vchSigMasternode2, mnv.SignedTextTwo(blockHash),
                                       strError)) {
        LogPrintf("CMasternodeMan::ProcessVerifyBroadcast -- VerifyMessage() for masternode2 failed, error: %s\n",
                  strError);
        return 0;
    }
    mapSeenVerifications.emplace(hash, mnv);
    // Lowers the score by one step, as ProcessVerifyReply does on the node that did the verifying.
    DecreasePoSeScore(*pmn1);
    mnv.Relay(connman);
    LogPrintf("CMasternodeMan::ProcessVerifyBroadcast -- verified masternode %s for addr %s\n",
              pmn1->vin.prevout.ToStringShort(), pmn1->addr.ToString());
    int nImpostors = 0;
    for (auto& [outpoint, mn] : mapEntries) {
        // Whoever else claims the proven address is counted as an impostor. The comparison by
        // outpoint leaves out the entry just verified.
        if (mn.addr != mnv.addr || outpoint == mnv.vinMasternode1.prevout) continue;
        IncreasePoSeScore(mn);
        nImpostors++;
        LogPrint("masternode", "CMasternodeMan::ProcessVerifyBroadcast -- increased PoSe ban score for %s addr %s, new "
                               "score %d\n",
                 outpoint.ToStringShort(), mn.addr.ToString(), mn.nPoSeScore);
    }
    if (nImpostors > 0) {
        LogPrintf("CMasternodeMan::ProcessVerifyBroadcast -- PoSe score increased for %d fake masternodes, addr %s\n",
                  nImpostors, mnv.addr.ToString());
    }
    return 0;
}

// Raises the scores of entries that share an address with a verified one. If nobody in a group is
// verified, the group is left alone, since nothing shows who is real.
void CMasternodeMan::CheckSameAddr()
{
    if (!IsSynced() || EntryCount() == 0) return;
    LOCK(cs);
    std::vector<CMasternode*> vecSorted;
    vecSorted.reserve(mapEntries.size());
    for (auto& [outpoint, mn] : mapEntries) vecSorted.push_back(&mn);
    // Brings equal addresses next to each other, so that one pass comparing neighbours finds each
    // group. The stable sort keeps entries of the same address in the order of mapEntries.
    std::stable_sort(vecSorted.begin(), vecSorted.end(),
                     [](const CMasternode* a, const CMasternode* b) { return a->addr < b->addr; });
    // Entries are collected first and their scores raised after the walk, so each decision rests
    // on the scores as they were at the start.
    std::vector<CMasternode*> vecBan;
    CMasternode* pPrevious = nullptr;
    CMasternode* pVerified = nullptr;
    for (CMasternode* pmn : vecSorted) {
        // Entries in other states are passed over entirely; they do not become pPrevious and so do
        // not split a group.
        if (pmn->nState != MASTERNODE_PRE_ENABLED && pmn->nState != MASTERNODE_ENABLED) continue;
        if (pPrevious && pPrevious->addr == pmn->addr) {
            // Take A, B and C at one address with only B verified. A opens the group with
            // pVerified empty, B puts A on the list and becomes pVerified, and C is then added
            // because pVerified is set. A and C each gain one point.
            if (pVerified) {
                vecBan.push_back(pmn);
            } else if (IsVerified(*pmn)) {
                vecBan.push_back(pPrevious);
                pVerified = pmn;
            }
        } else {
            // A new address starts a new group, so the verified entry of the last group must not
            // carry over.
            pVerified = IsVerified(*pmn) ? pmn : nullptr;
        }
        pPrevious = pmn;
    }
    for (CMasternode* pmn : vecBan) {
        LogPrintf("CMasternodeMan::CheckSameAddr -- increasing PoSe ban score for masternode %s\n",
                  pmn->vin.prevout.ToStringShort());
        IncreasePoSeScore(*pmn);
    }
}
