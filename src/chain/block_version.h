// The version of a new block: the version-bits top bits, the bit of every deployment that is
// being signalled or has locked in, and the algorithm bits of the block's proof of work.
#ifndef ZORVANE_CHAIN_BLOCK_VERSION_H
#define ZORVANE_CHAIN_BLOCK_VERSION_H

#include <cstdint>

class CBlockIndex;

namespace Consensus {
struct Params;
}

// The version of the block after pindexPrev mined with algo (ALGO_SHA256D, ALGO_SCRYPT or
// ALGO_X11). A deployment that needs upgraded masternodes is signalled during its started window
// only when fAssumeMasternodeIsUpgraded, or when the next height's voted payee belongs to a
// masternode of a protocol above 70207. Takes cs_main. Any other algo logs
// "CreateNewBlock: bad algo" and gives 0, a version the caller must not use.
int32_t ComputeBlockVersion(const CBlockIndex* pindexPrev, const Consensus::Params& params, int algo,
                            bool fAssumeMasternodeIsUpgraded = false);

#endif // ZORVANE_CHAIN_BLOCK_VERSION_H
