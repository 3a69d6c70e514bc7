// Puts a synthetic chain into the node's block map and active chain for one test, and takes it
// out again.
#ifndef ZORVANE_TEST_UNIT_CHAIN_CHAIN_GLOBALS_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_CHAIN_CHAIN_GLOBALS_TEST_UTIL_H

#include "chain/chainstate_globals.h"
#include "header_tree.h"

namespace chaintest {

class ActiveChainFixture
{
public:
    ActiveChainFixture() : tree(mapBlockIndex) {}
    ~ActiveChainFixture() { chainActive.SetTip(nullptr); }
    ActiveChainFixture(const ActiveChainFixture&) = delete;
    ActiveChainFixture& operator=(const ActiveChainFixture&) = delete;

    // A chain of that height in mapBlockIndex, made the active chain.
    std::vector<CBlockIndex*> Activate(int height, const headertree::HeaderSpec& spec = {})
    {
        std::vector<CBlockIndex*> chain = tree.Chain(height, spec);
        chainActive.SetTip(chain.back());
        return chain;
    }

    headertree::HeaderTree tree;
};

} // namespace chaintest

#endif // ZORVANE_TEST_UNIT_CHAIN_CHAIN_GLOBALS_TEST_UTIL_H
