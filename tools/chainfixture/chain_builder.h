// The regtest chain of the fixture, built block by block on the regtest genesis block the way the
// node's miner builds a block: the version from the deployments and the algorithm, the bits from
// the retarget, a coinbase that pushes the height and an extra nonce of 1 and pays the subsidy
// (less the merged-mining share for a merged-mined block) to one script, and a nonce that meets
// the bits; a merged-mined block instead carries a parent header mined to its bits.
//
// The plan (which height uses which algorithm, how long after its parent each block comes, how
// each merged-mining proof is laid out) is fixed, so the same payout script and nonces give the
// same blocks. Times follow the plan except where the same-algorithm streak rule asks for a later
// time: such a block gets the earliest time the rule admits.
//
// Needs the regtest network selected. Takes cs_main while it builds, and empties the version-bits
// cache before and after (the cache points at the builder's own index entries).
#ifndef ZORVANE_TOOLS_CHAINFIXTURE_CHAIN_BUILDER_H
#define ZORVANE_TOOLS_CHAINFIXTURE_CHAIN_BUILDER_H

#include "chainfixture/nonce_search.h"
#include "primitives/block.h"
#include "primitives/script.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace chainfixture {

// The height of the fixture's tip.
inline constexpr int FIXTURE_TIP_HEIGHT = 150;

// Where the builder gets the nonce of a header it must mine.
class NonceSource
{
public:
    virtual ~NonceSource() = default;
    // A nonce with which header meets nBits under hash. Throws std::runtime_error when it has none.
    virtual uint32_t Nonce(const CBaseBlockHeader& header, PowHash hash, uint32_t nBits) = 0;
};

// Searches: the smallest nonce from the header's own (FindNonce) on nThreads threads.
class SearchingNonceSource : public NonceSource
{
public:
    explicit SearchingNonceSource(unsigned nThreads) : m_nThreads(nThreads) {}
    uint32_t Nonce(const CBaseBlockHeader& header, PowHash hash, uint32_t nBits) override;

private:
    unsigned m_nThreads;
};

// Replays the nonces of an existing chain (RecordedNonces), checking that each meets its target:
// rebuilds a committed chain without searching again.
class RecordedNonceSource : public NonceSource
{
public:
    explicit RecordedNonceSource(std::vector<uint32_t> nonces) : m_nonces(std::move(nonces)) {}
    // Throws std::runtime_error when the nonces are used up or the next one misses the target.
    uint32_t Nonce(const CBaseBlockHeader& header, PowHash hash, uint32_t nBits) override;

private:
    std::vector<uint32_t> m_nonces;
    size_t m_next = 0;
};

// The nonces a builder asked for to make blocks (genesis first, which is not mined): per block
// above genesis its own nonce, or for a merged-mined block its parent header's nonce.
std::vector<uint32_t> RecordedNonces(const std::vector<CBlock>& blocks);

// Called after each block is made, with the block and its height.
using BuildProgress = std::function<void(const CBlock& block, int nHeight)>;

// The fixture chain paying every coinbase to payout: element h is the block at height h, from
// the regtest genesis block (element 0) to FIXTURE_TIP_HEIGHT. Every block passes CheckBlock,
// ContextualCheckBlockHeader and ContextualCheckBlock before the next is made; a block that does
// not (a nonce source that lies, a rule the plan breaks) throws std::runtime_error naming its
// height and reason. Throws std::logic_error when regtest is not the selected network.
std::vector<CBlock> BuildRegtestChain(const CScript& payout, NonceSource& nonces, const BuildProgress& progress = {});

} // namespace chainfixture

#endif // ZORVANE_TOOLS_CHAINFIXTURE_CHAIN_BUILDER_H
