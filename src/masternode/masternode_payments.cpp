// The payment store's votes and tallies, the local masternode's vote and the payees read by the
// coinbase rules and the miner.
#include "masternode/masternode_payments.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/subsidy.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "serialize/version.h"
#include "util/format.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/saturating.h"
#include "validation/chainstate_queries.h"

#include <algorithm>
#include <iterator>
#include <utility>

CMasternodePayments masternodePayments;

// Lock order throughout the store: cs_mapMasternodeBlocks first, then
// cs_mapMasternodePaymentVotes, then cs_vecPayees where it is needed. Taking them in another order
// could deadlock against the methods below. Clearing leaves the per-voter heights of MayVoteAt and
// the missed-vote counts in place.
void CMasternodePayments::Clear()
{
    LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
    mapMasternodeBlocks.clear();
    mapMasternodePaymentVotes.clear();
}

std::string CMasternodePayments::ToString() const
{
    size_t nVotes = 0;
    size_t nBlocks = 0;
    {
        LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
        nVotes = mapMasternodePaymentVotes.size();
        nBlocks = mapMasternodeBlocks.size();
    }
    return "Votes: " + std::to_string(nVotes) + ", Blocks: " + std::to_string(nBlocks);
}

int CMasternodePayments::StorageLimitFor(size_t nEntries)
{
    // The product is cut to a whole number, and small or empty lists fall back to
    // PAYMENT_MIN_BLOCKS_TO_STORE.
    const int nLimit = static_cast<int>(static_cast<float>(static_cast<int32_t>(nEntries)) * PAYMENT_STORAGE_COEFFICIENT);
    return std::max(nLimit, PAYMENT_MIN_BLOCKS_TO_STORE);
}

int CMasternodePayments::StorageLimit() const
{
    return StorageLimitFor(masternodeRegistry.EntryCount());
}

bool CMasternodePayments::HasEnoughData() const
{
    // The registry is asked before the store's locks are taken, here and in the other methods that
    // need both, so its own locking never nests inside them.
    const int nLimit = StorageLimit();
    LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
    // Both tests are strict: with a limit L it takes at least L + 1 heights with a tally, and more
    // than L times PAYMENT_VOTE_AVERAGE votes in total.
    return static_cast<int>(mapMasternodeBlocks.size()) > nLimit &&
           static_cast<float>(mapMasternodePaymentVotes.size()) > static_cast<float>(nLimit) * PAYMENT_VOTE_AVERAGE;
}

// The caller holds cs_mapMasternodePaymentVotes. An entry without a signature counts as absent,
// which lets AddPaymentVote replace it with the signed vote.
bool CMasternodePayments::HasSignedVoteLocked(const uint256& hashIn) const
{
    const auto it = mapMasternodePaymentVotes.find(hashIn);
    return it != mapMasternodePaymentVotes.end() && it->second.IsVerified();
}

bool CMasternodePayments::HasSignedVote(const uint256& hashIn) const
{
    LOCK(cs_mapMasternodePaymentVotes);
    return HasSignedVoteLocked(hashIn);
}

// Unlike HasSignedVote, this also answers true for an entry stored without a signature, so it
// tells whether the hash is known, not whether the vote can be served.
bool CMasternodePayments::HasVerifiedOrSeenVote(const uint256& hashIn) const
{
    LOCK(cs_mapMasternodePaymentVotes);
    return mapMasternodePaymentVotes.count(hashIn) > 0;
}

bool CMasternodePayments::HasPayeesForHeight(int nBlockHeight) const
{
    LOCK(cs_mapMasternodeBlocks);
    return mapMasternodeBlocks.count(nBlockHeight) > 0;
}

// Tests and records in one step under the lock, so two threads can't both get true for the same
// voter and height. A true result uses up the vote, so call it only once the vote has passed its
// other checks. For one voter, height 1000 gives true, 1000 again gives false, and 1001 gives true
// and replaces the stored height.
bool CMasternodePayments::MayVoteAt(const COutPoint& outpoint, int nBlockHeight)
{
    LOCK(cs_mapMasternodePaymentVotes);
    const auto it = mapLastVoteHeight.find(outpoint);
    if (it != mapLastVoteHeight.end() && it->second == nBlockHeight) return false;
    mapLastVoteHeight[outpoint] = nBlockHeight;
    return true;
}

// Stores a vote and adds it to its height's tally. Signature, rank and the one-vote rule are not
// tested here: the caller must have done that. False means the ranking block is unknown or the
// signed vote is already held.
bool CMasternodePayments::AddPaymentVote(const CMasternodePaymentVote& vote)
{
    uint256 blockHash;
    const int nRankHeight = vote.nBlockHeight - PAYMENT_RANK_DEPTH;
    // Only the block's existence matters, the hash itself isn't used: a vote for height 150 needs
    // block 49. The lookup comes before the store's locks so that they aren't held during a chain
    // query.
    if (nRankHeight < 0 || !GetBlockHash(blockHash, nRankHeight)) return false;

    LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
    const uint256 hash = vote.GetHash();
    // Without this test a repeated vote would reach AddVote again and could be counted twice.
    if (HasSignedVoteLocked(hash)) return false;
    mapMasternodePaymentVotes[hash] = vote;
    auto it = mapMasternodeBlocks.find(vote.nBlockHeight);
    if (it == mapMasternodeBlocks.end()) {
        // A tally is created with the first vote for its height, so heights nobody voted for have
        // no entry; IsCoinbaseValid and FillBlockPayee treat that case separately.
        it = mapMasternodeBlocks.emplace(vote.nBlockHeight, CMasternodeBlockPayees(vote.nBlockHeight)).first;
    }
    it->second.AddVote(vote);
    return true;
}

// Tells whether the masternode's payee currently leads the vote at a height from the cached tip to
// PAYMENT_SCHEDULE_WINDOW above it, both ends included. A payee with votes but not the best one
// doesn't count. Before the list is synced the answer is always false.
bool CMasternodePayments::IsPayeeScheduled(const CMasternodeInfo& mnInfo, int nNotBlockHeight) const
{
    if (!IsMasternodeListSynced()) return false;
    const CScript mnpayee = PayeeScriptOf(mnInfo.pubKeyCollateralAddress);
    const int nHeight = nCachedBlockHeight.load();
    LOCK(cs_mapMasternodeBlocks);
    for (int h = nHeight; h <= nHeight + PAYMENT_SCHEDULE_WINDOW; h++) {
        // The caller can leave out one height, such as the one it is choosing a payee for, so that
        // votes already cast there don't rule the masternode out.
        if (h == nNotBlockHeight) continue;
        const auto it = mapMasternodeBlocks.find(h);
        CScript payee;
        if (it != mapMasternodeBlocks.end() && it->second.GetBestPayee(payee) && payee == mnpayee) return true;
    }
    return false;
}

namespace {

// Whether a received vote's height lies in the window kept around the tip height.
bool InVoteWindow(int nBlockHeight, int nTipHeight, int nStorageLimit)
{
    // Both ends are included: at tip 5000 with a limit of 4000, height 1000 is the oldest accepted
    // and 5000 + PAYMENT_VOTE_FUTURE the newest. The upper bound keeps votes for distant heights
    // from filling the maps.
    return nBlockHeight >= nTipHeight - nStorageLimit && nBlockHeight <= nTipHeight + PAYMENT_VOTE_FUTURE;
}

} // namespace

bool CMasternodePayments::IsVoteInRange(int nBlockHeight) const
{
    const int nHeight = nCachedBlockHeight.load();
    const int nLimit = StorageLimit();
    if (InVoteWindow(nBlockHeight, nHeight, nLimit)) return true;
    const int nFirstBlock = nHeight - nLimit;
    LogPrint("mnpayments", "MASTERNODEPAYMENTVOTE -- vote out of range: nFirstBlock=%d, nBlockHeight=%d, nHeight=%d\n",
             nFirstBlock, nBlockHeight, nHeight);
    return false;
}

// Prunes by age only; votes for future heights stay. At tip 5000 with a limit of 4000, a vote for
// 1000 is exactly 4000 old and stays, one for 999 goes. This matches the lower edge of
// InVoteWindow, so a vote that intake accepts isn't pruned at the same tip and limit.
void CMasternodePayments::CheckAndRemove()
{
    if (!IsBlockchainSynced()) return;
    const int nLimit = StorageLimit();
    const int nHeight = nCachedBlockHeight.load();
    LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
    for (auto it = mapMasternodePaymentVotes.begin(); it != mapMasternodePaymentVotes.end();) {
        const int nVoteHeight = it->second.nBlockHeight;
        // In 64 bits: a loaded height may be anywhere in the int range.
        if (SaturatingSub(nHeight, nVoteHeight) > nLimit) {
            LogPrint("mnpayments", "CMasternodePayments::CheckAndRemove -- Removing old Masternode payment: "
                                   "nBlockHeight=%d\n",
                     nVoteHeight);
            // The first old vote of a height removes the whole tally; for the remaining votes of
            // that height this erase finds nothing and does nothing.
            mapMasternodeBlocks.erase(nVoteHeight);
            it = mapMasternodePaymentVotes.erase(it);
        } else {
            ++it;
        }
    }
    // ToString takes the same two locks while they are still held here, so this relies on them
    // being recursive.
    LogPrintf("CMasternodePayments::CheckAndRemove -- %s\n", ToString());
}

void CMasternodePayments::DropLoadedVotesIntakeRefuses()
{
    int nTipHeight = -1;
    {
        LOCK(cs_main);
        // The tip is read from the chain itself, so the result doesn't depend on UpdatedBlockTip
        // having already filled nCachedBlockHeight. cs_main is released again before the store's
        // locks are taken.
        nTipHeight = chainActive.Height();
    }
    const int nLimit = StorageLimit();
    // A height intake takes: inside the window around the tip, and with a block to rank its voters at.
    const auto fTaken = [&](int nBlockHeight) {
        // The first test matches the rank rule of AddPaymentVote: height 101 ranks at block 0,
        // height 100 has no ranking block.
        return nBlockHeight >= PAYMENT_RANK_DEPTH && InVoteWindow(nBlockHeight, nTipHeight, nLimit);
    };
    LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
    for (auto it = mapMasternodePaymentVotes.begin(); it != mapMasternodePaymentVotes.end();) {
        it = fTaken(it->second.nBlockHeight) ? std::next(it) : mapMasternodePaymentVotes.erase(it);
    }
    // Tallies get the same test as votes, because a loaded tally may exist at a height for which
    // no vote was loaded.
    for (auto it = mapMasternodeBlocks.begin(); it != mapMasternodeBlocks.end();) {
        it = fTaken(it->first) ? std::next(it) : mapMasternodeBlocks.erase(it);
    }
}

void CMasternodePayments::UpdatedBlockTip(const CBlockIndex* pindexNew, CConnman* connman)
{
    if (pindexNew == nullptr) return;
    // Set before the calls below, since choosing a payee can come back to IsPayeeScheduled, which
    // reads the cached height.
    nCachedBlockHeight = pindexNew->nHeight;
    LogPrint("mnpayments", "CMasternodePayments::UpdatedBlockTip -- nCachedBlockHeight=%d\n", pindexNew->nHeight);
    // This is the height ProcessBlock voted for at the preceding tip, so its votes have had about
    // one block's time to arrive. The next line then votes one height further.
    CheckPreviousBlockVotes(pindexNew->nHeight + PAYMENT_VOTE_LEAD - 1);
    ProcessBlock(pindexNew->nHeight + PAYMENT_VOTE_LEAD, connman);
}

// Casts the local masternode's vote for a height: it ranks itself, picks the next payee in the
// queue, then signs, stores and announces. Each failed step ends the attempt with false, and
// nothing is relayed unless the vote was stored. A null connman only skips the relay.
bool CMasternodePayments::ProcessBlock(int nBlockHeight, CConnman* connman)
{
    if (fLiteMode || !fMasternodeMode || !IsMasternodeListSynced()) return false;

    const COutPoint outpointLocal = localMasternode.Outpoint();
    int nRank = -1;
    const int nRankHeight = nBlockHeight - PAYMENT_RANK_DEPTH;
    // A local outpoint that the registry can't rank, for example because it isn't listed, ends
    // here: peers would refuse its vote in IsValid.
    if (nRankHeight < 0 ||
        !masternodeRegistry.GetMasternodeRank(outpointLocal, nRank, nRankHeight, MinPaymentProtocol())) {
        LogPrint("mnpayments", "CMasternodePayments::ProcessBlock -- Unknown Masternode\n");
        return false;
    }
    if (nRank > PAYMENT_VOTE_RANKS) {
        LogPrint("mnpayments", "CMasternodePayments::ProcessBlock -- Masternode not in the top %d (%d)\n",
                 PAYMENT_VOTE_RANKS, nRank);
        return false;
    }
    LogPrintf("CMasternodePayments::ProcessBlock -- Start: nBlockHeight=%d, masternode=%s\n", nBlockHeight,
              outpointLocal.ToStringShort());

    int nCount = 0;
    CMasternodeInfo mnInfo;
    if (!masternodeRegistry.GetNextMasternodeInQueueForPayment(nBlockHeight, true, nCount, mnInfo)) {
        LogPrintf("CMasternodePayments::ProcessBlock -- ERROR: Failed to find masternode to pay\n");
        return false;
    }
    LogPrintf("CMasternodePayments::ProcessBlock -- Masternode found by GetNextMasternodeInQueueForPayment(): %s\n",
              mnInfo.vin.prevout.ToStringShort());

    CMasternodePaymentVote voteNew(outpointLocal, nBlockHeight, PayeeScriptOf(mnInfo.pubKeyCollateralAddress));
    LogPrintf("CMasternodePayments::ProcessBlock -- vote: payee=%s, nBlockHeight=%d\n",
              PayeeAddressText(voteNew.payee), nBlockHeight);
    LogPrintf("CMasternodePayments::ProcessBlock -- Signing vote\n");
    if (!voteNew.Sign()) return false;
    LogPrintf("CMasternodePayments::ProcessBlock -- AddPaymentVote()\n");
    // If the tip returns to the same height and the same payee is chosen, the vote has the same
    // hash, is already held and isn't announced a second time.
    if (!AddPaymentVote(voteNew)) return false;
    if (connman != nullptr) voteNew.Relay(*connman);
    return true;
}

// Compares the masternodes expected to vote for a height with the votes held and logs the result.
// Its one lasting effect is mapMissedVotes, which is raised on each call, so calling it twice for
// a height counts a miss twice.
void CMasternodePayments::CheckPreviousBlockVotes(int nPrevBlockHeight)
{
    if (!IsWinnersListSynced()) return;
    std::string strDebug = FormatToString("CMasternodePayments::CheckPreviousBlockVotes -- nPrevBlockHeight=%d, "
                                          "expected voting MNs:\n",
                                          nPrevBlockHeight);
    std::vector<std::pair<int, CMasternode>> vecRanks;
    const int nRankHeight = nPrevBlockHeight - PAYMENT_RANK_DEPTH;
    if (nRankHeight < 0 || !masternodeRegistry.GetMasternodeRanks(vecRanks, nRankHeight, MinPaymentProtocol())) {
        strDebug += "CMasternodePayments::CheckPreviousBlockVotes -- GetMasternodeRanks failed\n";
        LogPrint("mnpayments", "%s", strDebug);
        return;
    }

    LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
    const auto itBlock = mapMasternodeBlocks.find(nPrevBlockHeight);
    // With only 4 ranked masternodes 4 are checked, otherwise the first 10.
    const size_t nExpected = std::min(vecRanks.size(), static_cast<size_t>(PAYMENT_VOTE_RANKS));
    for (size_t i = 0; i < nExpected; i++) {
        const COutPoint& outpoint = vecRanks[i].second.vin.prevout;
        bool fFound = false;
        CScript payeeVoted;
        if (itBlock != mapMasternodeBlocks.end()) {
            LOCK(cs_vecPayees);
            for (const CMasternodeBlockPayee& payee : itBlock->second.vecPayees) {
                for (const uint256& hashVote : payee.vecVoteIds) {
                    const auto itVote = mapMasternodePaymentVotes.find(hashVote);
                    // A tally can name a vote the vote map doesn't hold; it is logged and can't
                    // serve as proof that the masternode voted.
                    if (itVote == mapMasternodePaymentVotes.end()) {
                        strDebug += FormatToString("CMasternodePayments::CheckPreviousBlockVotes --   could not find "
                                                   "vote %s\n",
                                                   hashVote.ToString());
                        continue;
                    }
                    if (itVote->second.vinVoter.prevout == outpoint) {
                        payeeVoted = itVote->second.payee;
                        fFound = true;
                        // Leaves only the loop over this payee's votes. The other payees are still
                        // scanned, so a voter found under two of them is reported with the later
                        // one.
                        break;
                    }
                }
            }
        }
        if (!fFound) {
            strDebug += FormatToString("CMasternodePayments::CheckPreviousBlockVotes --   %s - no vote received\n",
                                       outpoint.ToStringShort());
            // The first miss creates the entry at zero and raises it to 1.
            mapMissedVotes[outpoint]++;
        } else {
            strDebug += FormatToString("CMasternodePayments::CheckPreviousBlockVotes --   %s - voted for %s\n",
                                       outpoint.ToStringShort(), PayeeAddressText(payeeVoted));
        }
    }
    strDebug += "CMasternodePayments::CheckPreviousBlockVotes -- Masternodes which missed a vote in the past:\n";
    for (const auto& [outpoint, nMissed] : mapMissedVotes) {
        strDebug += FormatToString("CMasternodePayments::CheckPreviousBlockVotes --   %s: %d\n",
                                   outpoint.ToStringShort(), nMissed);
    }
    LogPrint("mnpayments", "%s", strDebug);
}

bool CMasternodePayments::GetBlockPayeeScript(int nBlockHeight, CScript& payeeRet) const
{
    LOCK(cs_mapMasternodeBlocks);
    const auto it = mapMasternodeBlocks.find(nBlockHeight);
    // False covers both a height without a tally and a tally without a best payee; FillBlockPayee
    // then turns to the queue.
    return it != mapMasternodeBlocks.end() && it->second.GetBestPayee(payeeRet);
}

bool CMasternodePayments::IsCoinbaseValid(const CTransaction& txNew, int nBlockHeight) const
{
    LOCK(cs_mapMasternodeBlocks);
    const auto it = mapMasternodeBlocks.find(nBlockHeight);
    // Without a tally there is nothing to hold the coinbase against, so it passes. Refusing it
    // would make a node that merely lacks the votes reject blocks others accept.
    return it == mapMasternodeBlocks.end() || it->second.IsTransactionValid(txNew);
}

std::string CMasternodePayments::DescribeRequiredPayments(int nBlockHeight) const
{
    LOCK(cs_mapMasternodeBlocks);
    const auto it = mapMasternodeBlocks.find(nBlockHeight);
    return it == mapMasternodeBlocks.end() ? "Unknown" : it->second.DescribeRequiredPayees();
}

// Splits the masternode's share off the miner's output. txNew must already have vout[0] holding
// the reward. The voted payee comes first, the next in the queue is the fallback. If neither is
// found, txNew is unchanged, the miner's output keeps the full amount and txoutMasternodeRet stays
// a default output.
void CMasternodePayments::FillBlockPayee(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward,
                                         CTxOut& txoutMasternodeRet) const
{
    txoutMasternodeRet = CTxOut();
    CScript payee;
    if (!GetBlockPayeeScript(nBlockHeight, payee)) {
        int nCount = 0;
        CMasternodeInfo mnInfo;
        if (!masternodeRegistry.GetNextMasternodeInQueueForPayment(nBlockHeight, true, nCount, mnInfo)) {
            LogPrintf("CMasternodePayments::FillBlockPayee -- Failed to detect masternode to pay\n");
            return;
        }
        payee = PayeeScriptOf(mnInfo.pubKeyCollateralAddress);
    }
    const CAmount nMasternodePayment = GetMasternodePayment(nBlockHeight, blockReward);
    // The total is unchanged: with 100 in vout[0] and a payment of 40, the miner keeps 60 and the
    // added output carries 40.
    txNew.vout[0].nValue -= nMasternodePayment;
    txoutMasternodeRet = CTxOut(nMasternodePayment, payee);
    txNew.vout.push_back(txoutMasternodeRet);
    LogPrintf("CMasternodePayments::FillBlockPayee -- Masternode payment %lld to %s\n", nMasternodePayment,
              PayeeAddressText(payee));
}

bool CMasternodePayments::CopySignedVote(const uint256& hashIn, CDataStream& payload) const
{
    LOCK(cs_mapMasternodePaymentVotes);
    const auto it = mapMasternodePaymentVotes.find(hashIn);
    // An unsigned entry is reported as not found and payload is left untouched, since a peer
    // couldn't verify such a vote.
    if (it == mapMasternodePaymentVotes.end() || !it->second.IsVerified()) return false;
    payload << it->second;
    return true;
}

// Appends to votes without clearing it. False means the height has no tally; true can still come
// with nothing appended, when none of the tallied votes is held with a signature.
bool CMasternodePayments::CopyBlockVotes(int nBlockHeight, std::vector<CDataStream>& votes) const
{
    LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
    const auto it = mapMasternodeBlocks.find(nBlockHeight);
    if (it == mapMasternodeBlocks.end()) return false;
    LOCK(cs_vecPayees);
    for (const CMasternodeBlockPayee& payee : it->second.vecPayees) {
        for (const uint256& hashVote : payee.vecVoteIds) {
            const auto itVote = mapMasternodePaymentVotes.find(hashVote);
            if (itVote == mapMasternodePaymentVotes.end() || !itVote->second.IsVerified()) continue;
            // Each vote gets its own stream, so the caller can send them as separate messages
            // after the locks are released.
            CDataStream stream(SER_NETWORK, PROTOCOL_VERSION);
            stream << itVote->second;
            votes.push_back(std::move(stream));
        }
    }
    return true;
}
