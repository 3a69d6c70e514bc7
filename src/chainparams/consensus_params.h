// The consensus constants of a network: what every block is checked against. One record per
// network lives inside its CChainParams (chainparams/chainparams.h) and is handed to validation as a
// constant reference; it never changes after start-up.
#ifndef ZORVANE_CHAIN_CONSENSUS_PARAMS_H
#define ZORVANE_CHAIN_CONSENSUS_PARAMS_H

#include "primitives/bignum.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>

namespace Consensus {

// The version-bits deployments, in the order of Params::vDeployments.
enum DeploymentPos {
    DEPLOYMENT_TESTDUMMY,
    DEPLOYMENT_CSV,
    DEPLOYMENT_MIP0001,
    MAX_VERSION_BITS_DEPLOYMENTS
};

// One version-bits deployment; times are median times past in UNIX seconds.
struct BIP9Deployment {
    int bit = 0;
    int64_t nStartTime = 0;
    int64_t nTimeout = 0;
    // Blocks per signalling period; 0 means Params::nMinerConfirmationWindow.
    int64_t nWindowSize = 0;
    // Signalling blocks a period needs; 0 means Params::nRuleChangeActivationThreshold.
    int64_t nThreshold = 0;
};

// Number of proof-of-work algorithms with a limit and a start target of their own:
// 0 SHA256D, 1 Scrypt, 2 X11 (merged-mined SHA256D, id 3, uses the SHA256D entries).
inline constexpr int NUM_POW_LIMIT_ALGOS = 3;

struct Params {
    uint256 hashGenesisBlock;
    int nSubsidyHalvingInterval = 0;
    int nMasternodePaymentsStartBlock = 0;
    int nMasternodePaymentsIncreaseBlock = 0;
    int nMasternodePaymentsIncreasePeriod = 0;
    int nSwiftLockKeepLock = 0;
    int nBudgetPaymentsStartBlock = 0;
    int nBudgetPaymentsCycleBlocks = 0;
    int nBudgetPaymentsWindowBlocks = 0;
    int nBudgetProposalEstablishingTime = 0;
    int nSuperblockStartBlock = 0;
    int nSuperblockCycle = 0;
    int nGovernanceMinQuorum = 0;
    int nGovernanceFilterElements = 0;
    int nMasternodeMinimumConfirmations = 0;
    // Block-version supermajority: this many of the last nMajorityWindow blocks.
    int nMajorityEnforceBlockUpgrade = 0;
    // The supermajority at which blocks of an older version count as outdated; only reported.
    int nMajorityRejectBlockOutdated = 0;
    int nMajorityWindow = 0;
    // When the chain's block at BIP34Height has the hash BIP34Hash, connecting blocks skips the
    // check against transactions that overwrite unspent ones.
    int BIP34Height = 0;
    uint256 BIP34Hash;
    uint32_t nRuleChangeActivationThreshold = 0;
    uint32_t nMinerConfirmationWindow = 0;
    BIP9Deployment vDeployments[MAX_VERSION_BITS_DEPLOYMENTS];
    // The easiest target CheckProofOfWork accepts.
    uint256 powLimit;
    // The easiest target per algorithm of the older retarget schemes, of the block work of an
    // algorithm without an earlier block, and of the difficulty report.
    CBigNum bnProofOfWorkLimit[NUM_POW_LIMIT_ALGOS];
    bool fPowAllowMinDifficultyBlocks = false;
    int64_t nPowTargetSpacing = 0;
    // First height of the per-algorithm retarget, merged mining, the same-algorithm streak limit,
    // the OZR bank payment and replay protection.
    int nQVXOHeight = 0;
    // Height from which a merged-mined SHA256D block counts as an algorithm of its own.
    int nAuxPowAlgoHeight = 0;
    // Start and easiest compact target of the per-algorithm retarget, by algorithm 0, 1, 2.
    uint32_t nStartBits[NUM_POW_LIMIT_ALGOS] = {0, 0, 0};
    // The chain id a merged-mined block carries in its version's upper 16 bits.
    int nAuxpowChainId = 0;
    // Base58 address that receives the OZR bank share of every coinbase from nQVXOHeight on.
    std::string strOzrBankAddress;
    // The node stays in initial block download while its chain has less work.
    uint256 nMinimumChainWork;
    // The default of -assumevalid.
    uint256 defaultAssumeValid;
};

}  // namespace Consensus

#endif  // ZORVANE_CHAIN_CONSENSUS_PARAMS_H
