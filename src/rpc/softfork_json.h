// The soft-fork descriptions of getblockchaininfo: version-majority upgrades counted over the
// last window of blocks, and version-bits deployments by their state at the tip.
#ifndef ZORVANE_RPC_SOFTFORK_JSON_H
#define ZORVANE_RPC_SOFTFORK_JSON_H

#include "chainparams/consensus_params.h"

#include <univalue.h>

#include <string>

class CBlockIndex;

// {"status": found >= nRequired, "found", "required": nRequired, "window"}, where found counts
// the blocks of version minVersion or more (the whole signed version word compared) among
// pindex and its ancestors, at most nMajorityWindow of them. Requires cs_main.
UniValue SoftForkMajorityDesc(int minVersion, const CBlockIndex* pindex, int nRequired,
                              const Consensus::Params& consensusParams);

// {"id": name, "version": version, "enforce", "reject"}: the majority objects at the enforcement
// and at the outdated-block thresholds. Requires cs_main.
UniValue SoftForkDesc(const std::string& name, int version, const CBlockIndex* pindex,
                      const Consensus::Params& consensusParams);

// {"id": name, "status"}: the deployment's state at the active tip ("defined", "started",
// "locked_in", "active", "failed"). Requires cs_main.
UniValue BIP9SoftForkDesc(const std::string& name, const Consensus::Params& consensusParams,
                          Consensus::DeploymentPos id);

#endif // ZORVANE_RPC_SOFTFORK_JSON_H
