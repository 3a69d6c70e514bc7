/*
 * Tests the opt-in replacement signal, first on single transactions and then through the pool. A
 * transaction signals when an input's sequence is below 0xfffffffe, and a pool entry also counts
 * as replaceable when an unconfirmed ancestor signals. ChainPool builds a chain with chosen
 * sequences for this. An entry that is not in the pool has no ancestors to look up, so without a
 * signal of its own the question ends in an exception.
 */
#include "mempool/replacement_signal.h"

#include "mempool/mempool_test_util.h"
#include "mempool/txmempool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

TEST(ReplacementSignalTest, AnyInputBelowTheFinalTwoSequencesSignals)
{
    struct {
        std::vector<uint32_t> sequences;
        bool signals;
    } const cases[] = {
        {{0xfffffffd}, true},
        {{0}, true},
        {{0xfffffffe}, false},
        {{0xffffffff}, false},
        {{0xffffffff, 0xfffffffe}, false},
        {{0xffffffff, 0xfffffffd}, true},
        {{}, false},
    };
    for (const auto& c : cases) {
        CMutableTransaction mtx;
        // The inputs may share one outpoint, since the signal depends on the sequences alone.
        for (uint32_t sequence : c.sequences) mtx.vin.emplace_back(COutPoint(uint256S("01"), 0), CScript(), sequence);
        EXPECT_EQ(SignalsOptInReplacement(CTransaction(mtx)), c.signals) << c.sequences.size();
    }
}

namespace {

using mempooltest::AddTx;
using mempooltest::EntryBuilder;
using mempooltest::MakeChain;

constexpr uint32_t kSignal = 0xfffffffd;

// A pool holding a chain of three transactions whose inputs carry these sequences.
struct ChainPool {
    explicit ChainPool(const std::vector<uint32_t>& sequences) : chain(MakeChain(7, sequences.size()))
    {
        // A new sequence changes the transaction's hash, so the outpoints MakeChain set are stale.
        // Going from parent to child, each input is pointed at the parent's new hash before the
        // transaction is added.
        for (size_t i = 0; i < chain.size(); i++) {
            chain[i].vin[0].nSequence = sequences[i];
            if (i > 0) chain[i].vin[0].prevout = COutPoint(chain[i - 1].GetHash(), 0);
            AddTx(pool, chain[i], EntryBuilder());
        }
    }

    bool Replaceable(size_t i) const
    {
        LOCK(pool.cs);
        return IsOptInReplaceable(mempooltest::EntryOf(pool, chain[i].GetHash()), pool);
    }

    CTxMemPool pool{CFeeRate(1000)};
    std::vector<CMutableTransaction> chain;
};

} // namespace

TEST(ReplacementSignalTest, AnEntryIsReplaceableWhenItOrAnyPoolAncestorSignals)
{
    const uint32_t final = CTxIn::SEQUENCE_FINAL;
    struct {
        std::vector<uint32_t> sequences;
        std::vector<bool> replaceable;
    } const cases[] = {
        {{final, final, final}, {false, false, false}},
        {{kSignal, final, final}, {true, true, true}},
        {{final, kSignal, final}, {false, true, true}},
        {{final, final, kSignal}, {false, false, true}},
        {{final, 0xfffffffe, final}, {false, false, false}},
    };
    // The signal travels down the chain and not up: with the middle one signalling, the first
    // stays unreplaceable and the last becomes replaceable.
    for (const auto& c : cases) {
        const ChainPool chain(c.sequences);
        for (size_t i = 0; i < c.sequences.size(); i++) {
            EXPECT_EQ(chain.Replaceable(i), c.replaceable[i])
                << std::hex << c.sequences[0] << "," << c.sequences[1] << "," << c.sequences[2] << " at " << i;
        }
    }
}

TEST(ReplacementSignalTest, AnEntryOutsideThePoolIsOnlyJudgedByItsOwnSignal)
{
    CTxMemPool pool(CFeeRate(1000));
    CMutableTransaction tx = MakeChain(9, 1)[0];
    LOCK(pool.cs);

    tx.vin[0].nSequence = kSignal;
    EXPECT_TRUE(IsOptInReplaceable(EntryBuilder().FromTx(tx), pool));

    tx.vin[0].nSequence = CTxIn::SEQUENCE_FINAL;
    // Caught by hand so that the exact message, with its trailing newline, can be compared.
    try {
        IsOptInReplaceable(EntryBuilder().FromTx(tx), pool);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot determine RBF opt-in signal for non-mempool transaction\n");
    }
}
