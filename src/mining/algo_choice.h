// Whether the same-algorithm streak rule of the header checks lets a block built now on a tip use
// an algorithm, and which algorithm to mine when it does not. Both judge by the rule itself
// (TooManySameAlgoBlocks) at the time a block built now carries (NextBlockTime).
#ifndef ZORVANE_MINING_ALGO_CHOICE_H
#define ZORVANE_MINING_ALGO_CHOICE_H

class CBlockIndex;

namespace Consensus {
struct Params;
}

// Whether a block of algo (numbered as GetAlgoOfHeader numbers them) built now on pindexPrev
// would break the streak rule. The rule only weakens as time passes. Requires cs_main.
bool StreakRefusesAlgo(const CBlockIndex* pindexPrev, int algo, const Consensus::Params& params);

// preferredAlgo when the rule lets a block of it on pindexPrev, else the first of SHA256D, X11
// and scrypt that it lets; preferredAlgo when it lets none. Requires cs_main.
int ChooseAllowedAlgo(const CBlockIndex* pindexPrev, int preferredAlgo, const Consensus::Params& params);

#endif // ZORVANE_MINING_ALGO_CHOICE_H
