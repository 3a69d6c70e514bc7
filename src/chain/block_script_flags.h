// The rules a block's transactions are checked under in connection, from the block's place in the
// chain: the script verification flags and the lock-time flags.
#ifndef ZORVANE_CHAIN_BLOCK_SCRIPT_FLAGS_H
#define ZORVANE_CHAIN_BLOCK_SCRIPT_FLAGS_H

#include <cstdint>

class CBlockIndex;

namespace Consensus {
struct Params;
}

// Block times from this one on check pay-to-script-hash spends and count their signature
// operations.
inline constexpr int64_t P2SH_SWITCH_TIME = 1333238400;

struct BlockScriptRules {
    unsigned int nScriptFlags = 0;  // SCRIPT_VERIFY_* and SCRIPT_ENABLE_SIGHASH_FORKID
    int nLockTimeFlags = 0;         // LOCKTIME_VERIFY_SEQUENCE or 0
};

// For the block of pindex (which needs a parent): pay-to-script-hash from P2SH_SWITCH_TIME on, the
// fork id from nQVXOHeight on, strict DER and CHECKLOCKTIMEVERIFY for a version of at least 3 (4)
// once that many of the last blocks ending at the parent have such versions (full 32-bit versions,
// algorithm bits included), and CHECKSEQUENCEVERIFY with sequence locks once the csv deployment is
// active for the block after the parent (read through versionbitscache). Requires cs_main.
BlockScriptRules GetBlockScriptRules(const CBlockIndex* pindex, const Consensus::Params& consensusParams);

#endif // ZORVANE_CHAIN_BLOCK_SCRIPT_FLAGS_H
