/*
 * Checks the rules a transaction must meet on its own, with no view of the coins it spends. A
 * table builds one transaction per rule or limit and compares the verdict, reject reason and
 * score; some rows break two rules at once, to fix which is reported first. The size limit has a
 * test of its own, because its transaction must be grown to an exact length.
 */
#include "chain/consensus_limits.h"
#include "chain/tx_check.h"
#include "chain/validation_state.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "tx_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using chaintest::MakeCoinbase;
using chaintest::MakeTx;
using chaintest::TestHash;

namespace {

// OP_NOP is a single byte, so n opcodes make a script of exactly n bytes.
CScript ScriptOfSize(size_t n)
{
    CScript script;
    for (size_t i = 0; i < n; i++) script.push_back(static_cast<unsigned char>(OP_NOP));
    return script;
}

// One row of the table. build is called inside the loop, so a transaction is made when its row is
// run.
struct TxCase {
    const char* name;
    std::function<CMutableTransaction()> build;
    const char* reason; // "" for a transaction that passes
    int nDoS;
};

const COutPoint kA(TestHash(1), 0);
const COutPoint kB(TestHash(2), 0);

} // namespace

// The reason reported is that of the first rule broken, so the order of the rules is part of the
// behaviour. The limits are inclusive: MAX_MONEY itself passes as a single output, and adding a
// second output of 1 fails on the total.
TEST(CheckTransaction, ReasonsScoresAndOrderOfTheRules)
{
    const std::vector<TxCase> cases = {
        {"no inputs or outputs: inputs first", [] { return MakeTx({}, {}); }, "bad-txns-vin-empty", 10},
        {"no outputs", [] { return MakeTx({kA}, {}); }, "bad-txns-vout-empty", 10},
        {"negative output", [] { return MakeTx({kA}, {1, -1}); }, "bad-txns-vout-negative", 100},
        {"output above the bound", [] { return MakeTx({kA}, {MAX_MONEY + 1}); }, "bad-txns-vout-toolarge", 100},
        {"one output of exactly the bound", [] { return MakeTx({kA}, {MAX_MONEY}); }, "", 0},
        {"outputs summing past the bound", [] { return MakeTx({kA}, {MAX_MONEY, 1}); },
         "bad-txns-txouttotal-toolarge", 100},
        {"value rules come before duplicate inputs", [] { return MakeTx({kA, kA}, {-1}); }, "bad-txns-vout-negative",
         100},
        {"same outpoint twice", [] { return MakeTx({kA, kB, kA}, {1}); }, "bad-txns-inputs-duplicate", 100},
        {"same outpoint index differs", [] { return MakeTx({kA, COutPoint(kA.hash, 1)}, {1}); }, "", 0},
        {"two null outpoints are duplicates", [] { return MakeTx({COutPoint(), COutPoint()}, {1}); },
         "bad-txns-inputs-duplicate", 100},
        {"null outpoint beside a real one", [] { return MakeTx({kA, COutPoint()}, {1}); }, "bad-txns-prevout-null",
         10},
        {"coinbase script of 1 byte", [] { return MakeCoinbase(ScriptOfSize(1), 1); }, "bad-cb-length", 100},
        {"coinbase script of 2 bytes", [] { return MakeCoinbase(ScriptOfSize(2), 1); }, "", 0},
        {"coinbase script of 100 bytes", [] { return MakeCoinbase(ScriptOfSize(100), 1); }, "", 0},
        {"coinbase script of 101 bytes", [] { return MakeCoinbase(ScriptOfSize(101), 1); }, "bad-cb-length", 100},
    };
    for (const TxCase& c : cases) {
        SCOPED_TRACE(c.name);
        CValidationState state;
        const bool ok = CheckTransaction(CTransaction(c.build()), state);
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(state.IsValid());
            continue;
        }
        EXPECT_FALSE(ok);
        // Starts at a value no row expects, so a score that was never filled in would show up.
        int nDoS = -1;
        ASSERT_TRUE(state.IsInvalid(nDoS));
        EXPECT_EQ(state.GetRejectReason(), c.reason);
        EXPECT_EQ(nDoS, c.nDoS);
        EXPECT_EQ(state.GetRejectCode(), REJECT_INVALID);
        EXPECT_TRUE(state.GetDebugMessage().empty());
        EXPECT_FALSE(state.CorruptionPossible());
    }
}

TEST(CheckTransaction, SizeBoundIsTheNetworkSerializedSize)
{
    // Grow the input script until the transaction is exactly at the bound, then one byte past it.
    CMutableTransaction tx = MakeTx({kA}, {1});
    const size_t nBase = ::GetSerializeSize(CTransaction(tx), SER_NETWORK, PROTOCOL_VERSION);
    // The script's length prefix takes 5 bytes instead of 1 from 65536 bytes on.
    tx.vin[0].scriptSig = ScriptOfSize(MAX_TX_SIZE - nBase - 4);
    // Guards the arithmetic above: if the base size or prefix width were off, the two checks that
    // follow would not sit on either side of the limit.
    ASSERT_EQ(::GetSerializeSize(CTransaction(tx), SER_NETWORK, PROTOCOL_VERSION), MAX_TX_SIZE);
    CValidationState atBound;
    EXPECT_TRUE(CheckTransaction(CTransaction(tx), atBound));

    // The length prefix keeps its width here, so one more opcode adds exactly one byte.
    tx.vin[0].scriptSig.push_back(static_cast<unsigned char>(OP_NOP));
    CValidationState over;
    EXPECT_FALSE(CheckTransaction(CTransaction(tx), over));
    EXPECT_EQ(over.GetRejectReason(), "bad-txns-oversize");
    int nDoS = 0;
    // Called for its output argument, which receives the score.
    over.IsInvalid(nDoS);
    EXPECT_EQ(nDoS, 100);
}
