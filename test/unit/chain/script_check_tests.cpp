/*
 * Runs single script checks on transactions signed by test keys and looks at both results of a
 * check: the returned bool and the error kept for later. A check is built from the script being
 * spent, the spending transaction, an input index and the flags; calling it runs the scripts, and
 * the error can be read afterwards. The second test swaps checks before and after running them, to
 * show that a result moves with its check.
 */
#include "chain/script_check.h"
#include "script/script_flags.h"
#include "signed_tx_util.h"
#include "tx_test_util.h"

#include <gtest/gtest.h>

using chaintest::MakeTx;
using chaintest::TestHash;
using chaintest::TestSigner;

TEST(ScriptCheck, VerifiesTheInputAgainstTheCopiedScriptAndKeepsTheError)
{
    const TestSigner signer(3);
    CMutableTransaction mtx = MakeTx({COutPoint(TestHash(1), 0), COutPoint(TestHash(2), 0)}, {5});
    signer.SignAll(mtx);
    const CTransaction tx(mtx);

    CScriptCheck good(signer.scriptPubKey, tx, 1, STANDARD_SCRIPT_VERIFY_FLAGS, false);
    EXPECT_TRUE(good());
    EXPECT_EQ(good.GetScriptError(), SCRIPT_ERR_OK);

    // Another key's script: the key hash does not match.
    const TestSigner other(4);
    CScriptCheck bad(other.scriptPubKey, tx, 0, STANDARD_SCRIPT_VERIFY_FLAGS, false);
    EXPECT_FALSE(bad());
    EXPECT_EQ(bad.GetScriptError(), SCRIPT_ERR_EQUALVERIFY);

    // A changed output breaks every signature.
    mtx.vout[0].nValue = 6;
    const CTransaction changed(mtx);
    // The public key still hashes to the script's value here, so execution gets past the key-hash
    // comparison and the failed signature leaves false on the stack. That is why the error differs
    // from the one above.
    CScriptCheck stale(signer.scriptPubKey, changed, 0, MANDATORY_SCRIPT_VERIFY_FLAGS, false);
    EXPECT_FALSE(stale());
    EXPECT_EQ(stale.GetScriptError(), SCRIPT_ERR_EVAL_FALSE);
}

TEST(ScriptCheck, SwapExchangesEveryField)
{
    const TestSigner signer(5);
    CMutableTransaction mtx = MakeTx({COutPoint(TestHash(1), 0)}, {5});
    signer.SignAll(mtx);
    const CTransaction tx(mtx);

    CScriptCheck target;
    EXPECT_EQ(target.GetScriptError(), SCRIPT_ERR_UNKNOWN_ERROR);
    CScriptCheck check(signer.scriptPubKey, tx, 0, STANDARD_SCRIPT_VERIFY_FLAGS, false);
    target.swap(check);
    EXPECT_TRUE(target());
    EXPECT_EQ(check.GetScriptError(), SCRIPT_ERR_UNKNOWN_ERROR);

    // The result travels with the check.
    CScriptCheck failed(CScript() << OP_FALSE, tx, 0, STANDARD_SCRIPT_VERIFY_FLAGS, false);
    EXPECT_FALSE(failed());
    target.swap(failed);
    EXPECT_EQ(target.GetScriptError(), SCRIPT_ERR_EVAL_FALSE);
    // target had run successfully before the swap, so its OK result is now here.
    EXPECT_EQ(failed.GetScriptError(), SCRIPT_ERR_OK);
}
