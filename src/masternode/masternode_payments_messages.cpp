// The payment store's peer messages: the vote request "mnget" with its answer, the votes "mnw",
// and the requests this node sends for heights short of votes.
#include "masternode/masternode_payments.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/netfulfilledman.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/process_settings.h"

namespace {

void Punish(CNode* pfrom, int nDos)
{
    if (nDos <= 0) return;
    LOCK(cs_main);
    Misbehaving(pfrom->nId, nDos);
}

// Sends the collected items in one "getdata" and starts the list afresh.
void SendInventoryRequest(CNode* pnode, std::vector<CInv>& vToFetch, CConnman& connman)
{
    LogPrintf("CMasternodePayments::SyncLowDataPaymentBlocks -- asking peer %d for %d payment blocks\n", pnode->nId,
              vToFetch.size());
    connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::GETDATA, vToFetch);
    vToFetch.clear();
}

} // namespace

void CMasternodePayments::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv,
                                         CConnman& connman)
{
    if (fLiteMode) return;
    if (strCommand == NetCommand::MNGET) {
        ProcessSyncRequest(pfrom, vRecv, connman);
    } else if (strCommand == NetCommand::MNW) {
        ProcessVote(pfrom, vRecv, connman);
    }
}

void CMasternodePayments::ProcessSyncRequest(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (!IsSynced()) return;
    int32_t nCountNeeded = 0;
    vRecv >> nCountNeeded;
    if (fulfilledRequestMan.HasFulfilledRequest(pfrom->peerAddr, PAYMENT_SYNC_REQUEST)) {
        LogPrintf("MASTERNODEPAYMENTSYNC -- peer already asked me for the list, peer=%d\n", pfrom->nId);
        Punish(pfrom, PAYMENT_SYNC_REPEAT_SCORE);
        return;
    }
    fulfilledRequestMan.AddFulfilledRequest(pfrom->peerAddr, PAYMENT_SYNC_REQUEST);
    Sync(pfrom, connman);
    LogPrintf("MASTERNODEPAYMENTSYNC -- Sent Masternode payment votes to peer %d\n", pfrom->nId);
}

void CMasternodePayments::ProcessVote(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CMasternodePaymentVote vote;
    vRecv >> vote;
    if (pfrom->nPeerVersion < MinPaymentProtocol()) return;
    const uint256 hash = vote.GetHash();
    {
        LOCK(pfrom->cs_inventory);
        pfrom->setAskFor.erase(hash);
    }
    if (!IsMasternodeListSynced()) return;
    const int nHeight = nCachedBlockHeight.load();

    // A vote out of the window is not stored: a store entry would never age out for a height far
    // ahead, so any peer could grow the store without end.
    if (!IsVoteInRange(vote.nBlockHeight)) return;
    // Only a counted vote is known as seen. The hash leaves the signature out, so a copy kept before
    // its checks would stand for any later copy, the genuine one too: until counted, every copy is
    // checked in full and nothing of it is kept.
    if (HasSignedVote(hash)) {
        LogPrint("mnpayments", "MASTERNODEPAYMENTVOTE -- hash=%s, nHeight=%d seen\n", hash.ToString(), nHeight);
        return;
    }

    std::string strError;
    if (!vote.IsValid(pfrom, nHeight, strError, connman)) {
        LogPrint("mnpayments", "MASTERNODEPAYMENTVOTE -- invalid message, error: %s\n", strError);
        return;
    }
    CMasternodeInfo mnInfo;
    if (!masternodeRegistry.FindInfo(vote.vinVoter.prevout, mnInfo)) {
        LogPrintf("MASTERNODEPAYMENTVOTE -- masternode is missing %s\n", vote.vinVoter.prevout.ToStringShort());
        masternodeRegistry.AskForMN(pfrom, vote.vinVoter.prevout, connman);
        return;
    }
    int nDos = 0;
    if (!vote.CheckSignature(mnInfo.pubKeyMasternode, nHeight, nDos)) {
        if (nDos > 0) {
            LogPrintf("MASTERNODEPAYMENTVOTE -- ERROR: invalid signature\n");
            Punish(pfrom, nDos);
        } else {
            LogPrint("mnpayments", "MASTERNODEPAYMENTVOTE -- WARNING: invalid signature\n");
        }
        masternodeRegistry.AskForMN(pfrom, vote.vinVoter.prevout, connman);
        return;
    }
    // Recorded only for a vote its voter signed: an unsigned claim must not use up the voter's
    // one vote for the height.
    if (!MayVoteAt(vote.vinVoter.prevout, vote.nBlockHeight)) {
        LogPrintf("MASTERNODEPAYMENTVOTE -- masternode already voted, masternode=%s\n",
                  vote.vinVoter.prevout.ToStringShort());
        return;
    }
    LogPrint("mnpayments", "MASTERNODEPAYMENTVOTE -- vote: address=%s, nBlockHeight=%d, nHeight=%d, prevout=%s, "
                           "hash=%s new\n",
             PayeeAddressText(vote.payee), vote.nBlockHeight, nHeight, vote.vinVoter.prevout.ToStringShort(),
             hash.ToString());
    if (AddPaymentVote(vote)) {
        vote.Relay(connman);
        BumpAssetLastTime("MASTERNODEPAYMENTVOTE");
    }
}

void CMasternodePayments::Sync(CNode* pnode, CConnman& connman) const
{
    if (!IsWinnersListSynced()) return;
    int nInvCount = 0;
    {
        LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
        const int nHeight = nCachedBlockHeight.load();
        LOCK(cs_vecPayees);
        for (int h = nHeight; h < nHeight + PAYMENT_VOTE_FUTURE; h++) {
            const auto it = mapMasternodeBlocks.find(h);
            if (it == mapMasternodeBlocks.end()) continue;
            for (const CMasternodeBlockPayee& payee : it->second.vecPayees) {
                for (const uint256& hash : payee.vecVoteIds) {
                    if (!HasSignedVoteLocked(hash)) continue;
                    pnode->PushInventory(CInv(MSG_MASTERNODE_PAYMENT_VOTE, hash));
                    nInvCount++;
                }
            }
        }
    }
    LogPrintf("CMasternodePayments::Sync -- Sent %d votes to peer %d\n", nInvCount, pnode->nId);
    connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::SSC, static_cast<int32_t>(MASTERNODE_SYNC_MNW),
                    static_cast<int32_t>(nInvCount));
}

void CMasternodePayments::SyncLowDataPaymentBlocks(CNode* pnode, CConnman& connman) const
{
    if (!IsMasternodeListSynced()) return;
    LOCK2(cs_main, cs_mapMasternodeBlocks);
    const int nLimit = StorageLimit();
    const int nHeight = nCachedBlockHeight.load();
    std::vector<CInv> vToFetch;

    for (const CBlockIndex* pindex = chainActive.Tip(); pindex != nullptr && nHeight - pindex->nHeight < nLimit;
         pindex = pindex->pprev) {
        if (mapMasternodeBlocks.count(pindex->nHeight)) continue;
        vToFetch.emplace_back(MSG_MASTERNODE_PAYMENT_BLOCK, pindex->GetBlockHash());
        if (vToFetch.size() == PAYMENT_GETDATA_MAX_ITEMS) {
            LogPrintf("CMasternodePayments::SyncLowDataPaymentBlocks -- asking peer %d for %d blocks\n", pnode->nId,
                      PAYMENT_GETDATA_MAX_ITEMS);
            connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::GETDATA, vToFetch);
            vToFetch.clear();
        }
    }

    for (const auto& [nBlockHeight, payees] : mapMasternodeBlocks) {
        if (!payees.HasTooFewVotes()) continue;
        const CBlockIndex* pindex = chainActive[nBlockHeight];
        if (pindex == nullptr) continue;
        vToFetch.emplace_back(MSG_MASTERNODE_PAYMENT_BLOCK, pindex->GetBlockHash());
        if (vToFetch.size() == PAYMENT_GETDATA_MAX_ITEMS) SendInventoryRequest(pnode, vToFetch, connman);
    }
    if (!vToFetch.empty()) SendInventoryRequest(pnode, vToFetch, connman);
}
