#include "chain/check_inputs.h"
#include "chain/check_queue.h"
#include "chain/chainstate_globals.h"
#include "chain/script_check_threads.h"
#include "chain/validation_state.h"
#include "header_tree.h"
#include "script/script_flags.h"
#include "script/sighash.h"
#include "signed_tx_util.h"
#include "tx_test_util.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <string>
#include <vector>

using chaintest::MakeTx;
using chaintest::TestSigner;

namespace {

// The same pushes, the first one (the signature) in the longer OP_PUSHDATA1 form that the
// minimal-data rule forbids.
CScript WithNonMinimalFirstPush(const CScript& scriptSig)
{
    CScript::const_iterator pc = scriptSig.begin();
    opcodetype opcode;
    std::vector<unsigned char> sig, pubkey;
    EXPECT_TRUE(scriptSig.GetOp(pc, opcode, sig));
    EXPECT_TRUE(scriptSig.GetOp(pc, opcode, pubkey));
    CScript out;
    out.push_back(static_cast<unsigned char>(OP_PUSHDATA1));
    out.push_back(static_cast<unsigned char>(sig.size()));
    out.insert(out.end(), sig.begin(), sig.end());
    return out << pubkey;
}

// Coins of one key at height 1 beneath a best block at height 20 that mapBlockIndex knows, so
// that the spend height is 21.
class CheckInputsTest : public testing::Test
{
protected:
    CheckInputsTest() : tree(mapBlockIndex)
    {
        const std::vector<CBlockIndex*> chain = tree.Chain(20);
        view.cache.SetBestBlock(chain.back()->GetBlockHash());
    }

    // A signed transaction spending n fresh coins of 1000 each into one output.
    CTransaction SignedSpend(unsigned int n, CAmount nFee = 10)
    {
        std::vector<COutPoint> prevouts;
        for (unsigned int i = 0; i < n; i++) prevouts.push_back(view.Add(nextCoin++, 1000, 1, false, signer.scriptPubKey));
        CMutableTransaction tx = MakeTx(prevouts, {1000 * static_cast<CAmount>(n) - nFee});
        signer.SignAll(tx);
        return CTransaction(tx);
    }

    // state's verdict as "code/reason/DoS"; "ok" when valid.
    static std::string Verdict(bool ok, const CValidationState& state)
    {
        if (ok) return state.IsValid() ? "ok" : "ok with a filled state";
        int nDoS = -1;
        state.IsInvalid(nDoS);
        return std::to_string(state.GetRejectCode()) + "/" + state.GetRejectReason() + "/" + std::to_string(nDoS);
    }

    std::string CheckInline(const CTransaction& tx, unsigned int flags = STANDARD_SCRIPT_VERIFY_FLAGS)
    {
        CValidationState state;
        const bool ok = CheckInputs(tx, state, view.cache, true, flags, false);
        return Verdict(ok, state);
    }

    headertree::HeaderTree tree;
    chaintest::TestCoinsView view;
    TestSigner signer{7};
    uint32_t nextCoin = 100;
};

} // namespace

TEST_F(CheckInputsTest, CoinbasePassesWithoutLookingAtCoins)
{
    // An empty view whose best block no index knows: any lookup would stop the test.
    chaintest::TestCoinsView empty;
    CValidationState state;
    const CTransaction coinbase(chaintest::MakeCoinbase(CScript() << OP_1 << OP_2, 50));
    EXPECT_TRUE(CheckInputs(coinbase, state, empty.cache, true, STANDARD_SCRIPT_VERIFY_FLAGS, false));
}

TEST_F(CheckInputsTest, ValueRulesComeFirstAtTheViewsSpendHeight)
{
    // A coinbase coin at height 17 is 4 deep at spend height 21.
    const COutPoint young = view.Add(1, 1000, 17, true, signer.scriptPubKey);
    CMutableTransaction tx = MakeTx({young}, {900});
    signer.SignAll(tx);
    CValidationState state;
    EXPECT_FALSE(CheckInputs(CTransaction(tx), state, view.cache, true, STANDARD_SCRIPT_VERIFY_FLAGS, false));
    EXPECT_EQ(state.GetRejectReason(), "bad-txns-premature-spend-of-coinbase");
    EXPECT_EQ(state.GetDebugMessage(), "tried to spend coinbase at depth 4");

    const COutPoint old = view.Add(2, 1000, 16, true, signer.scriptPubKey);
    CMutableTransaction ripe = MakeTx({old}, {900});
    signer.SignAll(ripe);
    EXPECT_EQ(CheckInline(CTransaction(ripe)), "ok");
}

TEST_F(CheckInputsTest, ScriptFailuresAreNonStandardOrInvalidByTheFlagsTheyBreak)
{
    const std::string nonMinimal = ScriptErrorString(SCRIPT_ERR_MINIMALDATA);
    const std::string evalFalse = ScriptErrorString(SCRIPT_ERR_EVAL_FALSE);

    EXPECT_EQ(CheckInline(SignedSpend(2)), "ok");

    // Breaks only the minimal-data rule: non-standard, no score.
    CMutableTransaction policyOnly(SignedSpend(1));
    policyOnly.vin[0].scriptSig = WithNonMinimalFirstPush(policyOnly.vin[0].scriptSig);
    EXPECT_EQ(CheckInline(CTransaction(policyOnly)), "64/non-mandatory-script-verify-flag (" + nonMinimal + ")/0");
    // Under the mandatory flags alone it is valid.
    EXPECT_EQ(CheckInline(CTransaction(policyOnly), MANDATORY_SCRIPT_VERIFY_FLAGS), "ok");

    // A signature over other outputs fails whatever the flags.
    CMutableTransaction changed(SignedSpend(3));
    changed.vout[0].nValue -= 1;
    EXPECT_EQ(CheckInline(CTransaction(changed)), "16/mandatory-script-verify-flag-failed (" + evalFalse + ")/100");
    EXPECT_EQ(CheckInline(CTransaction(changed), MANDATORY_SCRIPT_VERIFY_FLAGS),
              "16/mandatory-script-verify-flag-failed (" + evalFalse + ")/100");

    // Both faults: the reason names the error under the full flags, found first.
    changed.vin[1].scriptSig = WithNonMinimalFirstPush(changed.vin[1].scriptSig);
    EXPECT_EQ(CheckInline(CTransaction(changed)), "16/mandatory-script-verify-flag-failed (" + evalFalse + ")/100");
    changed.vin[0].scriptSig = WithNonMinimalFirstPush(changed.vin[0].scriptSig);
    EXPECT_EQ(CheckInline(CTransaction(changed)), "16/mandatory-script-verify-flag-failed (" + nonMinimal + ")/100");
}

// Transactions with enough inputs to share a signature-hash cache among their checks get the
// verdicts of small ones, with the fault on an input in the middle or the last one.
TEST_F(CheckInputsTest, ManyInputTransactionsGetTheSameVerdicts)
{
    const std::string nonMinimal = ScriptErrorString(SCRIPT_ERR_MINIMALDATA);
    const std::string evalFalse = ScriptErrorString(SCRIPT_ERR_EVAL_FALSE);
    for (unsigned int n : {4u, 9u, 40u}) {
        SCOPED_TRACE(n);
        const CTransaction good = SignedSpend(n);
        EXPECT_EQ(CheckInline(good), "ok");
        EXPECT_EQ(CheckInline(good, MANDATORY_SCRIPT_VERIFY_FLAGS), "ok");
        for (unsigned int nBad : {n / 2, n - 1}) {
            CMutableTransaction policyOnly(good);
            policyOnly.vin[nBad].scriptSig = WithNonMinimalFirstPush(policyOnly.vin[nBad].scriptSig);
            EXPECT_EQ(CheckInline(CTransaction(policyOnly)),
                      "64/non-mandatory-script-verify-flag (" + nonMinimal + ")/0");
            EXPECT_EQ(CheckInline(CTransaction(policyOnly), MANDATORY_SCRIPT_VERIFY_FLAGS), "ok");
        }
        CMutableTransaction changed(good);
        changed.vout[0].nValue -= 1;
        EXPECT_EQ(CheckInline(CTransaction(changed)), "16/mandatory-script-verify-flag-failed (" + evalFalse + ")/100");
    }
}

TEST_F(CheckInputsTest, RetryKeepsTheReplayProtectionFlag)
{
    // A signature without the fork id, pushed in the non-minimal form: the retry must still
    // demand the fork id, so the input stays invalid rather than merely non-standard.
    const COutPoint coin = view.Add(1, 1000, 1, false, signer.scriptPubKey);
    CMutableTransaction tx = MakeTx({coin}, {900});
    const uint256 hash = SignatureHash(signer.scriptPubKey, CTransaction(tx), 0, SIGHASH_ALL, 0);
    std::vector<unsigned char> sig;
    ASSERT_TRUE(signer.key.Sign(hash, sig));
    sig.push_back(SIGHASH_ALL);
    const CPubKey key = signer.key.GetPubKey();
    const std::vector<unsigned char> pubkey(key.begin(), key.end());
    tx.vin[0].scriptSig = WithNonMinimalFirstPush(CScript() << sig << pubkey);

    EXPECT_EQ(CheckInline(CTransaction(tx)),
              "16/mandatory-script-verify-flag-failed (" + std::string(ScriptErrorString(SCRIPT_ERR_MINIMALDATA)) +
                  ")/100");
    // Without the fork-id rule the old signature hash is fine.
    EXPECT_EQ(CheckInline(CTransaction(tx), SCRIPT_VERIFY_P2SH), "ok");
}

TEST_F(CheckInputsTest, RetryKeepsThePayToScriptHashFlag)
{
    // A script-hash output whose redeem script leaves false, its push in the non-minimal form:
    // without the script-hash rule the retry would see only the matching hash and pass.
    const CScript redeem = CScript() << OP_0;
    const CScript p2sh = GetScriptForDestination(CScriptID(redeem));
    const COutPoint coin = view.Add(1, 1000, 1, false, p2sh);
    CMutableTransaction tx = MakeTx({coin}, {900});
    CScript scriptSig;
    scriptSig.push_back(static_cast<unsigned char>(OP_PUSHDATA1));
    scriptSig.push_back(static_cast<unsigned char>(redeem.size()));
    scriptSig.insert(scriptSig.end(), redeem.begin(), redeem.end());
    tx.vin[0].scriptSig = scriptSig;

    EXPECT_EQ(CheckInline(CTransaction(tx)),
              "16/mandatory-script-verify-flag-failed (" + std::string(ScriptErrorString(SCRIPT_ERR_MINIMALDATA)) +
                  ")/100");
    EXPECT_EQ(CheckInline(CTransaction(tx), SCRIPT_ENABLE_SIGHASH_FORKID), "ok");
}

TEST_F(CheckInputsTest, DeferredChecksAreReturnedNotRunAndSkippedWithoutScriptChecks)
{
    CMutableTransaction bad(SignedSpend(4));
    bad.vout[0].nValue -= 1;
    const CTransaction tx(bad);

    std::vector<CScriptCheck> checks;
    CValidationState state;
    EXPECT_TRUE(CheckInputs(tx, state, view.cache, true, STANDARD_SCRIPT_VERIFY_FLAGS, false, &checks));
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_FALSE(checks[0]());
    EXPECT_EQ(checks[0].GetScriptError(), SCRIPT_ERR_EVAL_FALSE);

    std::vector<CScriptCheck> none;
    EXPECT_TRUE(CheckInputs(tx, state, view.cache, false, STANDARD_SCRIPT_VERIFY_FLAGS, false, &none));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(CheckInputs(tx, state, view.cache, false, STANDARD_SCRIPT_VERIFY_FLAGS, false));
    EXPECT_TRUE(state.IsValid());
}

TEST_F(CheckInputsTest, SameVerdictInlineAndOnEveryThreadCount)
{
    // A block's worth of spends; in the second set one input in the middle is broken.
    std::vector<CTransaction> good, broken;
    for (int i = 0; i < 12; i++) good.push_back(SignedSpend(6));
    broken = good;
    CMutableTransaction changed(broken[7]);
    changed.vin[3].scriptSig = CScript() << OP_0 << OP_0;
    broken[7] = CTransaction(changed);

    auto inlineVerdict = [&](const std::vector<CTransaction>& txs) {
        for (const CTransaction& tx : txs) {
            CValidationState state;
            if (!CheckInputs(tx, state, view.cache, true, MANDATORY_SCRIPT_VERIFY_FLAGS, false)) return false;
        }
        return true;
    };
    ASSERT_TRUE(inlineVerdict(good));
    ASSERT_FALSE(inlineVerdict(broken));

    for (int nWorkers = 1; nWorkers <= 15; nWorkers++) {
        SCOPED_TRACE(nWorkers);
        CCheckQueue<CScriptCheck> queue(SCRIPT_CHECK_BATCH_SIZE);
        boost::thread_group workers;
        for (int i = 0; i < nWorkers; i++) workers.create_thread([&] { queue.Loop(false); });
        for (const std::vector<CTransaction>* txs : {&good, &broken}) {
            CCheckQueueControl<CScriptCheck> control(&queue);
            for (const CTransaction& tx : *txs) {
                std::vector<CScriptCheck> checks;
                CValidationState state;
                ASSERT_TRUE(CheckInputs(tx, state, view.cache, true, MANDATORY_SCRIPT_VERIFY_FLAGS, false, &checks));
                // The queue path reports no input: the state stays valid.
                EXPECT_TRUE(state.IsValid());
                control.Add(checks);
            }
            EXPECT_EQ(control.Wait(), txs == &good);
            EXPECT_TRUE(queue.IsIdle());
        }
        workers.interrupt_all();
        workers.join_all();
    }
}
