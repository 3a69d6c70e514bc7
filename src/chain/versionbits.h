// Version-bits deployments: each soft fork owns one bit of the block version; once enough blocks
// of one window signal it, it locks in and becomes active a window later. The state machine runs
// per window and caches the state of every window it computes, keyed by the window's last block.
//
// Callers hold cs_main around every query that uses the node's cache (versionbitscache in
// chain/chainstate_globals.h); the caches have no lock of their own.
#ifndef ZORVANE_CHAIN_VERSIONBITS_H
#define ZORVANE_CHAIN_VERSIONBITS_H

#include "chain/chain.h"
#include "chainparams/consensus_params.h"

#include <cstdint>
#include <map>

// The top bits of a version that signals: 001. A new block's version starts from them.
inline constexpr int32_t VERSIONBITS_TOP_BITS = 0x20000000;
inline constexpr uint32_t VERSIONBITS_TOP_MASK = 0xE0000000;
// The bits below the top bits that deployments may use.
inline constexpr int VERSIONBITS_NUM_BITS = 29;

// The state of a deployment for the blocks of one window.
enum ThresholdState {
    THRESHOLD_DEFINED = 0,
    THRESHOLD_STARTED = 1,
    THRESHOLD_LOCKED_IN = 2,
    THRESHOLD_ACTIVE = 3,
    THRESHOLD_FAILED = 4,
};

// The last block of a window (null: before the genesis block) to the state of the next window.
using ThresholdConditionCache = std::map<const CBlockIndex*, ThresholdState>;

// What the block template and the block version need to know of a deployment.
struct VBDeploymentInfo {
    const char* name;        // "testdummy", "csv", "mip0001"
    bool gbt_force;          // forced in the block template
    bool check_mn_protocol;  // needs upgraded masternodes before a miner signals it
};
// One row per deployment, by Consensus::DeploymentPos.
extern const VBDeploymentInfo VersionBitsDeploymentInfo[Consensus::MAX_VERSION_BITS_DEPLOYMENTS];

// The state machine over some condition on blocks; subclasses say which blocks signal and the
// window, threshold and times. Short-lived values: not meant to be deleted through the base.
class AbstractThresholdConditionChecker
{
public:
    // The state of the block that would follow pindexPrev (null: the genesis block), filling
    // cache with the state of every window it computes.
    ThresholdState GetStateFor(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                               ThresholdConditionCache& cache) const;

protected:
    ~AbstractThresholdConditionChecker() = default;

    virtual bool Condition(const CBlockIndex* pindex, const Consensus::Params& params) const = 0;
    // Median times past at which signalling starts and the deployment fails.
    virtual int64_t BeginTime(const Consensus::Params& params) const = 0;
    virtual int64_t EndTime(const Consensus::Params& params) const = 0;
    // Blocks per window (above 0) and signalling blocks a window needs.
    virtual int Period(const Consensus::Params& params) const = 0;
    virtual int Threshold(const Consensus::Params& params) const = 0;
};

// One state cache per deployment.
struct VersionBitsCache {
    ThresholdConditionCache caches[Consensus::MAX_VERSION_BITS_DEPLOYMENTS];

    // Empties every cache: needed whenever the entries it points to go away.
    void Clear();
};

// The state of deployment pos for the block after pindexPrev, through cache.
ThresholdState VersionBitsState(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                Consensus::DeploymentPos pos, VersionBitsCache& cache);

// The version bit of deployment pos.
uint32_t VersionBitsMask(const Consensus::Params& params, Consensus::DeploymentPos pos);

// VersionBitsState of the active tip with the node's cache. Requires cs_main.
ThresholdState VersionBitsTipState(const Consensus::Params& params, Consensus::DeploymentPos pos);

#endif  // ZORVANE_CHAIN_VERSIONBITS_H
