#include "chain/check_block_index.h"

#include "chain/chain_settings.h"
#include "chain/chainguard.h"
#include "chain/chainstate_globals.h"
#include "chain/lock_refused_blocks.h"
#include "chainparams/consensus_params.h"

#include <cassert>
#include <map>

namespace {

// The first entry on the path from genesis to the current one with each property; null when
// none on the path has it. The genesis entry counts only for the first three.
struct PathMarks {
    const CBlockIndex* pindexFirstInvalid = nullptr;
    const CBlockIndex* pindexFirstMissing = nullptr;
    const CBlockIndex* pindexFirstNeverProcessed = nullptr;
    const CBlockIndex* pindexFirstNotTreeValid = nullptr;
    const CBlockIndex* pindexFirstNotTransactionsValid = nullptr;
    const CBlockIndex* pindexFirstNotChainValid = nullptr;
    const CBlockIndex* pindexFirstNotScriptsValid = nullptr;

    void Enter(const CBlockIndex* pindex)
    {
        const uint32_t nValidity = pindex->nStatus & BLOCK_VALID_MASK;
        if (!pindexFirstInvalid && (pindex->nStatus & BLOCK_FAILED_MASK)) pindexFirstInvalid = pindex;
        if (!pindexFirstMissing && !(pindex->nStatus & BLOCK_HAVE_DATA)) pindexFirstMissing = pindex;
        if (!pindexFirstNeverProcessed && pindex->nTx == 0) pindexFirstNeverProcessed = pindex;
        // The genesis block is never connected through the checks that raise its validity.
        if (pindex->pprev == nullptr) return;
        if (!pindexFirstNotTreeValid && nValidity < BLOCK_VALID_TREE) pindexFirstNotTreeValid = pindex;
        if (!pindexFirstNotTransactionsValid && nValidity < BLOCK_VALID_TRANSACTIONS) {
            pindexFirstNotTransactionsValid = pindex;
        }
        if (!pindexFirstNotChainValid && nValidity < BLOCK_VALID_CHAIN) pindexFirstNotChainValid = pindex;
        if (!pindexFirstNotScriptsValid && nValidity < BLOCK_VALID_SCRIPTS) pindexFirstNotScriptsValid = pindex;
    }

    void Leave(const CBlockIndex* pindex)
    {
        for (const CBlockIndex** mark :
             {&pindexFirstInvalid, &pindexFirstMissing, &pindexFirstNeverProcessed, &pindexFirstNotTreeValid,
              &pindexFirstNotTransactionsValid, &pindexFirstNotChainValid, &pindexFirstNotScriptsValid}) {
            if (*mark == pindex) *mark = nullptr;
        }
    }
};

// The assertions spell out the invariants in the words the check reports them by.
void CheckEntry(CBlockIndex* pindex, int nHeight, const PathMarks& marks, const Consensus::Params& consensusParams)
{
    const CBlockIndex* const pindexFirstInvalid = marks.pindexFirstInvalid;
    const CBlockIndex* const pindexFirstMissing = marks.pindexFirstMissing;
    const CBlockIndex* const pindexFirstNeverProcessed = marks.pindexFirstNeverProcessed;
    const CBlockIndex* const pindexFirstNotTreeValid = marks.pindexFirstNotTreeValid;
    const CBlockIndex* const pindexFirstNotTransactionsValid = marks.pindexFirstNotTransactionsValid;
    const CBlockIndex* const pindexFirstNotChainValid = marks.pindexFirstNotChainValid;
    const CBlockIndex* const pindexFirstNotScriptsValid = marks.pindexFirstNotScriptsValid;
    const CBlockIndex* pindexTip = chainActive.Tip();

    if (pindex->pprev == nullptr) {
        assert(pindex->GetBlockHash() == consensusParams.hashGenesisBlock);
        assert(pindex == chainActive.Genesis());
    }
    if (pindex->nChainTx == 0) assert(pindex->nSequenceId == 0);
    if (!fHavePruned) {
        assert(!(pindex->nStatus & BLOCK_HAVE_DATA) == (pindex->nTx == 0));
        assert(pindexFirstMissing == pindexFirstNeverProcessed);
    } else if (pindex->nStatus & BLOCK_HAVE_DATA) {
        assert(pindex->nTx > 0);
    }
    if (pindex->nStatus & BLOCK_HAVE_UNDO) assert(pindex->nStatus & BLOCK_HAVE_DATA);
    assert(((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_TRANSACTIONS) == (pindex->nTx > 0));
    assert((pindexFirstNeverProcessed != NULL) == (pindex->nChainTx == 0));
    assert((pindexFirstNotTransactionsValid != NULL) == (pindex->nChainTx == 0));
    assert(pindex->nHeight == nHeight);
    assert(pindex->pprev == NULL || pindex->nChainWork >= pindex->pprev->nChainWork);
    assert(nHeight < 2 || (pindex->pskip && (pindex->pskip->nHeight < nHeight)));
    assert(pindexFirstNotTreeValid == NULL);
    if ((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_CHAIN) assert(pindexFirstNotChainValid == NULL);
    if ((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_SCRIPTS) assert(pindexFirstNotScriptsValid == NULL);
    if (pindexFirstInvalid == nullptr) assert((pindex->nStatus & BLOCK_FAILED_MASK) == 0);

    const bool fWorseThanTip = setBlockIndexCandidates.value_comp()(pindex, pindexTip);
    if (!fWorseThanTip && pindexFirstNeverProcessed == nullptr) {
        // As good as the tip, valid, with data for every ancestor: a candidate, unless ChainGuard
        // took it out or it stands on a block held back for a SwiftLock conflict. The tip stays one
        // even when pruning took some of its ancestors' data.
        if (pindexFirstInvalid == nullptr && (pindexFirstMissing == nullptr || pindex == pindexTip) &&
            !BranchHeldBackForLock(pindex)) {
            assert(setBlockIndexCandidates.count(pindex) || ChainGuardRefuses(pindex, consensusParams));
        }
    } else {
        assert(setBlockIndexCandidates.count(pindex) == 0);
    }

    auto rangeUnlinked = mapBlocksUnlinked.equal_range(pindex->pprev);
    bool foundInUnlinked = false;
    while (rangeUnlinked.first != rangeUnlinked.second) {
        assert(rangeUnlinked.first->first == pindex->pprev);
        if (rangeUnlinked.first->second == pindex) {
            foundInUnlinked = true;
            break;
        }
        rangeUnlinked.first++;
    }
    const bool fHaveData = (pindex->nStatus & BLOCK_HAVE_DATA) != 0;
    // Data here but an ancestor's never came: it waits for that ancestor.
    if (pindex->pprev && fHaveData && pindexFirstNeverProcessed != nullptr &&
        pindexFirstInvalid == nullptr) {
        assert(foundInUnlinked);
    }
    if (!fHaveData) assert(!foundInUnlinked);
    if (pindexFirstMissing == nullptr) assert(!foundInUnlinked);
    // Data here and once everywhere below, but some of it gone since: only pruning does that.
    if (pindex->pprev && fHaveData && pindexFirstNeverProcessed == nullptr &&
        pindexFirstMissing != nullptr) {
        assert(fHavePruned);
        if (!fWorseThanTip && setBlockIndexCandidates.count(pindex) == 0 && pindexFirstInvalid == nullptr) {
            assert(foundInUnlinked);
        }
    }
}

} // namespace

void CheckBlockIndex(const Consensus::Params& consensusParams)
{
    if (!fCheckBlockIndex) return;
    LOCK(cs_main);

    // A reindex stores the genesis block before any chain is active.
    if (chainActive.Height() < 0) {
        assert(mapBlockIndex.size() <= 1);
        return;
    }

    std::multimap<CBlockIndex*, CBlockIndex*> forward;
    for (const auto& item : mapBlockIndex) forward.insert(std::make_pair(item.second->pprev, item.second.get()));
    assert(forward.size() == mapBlockIndex.size());

    auto rangeGenesis = forward.equal_range(nullptr);
    assert(rangeGenesis.first != rangeGenesis.second);
    CBlockIndex* pindex = rangeGenesis.first->second;
    rangeGenesis.first++;
    assert(rangeGenesis.first == rangeGenesis.second);

    size_t nNodes = 0;
    int nHeight = 0;
    PathMarks marks;
    while (pindex != nullptr) {
        nNodes++;
        marks.Enter(pindex);
        CheckEntry(pindex, nHeight, marks, consensusParams);

        // Down to the first child when there is one.
        auto range = forward.equal_range(pindex);
        if (range.first != range.second) {
            pindex = range.first->second;
            nHeight++;
            continue;
        }
        // A leaf: up until an entry with a child not yet visited.
        while (pindex) {
            marks.Leave(pindex);
            CBlockIndex* pindexPar = pindex->pprev;
            auto rangePar = forward.equal_range(pindexPar);
            while (rangePar.first->second != pindex) {
                assert(rangePar.first != rangePar.second);
                rangePar.first++;
            }
            rangePar.first++;
            if (rangePar.first != rangePar.second) {
                pindex = rangePar.first->second;
                break;
            }
            pindex = pindexPar;
            nHeight--;
        }
    }
    assert(nNodes == forward.size());
}
