// The checks of a header and a block against their parent: the rules of the QVXO upgrade
// (merged mining, algorithm bits, per-algorithm difficulty, the tighter clock, the same-algorithm
// streak), the median-time-past rule, and for the block the finality of its transactions, the
// limits of the mip0001 deployment and the height in the coinbase.
//
// Failures return false with state set (REJECT_INVALID, the rule's DoS score) and write the
// rule's text to the debug log through error(). Parameters of the selected network; callers
// hold cs_main.
#ifndef ZORVANE_CHAIN_CONTEXTUAL_BLOCK_CHECK_H
#define ZORVANE_CHAIN_CONTEXTUAL_BLOCK_CHECK_H

class CBlock;
class CBlockHeader;
class CBlockIndex;
class CValidationState;

namespace Consensus {
struct Params;
}

// The header as the block after pindexPrev (required). A header claiming merged mining below the
// QVXO height fails; from that height its algorithm bits must be 0x000, 0x200 or 0x400, its bits
// those GetNextWorkRequiredPerAlgo asks, its time at most 900 seconds past the network-adjusted
// time and its algorithm within the streak limit. At every height its time must be later than the
// parent's median time past.
bool ContextualCheckBlockHeader(const CBlockHeader& block, CValidationState& state, const CBlockIndex* pindexPrev);

// The block as the one after pindexPrev (null for the genesis block, height 0): every transaction
// final at the block's height and at the parent's median time past once the csv deployment is
// active there (else at the block's own time); size, transaction count, per-transaction size and
// signature operations within the bounds of the mip0001 deployment's state; and, once the
// version-2 supermajority holds, a coinbase script that starts with the push of the height.
bool ContextualCheckBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindexPrev);

// Whether at least nRequired of the up to nMajorityWindow blocks from pstart backwards (fewer when
// the chain is shorter) have a version of at least minVersion.
bool IsSuperMajority(int minVersion, const CBlockIndex* pstart, unsigned int nRequired,
                     const Consensus::Params& consensusParams);

#endif // ZORVANE_CHAIN_CONTEXTUAL_BLOCK_CHECK_H
