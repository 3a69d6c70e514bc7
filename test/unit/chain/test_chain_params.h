// A parameter set made for tests: a copy of a network's parameters whose consensus rules, name and
// checkpoints a test may change. Passed where a function takes its parameters; the selected
// network stays what it is for everything that reads Params().
#ifndef ZORVANE_TEST_UNIT_CHAIN_TEST_CHAIN_PARAMS_H
#define ZORVANE_TEST_UNIT_CHAIN_TEST_CHAIN_PARAMS_H

#include "chainparams/chainparams.h"

#include <string>

namespace chaintest {

class TestChainParams : public CChainParams
{
public:
    explicit TestChainParams(const CChainParams& base) : CChainParams(base) {}

    Consensus::Params& Consensus() { return consensus; }
    void SetNetworkID(const std::string& id) { strNetworkID = id; }
    CheckpointData& MutableCheckpoints() { return checkpointData; }
};

} // namespace chaintest

#endif // ZORVANE_TEST_UNIT_CHAIN_TEST_CHAIN_PARAMS_H
