// Finality, signature-operation counts, the input value rules and applying a transaction to coins.
#include "chain/sigops.h"
#include "chain/tx_finality.h"
#include "chain/tx_inputs.h"
#include "chain/update_coins.h"
#include "chain/validation_state.h"
#include "crypto/hash.h"
#include "primitives/undo.h"
#include "tx_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using chaintest::MakeCoinbase;
using chaintest::MakeTx;
using chaintest::TestCoinsView;
using chaintest::TestHash;

namespace {

// Sets the sequence of the second input alone; the first keeps what MakeTx gave it. One input that
// is not final is enough to keep the lock time in force.
CTransaction WithLockTime(uint32_t nLockTime, uint32_t nSequence)
{
    CMutableTransaction tx = MakeTx({COutPoint(TestHash(1), 0), COutPoint(TestHash(2), 0)}, {1});
    tx.nLockTime = nLockTime;
    tx.vin[1].nSequence = nSequence;
    return CTransaction(tx);
}

} // namespace

TEST(IsFinalTx, HeightAndTimeLocksAndTheSequenceEscape)
{
    // One below the final value, which leaves the lock time in effect.
    constexpr uint32_t kOpen = 0xfffffffe;
    constexpr uint32_t kFinal = CTxIn::SEQUENCE_FINAL;
    struct Case {
        uint32_t nLockTime;
        uint32_t nSequence;
        int nHeight;
        int64_t nTime;
        bool fFinal;
    };
    // Locks below 500000000 are heights and the rest are times, each compared strictly: 100 passes
    // at height 101 but not at 100. In the last row 4294967296 exceeds 0xffffffff by one, which a
    // 32-bit comparison would have cut to 0.
    const Case cases[] = {
        {0, kOpen, 0, 0, true},
        {100, kOpen, 101, 0, true},
        {100, kOpen, 100, 2000000000, false},  // a height lock ignores the time
        {100, kFinal, 100, 0, true},           // all sequences final
        {499999999, kOpen, 500000000, 0, true}, // still a height
        {499999999, kOpen, 499999999, 2000000000, false},
        {500000000, kOpen, 2000000000, 500000000, false}, // a time: the height plays no part
        {500000000, kOpen, 0, 500000001, true},
        {0xffffffff, kOpen, 0, 4294967296LL, true}, // compared as a signed 64-bit number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lock " << c.nLockTime << " height " << c.nHeight << " time " << c.nTime);
        EXPECT_EQ(IsFinalTx(WithLockTime(c.nLockTime, c.nSequence), c.nHeight, c.nTime), c.fFinal);
    }
}

// Adds up input and output scripts without running them: 2 from the input, 20 for the multisig
// whatever number stands before it, and 1 from the other output make 23.
TEST(SigOpCount, LegacyCountsEveryScriptInaccurately)
{
    CMutableTransaction tx = MakeTx({COutPoint(TestHash(1), 0)}, {1, 1});
    tx.vin[0].scriptSig = CScript() << OP_CHECKSIG << OP_CHECKSIGVERIFY;
    tx.vout[0].scriptPubKey = CScript() << OP_2 << OP_CHECKMULTISIG; // 20 when counted inaccurately
    tx.vout[1].scriptPubKey = CScript() << OP_CHECKSIG;
    EXPECT_EQ(GetLegacySigOpCount(CTransaction(tx)), 23u);
}

// The accurate count reads the number in front of OP_CHECKMULTISIG, so OP_3 counts as 3 and not
// 20. The redeem script is found as the last item the input script pushes, which is why it goes in
// as one piece of data.
TEST(SigOpCount, PayToScriptHashCountsTheRedeemScripts)
{
    const CScript redeem = CScript() << OP_2 << OP_CHECKSIG << OP_3 << OP_CHECKMULTISIG; // 1 + 3 accurately
    const uint160 id = Hash160(redeem.begin(), redeem.end());
    const CScript p2sh = CScript() << OP_HASH160 << std::vector<unsigned char>(id.begin(), id.end()) << OP_EQUAL;

    TestCoinsView view;
    const COutPoint a = view.Add(1, 10, 1, false, p2sh);
    const COutPoint b = view.Add(2, 10, 1, false, CScript() << OP_CHECKSIG); // not a script hash: not counted
    CMutableTransaction tx = MakeTx({a, b}, {1});
    tx.vin[0].scriptSig = CScript() << std::vector<unsigned char>(redeem.begin(), redeem.end());
    tx.vin[1].scriptSig = CScript() << OP_CHECKSIG;
    EXPECT_EQ(GetP2SHSigOpCount(CTransaction(tx), view.cache), 4u);
    // A coinbase spends no real coin, so there is no script to look up and the count is zero.
    EXPECT_EQ(GetP2SHSigOpCount(CTransaction(MakeCoinbase(CScript() << OP_1 << OP_2, 1)), view.cache), 0u);
}

// Coins sit at height 10, so the depth is the spending height less 10: a coinbase is refused at
// 14, depth 4, and accepted at 15, depth 5. An early coinbase spend scores 0, since the same
// transaction becomes valid later, while the value errors score 100. Amounts in the debug text are
// in whole coins, 50000000 showing as 0.50.
TEST(CheckTxInputs, ReasonsScoresAndDebugTexts)
{
    struct Case {
        const char* name;
        std::vector<std::pair<CAmount, bool>> coins; // value, coinbase; all at height 10
        CAmount nValueOut;
        int nSpendHeight;
        unsigned int nCode;
        const char* reason;
        int nDoS;
        const char* debug;
    };
    const std::vector<Case> cases = {
        {"coinbase at depth 4", {{5, true}}, 5, 14, REJECT_INVALID, "bad-txns-premature-spend-of-coinbase", 0,
         "tried to spend coinbase at depth 4"},
        {"coinbase at depth 5", {{5, true}}, 5, 15, 0, "", 0, ""},
        {"ordinary coin at depth 0", {{5, false}}, 5, 10, 0, "", 0, ""},
        {"input value above the bound", {{MAX_MONEY + 1, false}}, 1, 20, REJECT_INVALID,
         "bad-txns-inputvalues-outofrange", 100, ""},
        {"negative input value", {{-2, false}}, 0, 20, REJECT_INVALID, "bad-txns-inputvalues-outofrange", 100, ""},
        {"input sum above the bound", {{MAX_MONEY, false}, {1, false}}, 1, 20, REJECT_INVALID,
         "bad-txns-inputvalues-outofrange", 100, ""},
        {"outputs above inputs", {{50000000, false}}, 100000000, 20, REJECT_INVALID, "bad-txns-in-belowout", 100,
         "value in (0.50) < value out (1.00)"},
        {"all value to the fee", {{MAX_MONEY, false}}, 0, 20, 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCoinsView view;
        std::vector<COutPoint> prevouts;
        // The loop index gives each coin its own outpoint, so a row with two coins really has two
        // inputs.
        for (size_t i = 0; i < c.coins.size(); i++)
            prevouts.push_back(view.Add(static_cast<uint32_t>(i), c.coins[i].first, 10, c.coins[i].second));
        const CTransaction tx(MakeTx(prevouts, {c.nValueOut}));
        CValidationState state;
        const bool ok = Consensus::CheckTxInputs(tx, state, view.cache, c.nSpendHeight);
        EXPECT_EQ(ok, std::string(c.reason).empty());
        // The remaining checks read the details of a rejection, which a passing row does not have.
        if (ok) continue;
        int nDoS = -1;
        ASSERT_TRUE(state.IsInvalid(nDoS));
        EXPECT_EQ(nDoS, c.nDoS);
        EXPECT_EQ(state.GetRejectCode(), c.nCode);
        EXPECT_EQ(state.GetRejectReason(), c.reason);
        EXPECT_EQ(state.GetDebugMessage(), c.debug);
    }
}

// An input that can't be found may simply not have arrived yet, so the state is invalid but has no
// score, code or reason; callers can recognise it by the debug text alone.
TEST(CheckTxInputs, MissingInputIsInvalidWithoutCodeOrScore)
{
    TestCoinsView view;
    const COutPoint present = view.Add(1, 10, 1, false);
    const CTransaction tx(MakeTx({present, COutPoint(TestHash(9), 0)}, {1}));
    CValidationState state;
    EXPECT_FALSE(Consensus::CheckTxInputs(tx, state, view.cache, 100));
    int nDoS = -1;
    ASSERT_TRUE(state.IsInvalid(nDoS));
    EXPECT_EQ(nDoS, 0);
    EXPECT_EQ(state.GetRejectCode(), 0u);
    EXPECT_EQ(state.GetRejectReason(), "");
    EXPECT_EQ(state.GetDebugMessage(), "Inputs unavailable");
}

TEST(UpdateCoins, SpendsInputsIntoTheUndoRecordAndAddsTheOutputs)
{
    TestCoinsView view;
    const COutPoint a = view.Add(1, 7, 3, true);
    const COutPoint b = view.Add(2, 9, 4, false);
    // Spends the coins in the opposite order to that in which they were added, so the undo record
    // shows whether it follows the inputs.
    const CTransaction tx(MakeTx({b, a}, {6, 8}));

    CTxSpentCoins undo;
    UpdateCoins(tx, view.cache, undo, 12);
    ASSERT_EQ(undo.vspent.size(), 2u);
    // Input order, with each coin's height and coinbase flag.
    EXPECT_EQ(undo.vspent[0].out.nValue, 9);
    EXPECT_EQ(undo.vspent[0].nHeight, 4u);
    EXPECT_FALSE(undo.vspent[0].IsCoinBase());
    EXPECT_EQ(undo.vspent[1].out.nValue, 7);
    EXPECT_EQ(undo.vspent[1].nHeight, 3u);
    EXPECT_TRUE(undo.vspent[1].IsCoinBase());

    EXPECT_FALSE(view.cache.HaveCoin(a));
    EXPECT_FALSE(view.cache.HaveCoin(b));
    for (uint32_t n = 0; n < 2; n++) {
        const Coin& coin = view.cache.AccessCoin(COutPoint(tx.GetHash(), n));
        ASSERT_FALSE(coin.IsSpent());
        // New coins take the height passed to UpdateCoins, not that of the coins they came from.
        EXPECT_EQ(coin.nHeight, 12u);
        EXPECT_FALSE(coin.IsCoinBase());
    }
}

// A coinbase has no coin to restore, so its undo record stays empty, but its output still goes
// into the view with the coinbase flag set.
TEST(UpdateCoins, CoinbaseLeavesNoUndoEntries)
{
    TestCoinsView view;
    const CTransaction coinbase(MakeCoinbase(CScript() << OP_1 << OP_2, 50));
    CTxSpentCoins undo;
    UpdateCoins(coinbase, view.cache, undo, 7);
    EXPECT_TRUE(undo.vspent.empty());
    const Coin& coin = view.cache.AccessCoin(COutPoint(coinbase.GetHash(), 0));
    EXPECT_TRUE(coin.IsCoinBase());
    EXPECT_EQ(coin.nHeight, 7u);

    // The form without a record does the same to the view.
    const CTransaction spend(MakeTx({COutPoint(coinbase.GetHash(), 0)}, {40}));
    // Spends the coinbase one block after it was made, which works because UpdateCoins does not
    // check maturity; such rules have to be checked before it is called.
    UpdateCoins(spend, view.cache, 8);
    EXPECT_FALSE(view.cache.HaveCoin(COutPoint(coinbase.GetHash(), 0)));
    EXPECT_TRUE(view.cache.HaveCoin(COutPoint(spend.GetHash(), 0)));
}
