// Builders of pool entries and transaction graphs shared by the pool tests.
#ifndef ZORVANE_TEST_UNIT_MEMPOOL_MEMPOOL_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_MEMPOOL_MEMPOOL_TEST_UTIL_H

#include "chain/tx_test_util.h"
#include "mempool/mempool_limits.h"
#include "mempool/txmempool.h"

#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mempooltest {

using chaintest::MakeTx;
using chaintest::TestHash;

// An outpoint of a confirmed coin: the pool holds no transaction with its hash.
inline COutPoint ChainOutpoint(uint32_t n, uint32_t index = 0)
{
    return COutPoint(TestHash(n), index);
}

// A script of n bytes of OP_1.
inline CScript ScriptOfSize(size_t n)
{
    const std::vector<unsigned char> bytes(n, 0x51);
    return CScript(bytes.begin(), bytes.end());
}

// The fields of an entry other than its transaction; chain the setters, then build.
struct EntryBuilder {
    CAmount nFee = 0;
    int64_t nTime = 0;
    double dPriority = 0;
    unsigned int nHeight = 1;
    bool hadNoDependencies = false;
    CAmount inChainInputValue = 0;
    bool spendsCoinbase = false;
    unsigned int sigOpCount = 1;

    EntryBuilder& Fee(CAmount n)
    {
        nFee = n;
        return *this;
    }
    EntryBuilder& Time(int64_t n)
    {
        nTime = n;
        return *this;
    }
    EntryBuilder& Priority(double d)
    {
        dPriority = d;
        return *this;
    }
    EntryBuilder& Height(unsigned int n)
    {
        nHeight = n;
        return *this;
    }
    EntryBuilder& InChainValue(CAmount n)
    {
        inChainInputValue = n;
        return *this;
    }

    CTxMemPoolEntry FromTx(const CMutableTransaction& tx) const
    {
        return CTxMemPoolEntry(CTransaction(tx), nFee, nTime, dPriority, nHeight, hadNoDependencies,
                               inChainInputValue, spendsCoinbase, sigOpCount, LockPoints());
    }
};

// Collects the entry's ancestors without limits and adds it, as the acceptance path would.
inline void AddToPool(CTxMemPool& pool, const CTxMemPoolEntry& entry, bool fCurrentEstimate = true)
{
    LOCK(pool.cs);
    CTxMemPool::setEntries setAncestors;
    std::string errString;
    pool.CollectAncestors(entry, setAncestors, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT,
                          NO_PACKAGE_LIMIT, errString);
    pool.AddUnchecked(entry.GetTx().GetHash(), entry, setAncestors, fCurrentEstimate);
}

inline CMutableTransaction AddTx(CTxMemPool& pool, const CMutableTransaction& tx, const EntryBuilder& fields)
{
    AddToPool(pool, fields.FromTx(tx));
    return tx;
}

// A chain of n transactions: the first spends a chain coin, each next one the output of the one
// before. Every transaction has one output of value 10000 - i.
inline std::vector<CMutableTransaction> MakeChain(uint32_t seed, size_t n)
{
    std::vector<CMutableTransaction> chain;
    COutPoint prevout = ChainOutpoint(seed);
    for (size_t i = 0; i < n; i++) {
        chain.push_back(MakeTx({prevout}, {static_cast<CAmount>(10000 - i)}));
        prevout = COutPoint(chain.back().GetHash(), 0);
    }
    return chain;
}

// A transaction of exactly nSize serialized bytes spending prevouts, its one output padded with
// a script of OP_1 bytes.
inline CMutableTransaction MakeSizedTx(const std::vector<COutPoint>& prevouts, size_t nSize, CAmount nValue = 1000)
{
    CMutableTransaction tx = MakeTx(prevouts, {nValue});
    size_t nScript = 0;
    for (int nTries = 0; nTries < 8; nTries++) {
        tx.vout[0].scriptPubKey = ScriptOfSize(nScript);
        const size_t nNow = CTransaction(tx).GetTotalSize();
        if (nNow == nSize) return tx;
        if (nNow > nSize && nScript == 0) throw std::logic_error("size below an empty transaction's");
        // A longer length prefix can overshoot by a byte or two: step back down then.
        nScript = nNow < nSize ? nScript + (nSize - nNow) : nScript - 1;
    }
    throw std::logic_error("no script length gives that size");
}

// The entry of hash in the pool; std::logic_error when it is not there.
inline const CTxMemPoolEntry& EntryOf(const CTxMemPool& pool, const uint256& hash)
{
    const auto it = pool.mapTx.find(hash);
    if (it == pool.mapTx.end()) throw std::logic_error("not in the pool: " + hash.ToString());
    return *it;
}

// The hashes in the order of one of the pool's orderings.
template <typename Tag>
std::vector<uint256> HashesInOrder(const CTxMemPool& pool)
{
    LOCK(pool.cs);
    std::vector<uint256> hashes;
    for (const CTxMemPoolEntry& entry : pool.mapTx.get<Tag>()) hashes.push_back(entry.GetTx().GetHash());
    return hashes;
}

// An estimator that only writes down what the pool tells it; its log outlives the pool.
class RecordingFeeEstimator final : public CFeeEstimatorInterface
{
public:
    struct Log {
        std::vector<std::pair<uint256, bool>> added;
        std::vector<uint256> removed;
        struct Block {
            unsigned int nHeight;
            std::vector<uint256> confirmed;
            bool fCurrent;
        };
        std::vector<Block> blocks;
    };

    explicit RecordingFeeEstimator(std::shared_ptr<Log> logIn) : log(std::move(logIn)) {}

    void ProcessTransaction(const CTxMemPoolEntry& entry, bool fCurrent) override
    {
        log->added.emplace_back(entry.GetTx().GetHash(), fCurrent);
    }
    void RemoveTransaction(const uint256& hash) override { log->removed.push_back(hash); }
    void ProcessBlock(unsigned int nHeight, const std::vector<CTxMemPoolEntry>& entries, bool fCurrent) override
    {
        Log::Block block{nHeight, {}, fCurrent};
        for (const CTxMemPoolEntry& entry : entries) block.confirmed.push_back(entry.GetTx().GetHash());
        log->blocks.push_back(block);
    }
    CFeeRate EstimateFee(int) const override { return CFeeRate(0); }
    double EstimatePriority(int) const override { return -1; }
    CFeeRate EstimateSmartFee(int, int*, const CTxMemPool&) const override { return CFeeRate(0); }
    double EstimateSmartPriority(int, int*, const CTxMemPool&) const override { return -1; }

private:
    std::shared_ptr<Log> log;
};

} // namespace mempooltest

#endif // ZORVANE_TEST_UNIT_MEMPOOL_MEMPOOL_TEST_UTIL_H
