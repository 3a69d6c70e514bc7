/*
 * Starts from no flags and adds each rule as its condition is met: by the block's time, by its
 * height, by its ancestors' versions or by deployment state.
 */
#include "chain/block_script_flags.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "chain/contextual_block_check.h"
#include "chain/versionbits.h"
#include "chainparams/consensus_params.h"
#include "script/script_flags.h"

BlockScriptRules GetBlockScriptRules(const CBlockIndex* pindex, const Consensus::Params& consensusParams)
{
    BlockScriptRules rules;
    if (pindex->GetBlockTime() >= P2SH_SWITCH_TIME) rules.nScriptFlags |= SCRIPT_VERIFY_P2SH;
    if (pindex->nHeight >= consensusParams.nQVXOHeight) rules.nScriptFlags |= SCRIPT_ENABLE_SIGHASH_FORKID;

    const unsigned int nRequired = static_cast<unsigned int>(consensusParams.nMajorityEnforceBlockUpgrade);
    // The count starts at the parent, so the block's own version never helps to reach the
    // majority; it only decides whether the rule binds this block.
    if (pindex->nVersion >= 3 && IsSuperMajority(3, pindex->pprev, nRequired, consensusParams)) {
        rules.nScriptFlags |= SCRIPT_VERIFY_DERSIG;
    }
    if (pindex->nVersion >= 4 && IsSuperMajority(4, pindex->pprev, nRequired, consensusParams)) {
        rules.nScriptFlags |= SCRIPT_VERIFY_CHECKLOCKTIMEVERIFY;
    }
    // Unlike the two rules above, this one ignores the block's own version. The script flag and
    // the lock-time flag are set together.
    if (VersionBitsState(pindex->pprev, consensusParams, Consensus::DEPLOYMENT_CSV, versionbitscache) ==
        THRESHOLD_ACTIVE) {
        rules.nScriptFlags |= SCRIPT_VERIFY_CHECKSEQUENCEVERIFY;
        rules.nLockTimeFlags |= LOCKTIME_VERIFY_SEQUENCE;
    }
    return rules;
}
