// Interpreter and checker behaviour that a case table cannot show: the signature removed from the
// script code, what the checkers are asked, the lock-time rules of the transaction checker, and
// that no input, however malformed, throws out of the engine.
#include "script_test_fixture.h"

#include "crypto/hash.h"
#include "primitives/script_num.h"
#include "script/interpreter.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace script_test;
using Bytes = std::vector<unsigned char>;

Bytes PubBytes(int i)
{
    const CPubKey pub = TestKey(i).GetPubKey();
    return Bytes(pub.begin(), pub.end());
}

// The spend has one input, at index 0, and depends on scriptPubKey only through the hash of the
// funding transaction in its prevout.
CTransaction SpendOf(const CScript& scriptPubKey, const CScript& scriptSig = CScript())
{
    return CTransaction(BuildSpendingTransaction(scriptSig, CTransaction(BuildCreditingTransaction(scriptPubKey))));
}

// A signature that the output script itself carries is removed from the script code before
// hashing, fork-id signatures included.
TEST(Interpreter, SignatureIsRemovedFromTheScriptCode)
{
    const unsigned int flags = SCRIPT_ENABLE_SIGHASH_FORKID | SCRIPT_VERIFY_STRICTENC;
    const Bytes pub = PubBytes(1);
    // What is left of the output script below once the push of the signature is taken out; the
    // OP_DROP that followed it stays. The signature cannot cover itself, so it has to be made over
    // this shorter script.
    const CScript codeWithout = CScript() << OP_DROP << pub << OP_CHECKSIG;
    // The spend's digest does not depend on the output script, only on the script code.
    const CTransaction spend = SpendOf(CScript());
    // The same flags go to SignatureHash here and to EvalScript below, so that signer and checker
    // compute the same digest.
    const uint256 hash = SignatureHash(codeWithout, spend, 0, SIGHASH_ALL | SIGHASH_FORKID, static_cast<int>(flags));
    Bytes sig;
    ASSERT_TRUE(TestKey(1).Sign(hash, sig));
    sig.push_back(SIGHASH_ALL | SIGHASH_FORKID);

    const CScript scriptPubKey = CScript() << sig << OP_DROP << pub << OP_CHECKSIG;
    // The script pushes its own copy of the signature and drops it again, so OP_CHECKSIG finds
    // this first copy beneath the key.
    std::vector<Bytes> stack{sig};
    ScriptError err;
    ASSERT_TRUE(EvalScript(stack, scriptPubKey, flags, TransactionSignatureChecker(&spend, 0), &err))
        << ScriptErrorString(err);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_TRUE(CastToBool(stack[0]));
}

// Records what the interpreter hands to the curve.
class CountingChecker : public TransactionSignatureChecker
{
public:
    using TransactionSignatureChecker::TransactionSignatureChecker;
    // Counts the call and passes it on, so the verdict is that of the real checker.
    bool VerifySignature(const std::vector<unsigned char>& vchSig, const CPubKey& pubkey,
                         const uint256& sighash) const override
    {
        ++calls;
        return TransactionSignatureChecker::VerifySignature(vchSig, pubkey, sighash);
    }
    // Mutable because the overridden method is const.
    mutable int calls = 0;
};

TEST(TransactionSignatureChecker, RefusesUnusableKeysAndEmptySignaturesBeforeHashing)
{
    const CTransaction spend = SpendOf(CScript() << OP_TRUE);
    const CountingChecker checker(&spend, 0);
    // A well-formed DER signature with R = 1 and S = 1: 0x30, length 6, two integers of one byte
    // each, then the hash-type byte 0x01.
    const Bytes sig{0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01};
    // The header 0x04 announces an uncompressed key of 65 bytes, but only 33 are there. The other
    // two bad keys are an empty one and one with an unknown header.
    Bytes wrongLength(33, 0x04);
    EXPECT_FALSE(checker.CheckSig(sig, wrongLength, CScript(), 0));
    EXPECT_FALSE(checker.CheckSig(sig, Bytes{}, CScript(), 0));
    EXPECT_FALSE(checker.CheckSig(sig, Bytes{0x05}, CScript(), 0));
    EXPECT_FALSE(checker.CheckSig(Bytes{}, PubBytes(1), CScript(), 0));
    EXPECT_EQ(checker.calls, 0);
    // A key of the right shape reaches the curve, with the hash-type byte taken off.
    EXPECT_FALSE(checker.CheckSig(sig, PubBytes(1), CScript(), 0));
    EXPECT_EQ(checker.calls, 1);
}

TEST(TransactionSignatureChecker, LockTimes)
{
    // The operand passes if it is of the same kind as the transaction's lock time, is not greater,
    // and the input is not final. Values below 500000000 are heights, the others times. So
    // 499999999 against a lock time of 500000000 fails although it is smaller, and a sequence one
    // below SEQUENCE_FINAL is enough to keep the lock time in force.
    struct Case {
        uint32_t txLockTime, sequence;
        int64_t operand;
        bool expected;
    } cases[] = {
        {100, 0, 100, true},
        {100, 0, 99, true},
        {100, 0, 101, false},
        {100, CTxIn::SEQUENCE_FINAL, 100, false},
        {100, CTxIn::SEQUENCE_FINAL - 1, 100, true},
        {500000000, 0, 499999999, false},
        {499999999, 0, 500000000, false},
        {500000000, 0, 500000000, true},
        {0xffffffff, 0, 0xffffffffLL, true},
    };
    for (const Case& c : cases) {
        const CTransaction tx(BuildSpendingTransaction(CScript(), CTransaction(), 1, c.sequence, c.txLockTime));
        EXPECT_EQ(TransactionSignatureChecker(&tx, 0).CheckLockTime(CScriptNum(c.operand)), c.expected)
            << c.txLockTime << " " << c.sequence << " " << c.operand;
    }
}

TEST(TransactionSignatureChecker, RelativeLockTimes)
{
    // The version must be at least 2, compared as unsigned, so -1 passes. Bit 31 of the sequence
    // switches the rule off. Bit 22 tells time from blocks and must agree on both sides; beyond it
    // only the low 16 bits are compared. So 0x00010005 and 0x00020005 both reduce to 5 and match,
    // and 0x7fc0ffff reduces to 0x0040ffff.
    struct Case {
        int32_t version;
        uint32_t sequence;
        int64_t operand;
        bool expected;
    } cases[] = {
        {2, 10, 10, true},
        {2, 10, 11, false},
        {1, 10, 10, false},
        {-1, 10, 10, true},
        {2, 0x80000000u | 10, 10, false},
        {2, 0x00400000u | 10, 0x00400000 | 10, true},
        {2, 0x00400000u | 10, 10, false},
        {2, 10, 0x00400000 | 10, false},
        {2, 0x00010005, 0x00020005, true},
        {2, 0x7fc0ffff, 0x0040ffff, true},
        {2, 0x7f80ffff, 0x0000ffff, true},
    };
    for (const Case& c : cases) {
        const CTransaction tx(BuildSpendingTransaction(CScript(), CTransaction(), c.version, c.sequence, 0));
        EXPECT_EQ(TransactionSignatureChecker(&tx, 0).CheckSequence(CScriptNum(c.operand)), c.expected)
            << c.version << " " << std::hex << c.sequence << " " << c.operand;
    }
}

TEST(TransactionSignatureChecker, AnIndexPastTheInputsRefusesLockTimes)
{
    // Lock time 100, version 2 and sequence 0 would satisfy both calls for input 0, so the
    // refusals come from index 1 alone.
    const CTransaction tx(BuildSpendingTransaction(CScript(), CTransaction(), 2, 0, 100));
    const TransactionSignatureChecker checker(&tx, 1);
    EXPECT_FALSE(checker.CheckLockTime(CScriptNum(1)));
    EXPECT_FALSE(checker.CheckSequence(CScriptNum(0)));
}

TEST(MutableTransactionSignatureChecker, ChecksItsOwnCopy)
{
    CMutableTransaction mtx = BuildSpendingTransaction(CScript(), CTransaction(), 1, 0, 100);
    const MutableTransactionSignatureChecker checker(&mtx, 0);
    // Had the checker kept a reference, the operand 100 would now exceed the lock time 0 and input
    // 0 would be gone. The true result shows that it took a copy when it was built.
    mtx.nLockTime = 0;
    mtx.vin.clear();
    EXPECT_TRUE(checker.CheckLockTime(CScriptNum(100)));
}

// The checker that accepts nothing makes a standard spend end with false, not with an error.
TEST(BaseSignatureChecker, EvaluatesToFalseWithoutAnError)
{
    const Bytes pub = PubBytes(1);
    const uint160 id = Hash160(pub.begin(), pub.end());
    const CScript scriptPubKey = CScript() << OP_DUP << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUALVERIFY
                                           << OP_CHECKSIG;
    // It must be well formed: under STRICTENC a bad encoding would end the script with an error
    // before the checker is asked.
    const Bytes sig{0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01};
    // The key is on top, as a scriptSig pushing signature and then key would leave it.
    std::vector<Bytes> stack{sig, pub};
    ScriptError err;
    EXPECT_TRUE(EvalScript(stack, scriptPubKey, SCRIPT_VERIFY_STRICTENC, BaseSignatureChecker(), &err));
    EXPECT_EQ(err, SCRIPT_ERR_OK);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_FALSE(CastToBool(stack[0]));
    EXPECT_FALSE(BaseSignatureChecker().CheckLockTime(CScriptNum(0)));
    EXPECT_FALSE(BaseSignatureChecker().CheckSequence(CScriptNum(0)));
}

TEST(Interpreter, FailureLeavesTheStackAsItStood)
{
    // Arithmetic operands may have at most four bytes, so the five-byte push makes OP_ADD fail
    // before it pops anything. The stack keeps 1, 2 and the long operand, and OP_3 is not reached.
    const CScript script = CScript() << OP_1 << OP_2 << Bytes{0, 0, 0, 0, 1} << OP_ADD << OP_3;
    std::vector<Bytes> stack;
    ScriptError err;
    EXPECT_FALSE(EvalScript(stack, script, 0, BaseSignatureChecker(), &err));
    EXPECT_EQ(err, SCRIPT_ERR_UNKNOWN_ERROR);
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[2], (Bytes{0, 0, 0, 0, 1}));
}

TEST(Interpreter, CastToBool)
{
    // A value is false if its bytes are all zero, save that the last one may be 0x80, which is
    // negative zero. Hence {0x00, 0x00, 0x80} is false, but {0x80, 0x00} is true because its 0x80
    // is not in the last place.
    const struct {
        Bytes v;
        bool expected;
    } cases[] = {
        {{}, false}, {{0x00}, false}, {{0x80}, false}, {{0x00, 0x00, 0x80}, false}, {{0x01}, true},
        {{0x80, 0x00}, true}, {{0x00, 0x80, 0x00}, true}, {{0x00, 0x01}, true}, {{0x81}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(CastToBool(c.v), c.expected) << HexEncode(c.v);
}

// Random scripts under random flags: the engine answers every one with a code and never throws.
TEST(Interpreter, NoInputEscapesAsAnException)
{
    // The fixed seed gives the same scripts on every run, so a failure can be repeated.
    std::mt19937 rng(77);
    const CTransaction spend = SpendOf(CScript() << OP_TRUE);
    const TransactionSignatureChecker checker(&spend, 0);
    // Opcodes weighted toward the ones with operands and the number pushes.
    const unsigned char common[] = {0x00, 0x01, 0x02, 0x05, 0x4c, 0x4f, 0x51, 0x52, 0x60, 0x63, 0x67, 0x68, 0x76,
                                    0x79, 0x7a, 0x82, 0x87, 0x8b, 0x93, 0xa5, 0xa9, 0xab, 0xac, 0xae, 0xb1, 0xb2};
    for (int n = 0; n < 20000; ++n) {
        // Lengths run from 0 to 39, so the empty script is drawn too.
        Bytes bytes(rng() % 40);
        // About half of the bytes come from the table above, the rest are uniform over 0 to 255.
        for (auto& b : bytes) b = (rng() % 2) ? common[rng() % sizeof(common)] : static_cast<unsigned char>(rng());
        const CScript script(bytes.begin(), bytes.end());
        // SCRIPT_VERIFY_CLEANSTACK is taken out of each draw, so this loop says nothing about that
        // rule.
        const unsigned int flags = rng() & 0x107ff & ~SCRIPT_VERIFY_CLEANSTACK;
        std::vector<Bytes> stack;
        // Starts one past the last real code, so a path that returns without setting the error
        // fails the EXPECT_LT below.
        ScriptError err = SCRIPT_ERR_ERROR_COUNT;
        const bool ok = EvalScript(stack, script, flags, checker, &err);
        EXPECT_EQ(ok, err == SCRIPT_ERR_OK);
        EXPECT_LT(err, SCRIPT_ERR_ERROR_COUNT);
        // The first half of the same bytes serves as the scriptSig; the cut may fall inside a
        // push, which gives truncated scripts as well.
        const CScript half(bytes.begin(), bytes.begin() + bytes.size() / 2);
        // Reset so that the code left by EvalScript cannot pass for one set by VerifyScript.
        err = SCRIPT_ERR_ERROR_COUNT;
        const bool verified = VerifyScript(half, script, flags, checker, &err);
        EXPECT_EQ(verified, err == SCRIPT_ERR_OK);
        EXPECT_LT(err, SCRIPT_ERR_ERROR_COUNT);
    }
}

TEST(Interpreter, EncodingChecksWithoutAnErrorPointer)
{
    const Bytes strict{0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01};
    Bytes lax = strict;
    // Nine bytes in all, less two of header and one of hash type, leave 6; a stated length of 7 is
    // therefore no longer strict DER.
    lax[1] = 0x07;
    EXPECT_TRUE(CheckSignatureEncoding(strict, SCRIPT_VERIFY_STRICTENC, nullptr));
    EXPECT_FALSE(CheckSignatureEncoding(lax, SCRIPT_VERIFY_STRICTENC, nullptr));
    EXPECT_TRUE(CheckSignatureEncoding(lax, SCRIPT_VERIFY_NONE, nullptr));
    // An empty signature passes the encoding check: it is the way to give a deliberately failing
    // one.
    EXPECT_TRUE(CheckSignatureEncoding(Bytes{}, SCRIPT_VERIFY_STRICTENC | SCRIPT_VERIFY_LOW_S, nullptr));
    Bytes forkType = strict;
    // Without the flag bits 0x80 and 0x40, 0xc3 leaves 3, the last defined base type, while 0xc4
    // below leaves 4, which is none.
    forkType.back() = 0xc3;
    EXPECT_TRUE(CheckSignatureEncoding(forkType, SCRIPT_VERIFY_STRICTENC, nullptr));
    forkType.back() = 0xc4;
    EXPECT_FALSE(CheckSignatureEncoding(forkType, SCRIPT_VERIFY_STRICTENC, nullptr));
    EXPECT_TRUE(CheckPubKeyEncoding(PubBytes(1), SCRIPT_VERIFY_STRICTENC, nullptr));
    EXPECT_FALSE(CheckPubKeyEncoding(Bytes(33, 0x04), SCRIPT_VERIFY_STRICTENC, nullptr));
    EXPECT_TRUE(CheckPubKeyEncoding(Bytes(33, 0x04), SCRIPT_VERIFY_NONE, nullptr));
}

} // namespace
