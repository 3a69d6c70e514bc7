/*
 * Links known blocks into a tree and keeps one branch of it as the active chain. An entry points
 * to its parent and, through BuildSkip, to one earlier ancestor; GetAncestor mixes both links to
 * move down quickly. CChain holds the chosen branch by height, so lookups on it need no walking,
 * while the locator and the fork search can fall back on GetAncestor for entries off it.
 */
#include "chain/chain.h"

#include "util/format.h"

#include <algorithm>
#include <cassert>

namespace {
// n with its lowest set bit cleared.
int InvertLowestOne(int n) { return n & (n - 1); }

constexpr int MEDIAN_TIME_SPAN = 11;
}  // namespace

// Clearing bits makes 12 (binary 1100) give 8, while 13 goes from 12 through 8 to 0 and gives 1.
int GetSkipHeight(int height)
{
    if (height < 2) return 0;
    // Odd heights point further back than even ones, so that walks mixing both stay short.
    return (height & 1) ? InvertLowestOne(InvertLowestOne(height - 1)) + 1 : InvertLowestOne(height);
}

CBlockIndex::CBlockIndex(const CBaseBlockHeader& header)
    : nVersion(header.nVersion),
      hashMerkleRoot(header.hashMerkleRoot),
      nTime(header.nTime),
      nBits(header.nBits),
      nNonce(header.nNonce)
{
}

CDiskBlockPos CBlockIndex::GetBlockPos() const
{
    if (!(nStatus & BLOCK_HAVE_DATA)) return CDiskBlockPos();
    return CDiskBlockPos(nFile, nDataPos);
}

CDiskBlockPos CBlockIndex::GetUndoPos() const
{
    if (!(nStatus & BLOCK_HAVE_UNDO)) return CDiskBlockPos();
    return CDiskBlockPos(nFile, nUndoPos);
}

int64_t CBlockIndex::GetMedianTimePast() const
{
    int64_t times[MEDIAN_TIME_SPAN];
    int count = 0;
    for (const CBlockIndex* pindex = this; pindex != nullptr && count < MEDIAN_TIME_SPAN; pindex = pindex->pprev) {
        times[count++] = pindex->GetBlockTime();
    }
    std::sort(times, times + count);
    // With all 11 entries this is index 5, the exact middle. Near genesis an even count takes the
    // upper of the two middle values: 4 times give index 2.
    return times[count / 2];
}

bool CBlockIndex::IsValid(BlockStatus nUpTo) const
{
    if (nStatus & BLOCK_FAILED_MASK) return false;
    // The level is a number, so the other bits must be masked off first: status 10 (data stored,
    // level 2) would otherwise pass for level 5.
    return (nStatus & BLOCK_VALID_MASK) >= static_cast<uint32_t>(nUpTo);
}

bool CBlockIndex::RaiseValidity(BlockStatus nUpTo)
{
    if (nStatus & BLOCK_FAILED_MASK) return false;
    if ((nStatus & BLOCK_VALID_MASK) < static_cast<uint32_t>(nUpTo)) {
        // The old level is cleared first because levels are not flags: adding 5 onto 2 with an or
        // would give 7.
        nStatus = (nStatus & ~static_cast<uint32_t>(BLOCK_VALID_MASK)) | nUpTo;
        return true;
    }
    return false;
}

void CBlockIndex::BuildSkip()
{
    if (pprev) pskip = pprev->GetAncestor(GetSkipHeight(nHeight));
}

const CBlockIndex* CBlockIndex::GetAncestor(int height) const
{
    if (height > nHeight || height < 0) return nullptr;

    const CBlockIndex* pindexWalk = this;
    int heightWalk = nHeight;
    // From 14 to 1, the skip of 14 reaches only 12 but that of 13 reaches 1, so the walk steps to
    // 13 and then skips.
    while (heightWalk > height) {
        const int heightSkip = GetSkipHeight(heightWalk);
        const int heightSkipPrev = GetSkipHeight(heightWalk - 1);
        // Take the skip unless stepping back once and skipping from there lands closer.
        if (pindexWalk->pskip != nullptr &&
            (heightSkip == height ||
             (heightSkip > height && !(heightSkipPrev < heightSkip - 2 && heightSkipPrev >= height)))) {
            pindexWalk = pindexWalk->pskip;
            heightWalk = heightSkip;
        } else {
            assert(pindexWalk->pprev);
            pindexWalk = pindexWalk->pprev;
            heightWalk--;
        }
    }
    return pindexWalk;
}

CBlockIndex* CBlockIndex::GetAncestor(int height)
{
    return const_cast<CBlockIndex*>(static_cast<const CBlockIndex*>(this)->GetAncestor(height));
}

std::string CBlockIndex::ToString() const
{
    return FormatToString("CBlockIndex(pprev=%p, nHeight=%d, merkle=%s, hashBlock=%s)",
                          static_cast<const void*>(pprev), nHeight, hashMerkleRoot.ToString(),
                          GetBlockHash().ToString());
}

bool CBlockIndexWorkComparator::operator()(const CBlockIndex* pa, const CBlockIndex* pb) const
{
    if (pa->nChainWork > pb->nChainWork) return false;
    if (pa->nChainWork < pb->nChainWork) return true;

    // Equal work: the earlier arrival is the better candidate and sorts last.
    if (pa->nSequenceId < pb->nSequenceId) return false;
    if (pa->nSequenceId > pb->nSequenceId) return true;

    // Only the same entry compares equal.
    if (pa < pb) return false;
    if (pa > pb) return true;
    return false;
}

void CChain::SetTip(CBlockIndex* pindex)
{
    // Filled before the loop below, which moves pindex away from the new tip.
    TipSnapshot tip;
    // An entry without its hash (made up in place, not from the index) publishes a zero hash.
    if (pindex != nullptr) tip = {pindex->nHeight, pindex->phashBlock ? *pindex->phashBlock : uint256()};
    if (pindex == nullptr) {
        vChain.clear();
    } else {
        // Cuts off heights above the new tip or adds null slots up to it. The walk down can stop
        // at the first entry already in place, because the same entry has the same ancestors below
        // it.
        vChain.resize(pindex->nHeight + 1);
        while (pindex != nullptr && vChain[pindex->nHeight] != pindex) {
            vChain[pindex->nHeight] = pindex;
            pindex = pindex->pprev;
        }
    }
    std::lock_guard<std::mutex> lock(csPublishedTip);
    publishedTip = tip;
}

CChain::TipSnapshot CChain::PublishedTip() const
{
    std::lock_guard<std::mutex> lock(csPublishedTip);
    return publishedTip;
}

CBlockLocator CChain::GetLocator(const CBlockIndex* pindex) const
{
    int nStep = 1;
    std::vector<uint256> vHave;
    vHave.reserve(32);

    if (pindex == nullptr) pindex = Tip();
    while (pindex != nullptr) {
        vHave.push_back(pindex->GetBlockHash());
        if (pindex->nHeight == 0) break;
        const int nHeight = std::max(pindex->nHeight - nStep, 0);
        // On this chain the height lookup is O(1); elsewhere the skip list does it.
        pindex = Contains(pindex) ? (*this)[nHeight] : pindex->GetAncestor(nHeight);
        // From height 100 the hashes are those of 100 down to 89, then 87, 83, 75, 59, 27 and 0.
        if (vHave.size() > 10) nStep *= 2;
    }
    return CBlockLocator(std::move(vHave));
}

const CBlockIndex* CChain::FindFork(const CBlockIndex* pindex) const
{
    if (pindex == nullptr) return nullptr;
    // An empty chain has height -1, for which GetAncestor gives null, so the search ends without a
    // fork.
    if (pindex->nHeight > Height()) pindex = pindex->GetAncestor(Height());
    while (pindex != nullptr && !Contains(pindex)) pindex = pindex->pprev;
    return pindex;
}
