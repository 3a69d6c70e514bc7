/*
 * Runs CheckBlock over a table of altered blocks and compares the result with the expected reject
 * reason, score and corruption flag. The table starts from a valid block, changes one thing, then
 * picks the nonce, because the header hash covers the changed fields. A copy taken before the
 * check goes through CheckStoredBlock, which is expected to agree except about the clock. Separate
 * tests cover the fChecked shortcut, the logged header error and the spork-controlled lock
 * conflict. Chain parameters, mock time and mapRejectedBlocks are global, so each test selects its
 * network and fixes the clock before building blocks.
 */
#include "chain/block_check.h"
#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "chain/spork_defaults.h"
#include "chain/validation_state.h"
#include "block_test_util.h"
#include "hooks_test_util.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "chain/log_capture.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using chaintest::MakeBlock;
using chaintest::MakeTx;
using chaintest::Spends;
using chaintest::TestHash;

namespace {

constexpr int64_t kNow = 1600000000;

// Holds the clock at kNow for the object's lifetime; the destructor sets the mock time back to 0
// so that later tests do not inherit it.
class MockTime
{
public:
    MockTime() { SetMockTime(kNow); }
    ~MockTime() { SetMockTime(0); }
};

// The bytes are appended raw, with no push opcode or length prefix, so the script is exactly size
// bytes long. A different n spends a different outpoint, which keeps several of these in one block
// from conflicting.
CTransaction WithScriptSigOfSize(uint32_t n, size_t size)
{
    CMutableTransaction tx = MakeTx({COutPoint(TestHash(n), 0)}, {1});
    tx.vin[0].scriptSig = CScript();
    for (size_t i = 0; i < size; i++) tx.vin[0].scriptSig.push_back(static_cast<unsigned char>(OP_NOP));
    return CTransaction(tx);
}

CTransaction WithOutputScripts(uint32_t n, size_t count, const CScript& script)
{
    CMutableTransaction tx = MakeTx({COutPoint(TestHash(n), 0)}, {});
    for (size_t i = 0; i < count; i++) tx.vout.emplace_back(1, script);
    return CTransaction(tx);
}

// Needed after a change to vtx: with a stale root the block could be refused for its merkle root
// instead of the rule under test.
void Remerkle(CBlock& block)
{
    block.hashMerkleRoot = BlockMerkleRoot(block);
}

struct BlockCase {
    const char* name;
    std::function<void(CBlock&)> change; // applied to a valid block of a coinbase and two spends
    const char* reason;                  // "" for a block that passes
    int nDoS;
    bool fCorruption;
    bool fFailPow = false;
};

// The cases of the context-free block check; on networks whose proof of work a test can meet the
// nonce is searched after the change.
const std::vector<BlockCase>& BlockCases()
{
    // The unchanged block has three transactions, an odd number, so the merkle tree pairs the last
    // one with itself. Repeating that transaction gives the same root, which is why that case does
    // not call Remerkle.
    static const std::vector<BlockCase> cases = {
        {"valid", [](CBlock&) {}, "", 0, false},
        {"time 7200 s ahead", [](CBlock& b) { b.nTime = kNow + 7200; }, "", 0, false},
        {"time 7201 s ahead", [](CBlock& b) { b.nTime = kNow + 7201; }, "time-too-new", 0, false},
        {"proof of work not met", [](CBlock&) {}, "high-hash", 50, false, true},
        {"merkle root of other transactions", [](CBlock& b) { b.hashMerkleRoot = TestHash(77); }, "bad-txnmrklroot",
         100, true},
        {"last transaction repeated, same root",
         [](CBlock& b) { b.vtx.push_back(b.vtx.back()); }, "bad-txns-duplicate", 100, true},
        {"no transactions",
         [](CBlock& b) {
             b.vtx.clear();
             Remerkle(b);
         },
         "bad-blk-length", 100, false},
        {"above 2000000 bytes",
         [](CBlock& b) {
             // Three scripts of 700000 bytes come to 2100000, past the limit by themselves.
             for (uint32_t i = 0; i < 3; i++) b.vtx.push_back(WithScriptSigOfSize(50 + i, 700000));
             Remerkle(b);
         },
         "bad-blk-length", 100, false},
        {"first transaction not a coinbase",
         [](CBlock& b) {
             b.vtx.erase(b.vtx.begin());
             Remerkle(b);
         },
         "bad-cb-missing", 100, false},
        {"second coinbase",
         [](CBlock& b) {
             b.vtx.push_back(CTransaction(chaintest::MakeCoinbase(CScript() << OP_3 << OP_4, 1)));
             Remerkle(b);
         },
         "bad-cb-multiple", 100, false},
        {"a transaction that fails on its own",
         [](CBlock& b) {
             b.vtx.push_back(CTransaction(MakeTx({COutPoint(TestHash(5), 0)}, {-1})));
             Remerkle(b);
         },
         "bad-txns-vout-negative", 100, false},
        {"40000 signature operations",
         [](CBlock& b) {
             // A bare OP_CHECKMULTISIG counts as 20 operations, so 2000 outputs give exactly
             // 40000, which still passes.
             b.vtx.push_back(WithOutputScripts(60, 2000, CScript() << OP_CHECKMULTISIG));
             Remerkle(b);
         },
         "", 0, false},
        {"40001 signature operations",
         [](CBlock& b) {
             b.vtx.push_back(WithOutputScripts(60, 2000, CScript() << OP_CHECKMULTISIG));
             // One OP_CHECKSIG adds a single operation: 40000 + 1 is the first count refused.
             b.vtx.push_back(WithOutputScripts(61, 1, CScript() << OP_CHECKSIG));
             Remerkle(b);
         },
         "bad-blk-sigops", 100, false},
    };
    return cases;
}

class CheckBlockPerNetwork : public testing::TestWithParam<std::string>
{
protected:
    // Runs before the test body, so MakeBlock and the checks already see the chosen network.
    void SetUp() override { SelectParams(GetParam()); }
    MockTime now;
};

} // namespace

TEST_P(CheckBlockPerNetwork, ReasonsScoresAndCorruptionFlags)
{
    // Regtest's proof of work is met in a couple of tries; main's is left to the one case that
    // needs it to fail.
    const bool fMine = GetParam() == "regtest";
    for (const BlockCase& c : BlockCases()) {
        SCOPED_TRACE(c.name);
        CBlock block = MakeBlock(Spends(2), kNow, 0x20000200, fMine ? chaintest::EASY_BITS : 0x1f0fffff);
        c.change(block);
        // On main only the case that expects high-hash checks proof of work; the others pass false
        // and need no nonce.
        const bool fCheckPow = fMine || c.fFailPow;
        // Comes after the change, since a new time or merkle root gives a new header hash. The
        // second argument asks for a nonce that meets the target, or for one that misses it.
        if (fCheckPow) chaintest::SetNonce(block, !c.fFailPow);

        CBlock stored = block; // unmarked by the check below
        CValidationState state;
        const bool ok = CheckBlock(block, state, fCheckPow, true);
        EXPECT_EQ(ok, std::string(c.reason).empty());
        // On main the valid cases run without the proof of work check, so they pass and still stay
        // unmarked.
        EXPECT_EQ(block.fChecked, ok && fCheckPow);

        // A block stored once meets every rule but the clock's again, and stays unmarked.
        const bool fClockOnly = std::string(c.reason) == "time-too-new";
        CValidationState stateStored;
        EXPECT_EQ(CheckStoredBlock(stored, stateStored, fCheckPow, true), ok || fClockOnly);
        EXPECT_FALSE(stored.fChecked);
        if (!ok && !fClockOnly) {
            EXPECT_EQ(stateStored.GetRejectReason(), c.reason);
        }
        if (ok) continue;
        // Starts at -1 so that an expected score of 0, as for time-too-new, shows that IsInvalid
        // really wrote it.
        int nDoS = -1;
        ASSERT_TRUE(state.IsInvalid(nDoS));
        EXPECT_EQ(state.GetRejectReason(), c.reason);
        EXPECT_EQ(state.GetRejectCode(), REJECT_INVALID);
        EXPECT_EQ(nDoS, c.nDoS);
        EXPECT_EQ(state.CorruptionPossible(), c.fCorruption);
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, CheckBlockPerNetwork, testing::Values("main", "regtest"));

// Checks with one flag off must not set fChecked, or a later full check would skip the part left
// out.
TEST(CheckBlock, PassedBlockIsNotCheckedAgainOnlyWhenBothFlagsWereSet)
{
    SelectParams("regtest");
    const MockTime now;
    CBlock block = MakeBlock(Spends(2), kNow);
    chaintest::SetNonce(block);
    CValidationState state;
    ASSERT_TRUE(CheckBlock(block, state, true, false));
    EXPECT_FALSE(block.fChecked);
    ASSERT_TRUE(CheckBlock(block, state, false, true));
    EXPECT_FALSE(block.fChecked);
    ASSERT_TRUE(CheckBlock(block, state, true, true));
    EXPECT_TRUE(block.fChecked);
    // The flag answers from now on, whatever became of the block.
    block.hashMerkleRoot = TestHash(1);
    // The merkle root is now wrong, yet the block passes because fChecked is still set; clearing
    // it below brings the real checks back.
    EXPECT_TRUE(CheckBlock(block, state, true, true));
    block.fChecked = false;
    EXPECT_FALSE(CheckBlock(block, state, true, true));
}

TEST(CheckBlock, HeaderFailureTextsReachTheLog)
{
    SelectParams("regtest");
    const MockTime now;
    // One second past the 7200 allowed. The nonce is searched afterwards, which leaves the clock
    // as the reason to fail.
    CBlock block = MakeBlock(Spends(1), kNow + 7201);
    chaintest::SetNonce(block);
    LogCapture log;
    CValidationState state;
    EXPECT_FALSE(CheckBlock(block, state));
    EXPECT_NE(log.Take().find("ERROR: CheckBlockHeader(): block timestamp too far in the future\n"),
              std::string::npos);
}

TEST(CheckBlock, SwiftLockConflictIsRefusedAndRememberedWhileTheSporkIsOn)
{
    SelectParams("regtest");
    const MockTime now;
    const std::vector<CTransaction> txs = Spends(3);
    const COutPoint locked = txs[1].vin[0].prevout;
    struct Locks : chaintest::FixedSporks {
        Locks(std::set<int> active, COutPoint outpoint, uint256 holder)
            : FixedSporks(std::move(active)), outpoint(outpoint), holder(holder)
        {
        }
        bool GetLockedOutPointTxHash(const COutPoint& o, uint256& hashTxRet) const override
        {
            // Only the one outpoint is reported as locked; for others hashTxRet is left untouched.
            if (o != outpoint) return false;
            hashTxRet = holder;
            return true;
        }
        COutPoint outpoint;
        uint256 holder;
    };

    CBlock block = MakeBlock(txs, kNow);
    chaintest::SetNonce(block);
    {
        // Locked to the very transaction that spends it: no conflict.
        const chaintest::ScopedMasternodeHooks hooks(
            std::make_shared<Locks>(std::set<int>{SPORK_3_SWIFTLOCK_BLOCK_FILTERING}, locked, txs[1].GetHash()));
        CValidationState state;
        // The merkle flag is false here and below, so a pass does not set fChecked and the same
        // block can be checked again under other hooks.
        EXPECT_TRUE(CheckBlock(block, state, true, false));
    }
    {
        // The lock now names a hash other than that of txs[1], which spends the outpoint, and this
        // makes the conflict.
        const chaintest::ScopedMasternodeHooks hooks(
            std::make_shared<Locks>(std::set<int>{SPORK_3_SWIFTLOCK_BLOCK_FILTERING}, locked, TestHash(99)));
        LogCapture log;
        CValidationState state;
        EXPECT_FALSE(CheckBlock(block, state, true, false));
        int nDoS = -1;
        ASSERT_TRUE(state.IsInvalid(nDoS));
        // The block is invalid but carries no score, unlike most failures in the table.
        EXPECT_EQ(nDoS, 0);
        EXPECT_EQ(state.GetRejectCode(), REJECT_INVALID);
        EXPECT_EQ(state.GetRejectReason(), "conflict-tx-lock");
        EXPECT_NE(log.Take().find("ERROR: CheckBlock(QVX): transaction " + txs[1].GetHash().ToString() +
                                    " conflicts with transaction lock " + TestHash(99).ToString() + "\n"),
                  std::string::npos);
        LOCK(cs_main);
        // Asserted before the lookup below, because operator[] would insert a missing entry.
        ASSERT_EQ(mapRejectedBlocks.count(block.GetHash()), 1u);
        EXPECT_EQ(mapRejectedBlocks[block.GetHash()], kNow);
        // The map is global: without this the check for an empty map in the next scope would fail.
        mapRejectedBlocks.erase(block.GetHash());
    }
    {
        // With the spork off the lock is not looked at.
        const chaintest::ScopedMasternodeHooks hooks(std::make_shared<Locks>(std::set<int>{}, locked, TestHash(99)));
        LogCapture log;
        CValidationState state;
        EXPECT_TRUE(CheckBlock(block, state, true, false));
        EXPECT_NE(log.Take().find("CheckBlock(QVX): spork is off, skipping transaction locking checks\n"),
                  std::string::npos);
        EXPECT_TRUE(mapRejectedBlocks.empty());
    }
}
