/*
 * Builds the JSON that reports soft-fork progress, in two independent ways. Majority upgrades are
 * counted afresh on each call by walking back from a given block, once per threshold; version-bits
 * deployments only have their state at the tip translated into a word.
 */
#include "rpc/softfork_json.h"

#include "chain/chain.h"
#include "chain/versionbits.h"

namespace {

const char* ThresholdStateName(ThresholdState state)
{
    switch (state) {
    case THRESHOLD_DEFINED:
        return "defined";
    case THRESHOLD_STARTED:
        return "started";
    case THRESHOLD_LOCKED_IN:
        return "locked_in";
    case THRESHOLD_ACTIVE:
        return "active";
    case THRESHOLD_FAILED:
        return "failed";
    }
    // Reached only for a value outside the five states.
    return "";
}

} // namespace

UniValue SoftForkMajorityDesc(int minVersion, const CBlockIndex* pindex, int nRequired,
                              const Consensus::Params& consensusParams)
{
    int nFound = 0;
    const CBlockIndex* pstart = pindex;
    // Stops early at the start of the chain, where pprev is null, so a short chain is counted over
    // fewer blocks while "window" still reports the full size. A null pindex gives a count of 0.
    for (int i = 0; i < consensusParams.nMajorityWindow && pstart != nullptr; i++) {
        if (pstart->nVersion >= minVersion) ++nFound;
        pstart = pstart->pprev;
    }
    UniValue rv(UniValue::VOBJ);
    // A plain comparison: with nRequired 750, 749 found blocks give false and 750 give true.
    rv.pushKV("status", nFound >= nRequired);
    rv.pushKV("found", nFound);
    rv.pushKV("required", nRequired);
    rv.pushKV("window", consensusParams.nMajorityWindow);
    return rv;
}

UniValue SoftForkDesc(const std::string& name, int version, const CBlockIndex* pindex,
                      const Consensus::Params& consensusParams)
{
    UniValue rv(UniValue::VOBJ);
    rv.pushKV("id", name);
    rv.pushKV("version", version);
    rv.pushKV("enforce", SoftForkMajorityDesc(version, pindex, consensusParams.nMajorityEnforceBlockUpgrade, consensusParams));
    rv.pushKV("reject", SoftForkMajorityDesc(version, pindex, consensusParams.nMajorityRejectBlockOutdated, consensusParams));
    return rv;
}

UniValue BIP9SoftForkDesc(const std::string& name, const Consensus::Params& consensusParams,
                          Consensus::DeploymentPos id)
{
    UniValue rv(UniValue::VOBJ);
    rv.pushKV("id", name);
    rv.pushKV("status", ThresholdStateName(VersionBitsTipState(consensusParams, id)));
    return rv;
}
