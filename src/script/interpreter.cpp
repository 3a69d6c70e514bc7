/*
 * Runs a script over a stack of byte strings and reports the outcome as a bool plus an optional
 * ScriptError. EvalScript limits the script's size and turns exceptions into an error;
 * EvalScriptUnchecked decodes and executes one opcode at a time. Signature opcodes first apply the
 * encoding rules chosen by flags, then leave the verdict to the checker, as the lock time opcodes
 * do. The stack belongs to the caller and is changed in place, so after a failure it keeps
 * whatever state the script had reached.
 */
#include "script/interpreter.h"

#include "crypto/ripemd160.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "key/pubkey.h"
#include "primitives/script.h"
#include "primitives/script_num.h"
#include "script/sigchecker.h"
#include "script/sighash.h"

#include <algorithm>
#include <cstdint>
#include <exception>

namespace {

bool set_success(ScriptError* ret)
{
    if (ret) *ret = SCRIPT_ERR_OK;
    return true;
}

// Returns false so that a caller can record the reason and leave in one statement. As in
// set_success, a null pointer means that the caller does not want the reason.
bool set_error(ScriptError* ret, const ScriptError serror)
{
    if (ret) *ret = serror;
    return false;
}

// The results that comparisons and signature checks push. False is the empty string, which is also
// how the number zero is encoded; true is the single byte 1.
const valtype vchFalse;
const valtype vchTrue(1, 1);

// The element i places from the top (-1 is the top). Callers check the depth first.
valtype& stacktop(std::vector<valtype>& stack, int i) { return stack[stack.size() + i]; }

// pop_back on an empty vector is undefined behaviour, so the depth must be checked before each
// call.
void popstack(std::vector<valtype>& stack) { stack.pop_back(); }

bool IsDisabled(opcodetype opcode)
{
    switch (opcode) {
    case OP_CAT:
    case OP_SUBSTR:
    case OP_LEFT:
    case OP_RIGHT:
    case OP_INVERT:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_2MUL:
    case OP_2DIV:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
    case OP_LSHIFT:
    case OP_RSHIFT:
        return true;
    default:
        return false;
    }
}

// The push opcode that data must use under SCRIPT_VERIFY_MINIMALDATA.
bool CheckMinimalPush(const valtype& data, opcodetype opcode)
{
    const size_t n = data.size();
    if (n == 0) return opcode == OP_0;
    // These values have opcodes of their own, which lie above OP_PUSHDATA4. This function is
    // called just for opcodes up to OP_PUSHDATA4, so whichever one was used is too long: the byte
    // 5 must be pushed by OP_5.
    if (n == 1 && data[0] >= 1 && data[0] <= 16) return false; // OP_1..OP_16
    if (n == 1 && data[0] == 0x81) return false;               // OP_1NEGATE
    // Up to 75 bytes the opcode is the length itself; 76 bytes are the first to need OP_PUSHDATA1.
    if (n <= 75) return opcode == static_cast<opcodetype>(n);
    if (n <= 255) return opcode == OP_PUSHDATA1;
    if (n <= 65535) return opcode == OP_PUSHDATA2;
    return true;
}

// Looks at the prefix and the length alone: 65 bytes after 0x04, 33 bytes after 0x02 or 0x03.
// Whether the bytes name a point on the curve is not examined.
bool IsCompressedOrUncompressedPubKey(const valtype& vchPubKey)
{
    if (vchPubKey.size() < 33) return false;
    if (vchPubKey[0] == 0x04) return vchPubKey.size() == 65;
    if (vchPubKey[0] == 0x02 || vchPubKey[0] == 0x03) return vchPubKey.size() == 33;
    return false;
}

bool IsDefinedHashtypeSignature(const valtype& vchSig)
{
    if (vchSig.empty()) return false;
    // The hash type is the signature's last byte. The modifier bits are masked off before the
    // range test, so 0x81 (ALL with ANYONECANPAY) becomes 0x01 and passes, while a base type of 0
    // fails.
    const unsigned char nBaseType = vchSig.back() & ~(SIGHASH_ANYONECANPAY | SIGHASH_FORKID);
    return nBaseType >= SIGHASH_ALL && nBaseType <= SIGHASH_SINGLE;
}

bool IsLowDERSignature(const valtype& vchSig, ScriptError* serror)
{
    if (!IsValidSignatureEncoding(vchSig)) return set_error(serror, SCRIPT_ERR_SIG_DER);
    // The hash type byte is not part of the DER signature, so the copy drops it. The encoding test
    // above guarantees at least nine bytes, so there is a last byte to drop.
    const valtype vchSigCopy(vchSig.begin(), vchSig.end() - 1);
    if (!CPubKey::CheckLowS(vchSigCopy)) return set_error(serror, SCRIPT_ERR_SIG_HIGH_S);
    return true;
}

// The encoding rules of one signature and one key, then replay protection: under
// SCRIPT_ENABLE_SIGHASH_FORKID a non-empty signature must carry SIGHASH_FORKID, whether or not it
// would verify.
bool CheckSignatureAndKey(const valtype& vchSig, const valtype& vchPubKey, unsigned int flags, ScriptError* serror)
{
    // The order decides which error is reported when several rules are broken: signature encoding,
    // then key encoding, then the fork id.
    if (!CheckSignatureEncoding(vchSig, flags, serror)) return false;
    if (!CheckPubKeyEncoding(vchPubKey, flags, serror)) return false;
    if ((flags & SCRIPT_ENABLE_SIGHASH_FORKID) && !vchSig.empty() && !(vchSig.back() & SIGHASH_FORKID))
        return set_error(serror, SCRIPT_ERR_SIG_FORKID);
    return true;
}

// Removes every one-push occurrence of vchSig from scriptCode, as the signature cannot sign itself.
void RemoveSignature(CScript& scriptCode, const valtype& vchSig)
{
    // The pattern includes the push opcode that PushData chooses, not the signature bytes alone.
    CScript pattern;
    pattern.PushData(vchSig);
    scriptCode.FindAndDelete(pattern);
}

// One pass of Hasher, with the result sized to its output. It returns a new vector, so the caller
// may assign it over the element that was hashed.
template <typename Hasher>
valtype HashElement(const valtype& vch)
{
    valtype out(Hasher::OUTPUT_SIZE);
    Hasher().Write(vch.data(), vch.size()).Finalize(out.data());
    return out;
}

// SHA-256 followed by RIPEMD-160, which gives 20 bytes.
valtype Hash160Element(const valtype& vch)
{
    unsigned char sha[CSHA256::OUTPUT_SIZE];
    CSHA256().Write(vch.data(), vch.size()).Finalize(sha);
    valtype out(CRIPEMD160::OUTPUT_SIZE);
    CRIPEMD160().Write(sha, sizeof(sha)).Finalize(out.data());
    return out;
}

// SHA-256 applied twice, which gives 32 bytes.
valtype Hash256Element(const valtype& vch)
{
    unsigned char sha[CSHA256::OUTPUT_SIZE];
    CSHA256().Write(vch.data(), vch.size()).Finalize(sha);
    valtype out(CSHA256::OUTPUT_SIZE);
    CSHA256().Write(sha, sizeof(sha)).Finalize(out.data());
    return out;
}

// The instruction loop. Exceptions from reading numbers (scriptnum_error) or from memory
// exhaustion leave it; EvalScript turns them into SCRIPT_ERR_UNKNOWN_ERROR.
bool EvalScriptUnchecked(std::vector<valtype>& stack, const CScript& script, unsigned int flags,
                         const BaseSignatureChecker& checker, ScriptError* serror)
{
    CScript::const_iterator pc = script.begin();
    const CScript::const_iterator pend = script.end();
    // Where the code that signatures commit to begins: the script's start until an
    // OP_CODESEPARATOR is executed.
    CScript::const_iterator pbegincodehash = script.begin();
    opcodetype opcode;
    valtype vchPushValue;
    // One entry for each open OP_IF or OP_NOTIF, the innermost last: whether its current branch is
    // taken.
    std::vector<bool> vfExec;
    std::vector<valtype> altstack;
    int nOpCount = 0;
    const bool fRequireMinimal = (flags & SCRIPT_VERIFY_MINIMALDATA) != 0;

    while (pc < pend) {
        // An opcode runs only if every enclosing branch is taken. With vfExec {true, false} it is
        // skipped; an OP_ELSE makes that {true, true} and execution resumes. With no open
        // conditional, find returns end and fExec is true.
        const bool fExec = std::find(vfExec.begin(), vfExec.end(), false) == vfExec.end();

        // GetOp moves pc past the opcode and its data, and fails when a push claims more bytes
        // than the script has left.
        if (!script.GetOp(pc, opcode, vchPushValue)) return set_error(serror, SCRIPT_ERR_BAD_OPCODE);
        // Applied before fExec is considered, so an oversized push fails the script even in a
        // branch that is not taken.
        if (vchPushValue.size() > MAX_SCRIPT_ELEMENT_SIZE) return set_error(serror, SCRIPT_ERR_PUSH_SIZE);

        // OP_RESERVED and the pushes are not counted.
        if (opcode > OP_16 && ++nOpCount > MAX_OPS_PER_SCRIPT) return set_error(serror, SCRIPT_ERR_OP_COUNT);

        // Disabled opcodes fail wherever they stand, executed or not.
        if (IsDisabled(opcode)) return set_error(serror, SCRIPT_ERR_DISABLED_OPCODE);

        // Skipped pushes do not reach CheckMinimalPush, so the minimal form is required of
        // executed pushes only.
        if (fExec && opcode >= OP_0 && opcode <= OP_PUSHDATA4) {
            if (fRequireMinimal && !CheckMinimalPush(vchPushValue, opcode))
                return set_error(serror, SCRIPT_ERR_MINIMALDATA);
            stack.push_back(vchPushValue);
        } else if (fExec || (opcode >= OP_IF && opcode <= OP_ENDIF)) {
            switch (opcode) {
            // Constants
            case OP_1NEGATE:
            case OP_1:
            case OP_2:
            case OP_3:
            case OP_4:
            case OP_5:
            case OP_6:
            case OP_7:
            case OP_8:
            case OP_9:
            case OP_10:
            case OP_11:
            case OP_12:
            case OP_13:
            case OP_14:
            case OP_15:
            case OP_16: {
                // OP_1 - 1 is 0x50, so OP_1 (0x51) gives 1, OP_16 (0x60) gives 16 and OP_1NEGATE
                // (0x4f) gives -1.
                const CScriptNum bn(static_cast<int64_t>(opcode) - static_cast<int64_t>(OP_1 - 1));
                stack.push_back(bn.getvch());
                break;
            }

            // Control
            case OP_NOP:
                break;

            // Takes the place of a former no-operation opcode: without its flag it does nothing,
            // or fails if upgradable opcodes are discouraged. With the flag it only tests; the
            // operand stays on the stack, so the effect on the stack is the same for nodes with
            // and without the rule.
            case OP_CHECKLOCKTIMEVERIFY: {
                if (!(flags & SCRIPT_VERIFY_CHECKLOCKTIMEVERIFY)) {
                    if (flags & SCRIPT_VERIFY_DISCOURAGE_UPGRADABLE_NOPS)
                        return set_error(serror, SCRIPT_ERR_DISCOURAGE_UPGRADABLE_NOPS);
                    break;
                }
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // Five bytes: lock times reach 2^32 - 1, beyond four-byte numbers.
                const CScriptNum nLockTime(stacktop(stack, -1), fRequireMinimal, 5);
                if (nLockTime < 0) return set_error(serror, SCRIPT_ERR_NEGATIVE_LOCKTIME);
                if (!checker.CheckLockTime(nLockTime)) return set_error(serror, SCRIPT_ERR_UNSATISFIED_LOCKTIME);
                break;
            }

            // Works like OP_CHECKLOCKTIMEVERIFY, for the relative lock of the input's sequence
            // number: the operand is read and left on the stack.
            case OP_CHECKSEQUENCEVERIFY: {
                if (!(flags & SCRIPT_VERIFY_CHECKSEQUENCEVERIFY)) {
                    if (flags & SCRIPT_VERIFY_DISCOURAGE_UPGRADABLE_NOPS)
                        return set_error(serror, SCRIPT_ERR_DISCOURAGE_UPGRADABLE_NOPS);
                    break;
                }
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // Five bytes again: script numbers carry a sign bit, so a positive value with bit
                // 31 set does not fit in four.
                const CScriptNum nSequence(stacktop(stack, -1), fRequireMinimal, 5);
                if (nSequence < 0) return set_error(serror, SCRIPT_ERR_NEGATIVE_LOCKTIME);
                // With the disable bit set the operand is reserved for later rules: no check.
                if ((nSequence & (int64_t{1} << 31)) != 0) break;
                if (!checker.CheckSequence(nSequence)) return set_error(serror, SCRIPT_ERR_UNSATISFIED_LOCKTIME);
                break;
            }

            // Kept free for later rules. They do nothing unless the flag asks for scripts that use
            // them to be refused.
            case OP_NOP1:
            case OP_NOP4:
            case OP_NOP5:
            case OP_NOP6:
            case OP_NOP7:
            case OP_NOP8:
            case OP_NOP9:
            case OP_NOP10:
                if (flags & SCRIPT_VERIFY_DISCOURAGE_UPGRADABLE_NOPS)
                    return set_error(serror, SCRIPT_ERR_DISCOURAGE_UPGRADABLE_NOPS);
                break;

            // Handled in skipped code too, so that each nested OP_IF finds its own OP_ENDIF. There
            // it pushes false without reading the stack, because the condition was never computed.
            case OP_IF:
            case OP_NOTIF: {
                bool fValue = false;
                if (fExec) {
                    if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_UNBALANCED_CONDITIONAL);
                    fValue = CastToBool(stacktop(stack, -1));
                    if (opcode == OP_NOTIF) fValue = !fValue;
                    popstack(stack);
                }
                vfExec.push_back(fValue);
                break;
            }

            case OP_ELSE:
                if (vfExec.empty()) return set_error(serror, SCRIPT_ERR_UNBALANCED_CONDITIONAL);
                // Flips the innermost branch only. Nothing limits a conditional to one OP_ELSE: a
                // second one flips it back. Inside a skipped outer branch the flip has no visible
                // effect, as the outer false still holds.
                vfExec.back() = !vfExec.back();
                break;

            case OP_ENDIF:
                if (vfExec.empty()) return set_error(serror, SCRIPT_ERR_UNBALANCED_CONDITIONAL);
                vfExec.pop_back();
                break;

            case OP_VERIFY:
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // A false value is left on the stack when this fails; a true one is removed.
                if (!CastToBool(stacktop(stack, -1))) return set_error(serror, SCRIPT_ERR_VERIFY);
                popstack(stack);
                break;

            case OP_RETURN:
                // Fails only when executed; in a skipped branch the opcode is passed over.
                return set_error(serror, SCRIPT_ERR_OP_RETURN);

            // Stack operations
            case OP_TOALTSTACK:
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // The alternate stack is local to one run: what is left on it at the end is
                // dropped and does not reach the next script.
                altstack.push_back(stacktop(stack, -1));
                popstack(stack);
                break;

            case OP_FROMALTSTACK:
                if (altstack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_ALTSTACK_OPERATION);
                stack.push_back(altstack.back());
                altstack.pop_back();
                break;

            case OP_2DROP:
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                popstack(stack);
                popstack(stack);
                break;

            case OP_2DUP: {
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // Copied before anything is pushed: push_back may move the stack's storage, which
                // would leave references from stacktop dangling. The other duplicating opcodes do
                // the same.
                valtype vch1 = stacktop(stack, -2);
                valtype vch2 = stacktop(stack, -1);
                stack.push_back(std::move(vch1));
                stack.push_back(std::move(vch2));
                break;
            }

            case OP_3DUP: {
                if (stack.size() < 3) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                valtype vch1 = stacktop(stack, -3);
                valtype vch2 = stacktop(stack, -2);
                valtype vch3 = stacktop(stack, -1);
                stack.push_back(std::move(vch1));
                stack.push_back(std::move(vch2));
                stack.push_back(std::move(vch3));
                break;
            }

            case OP_2OVER: {
                if (stack.size() < 4) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                valtype vch1 = stacktop(stack, -4);
                valtype vch2 = stacktop(stack, -3);
                stack.push_back(std::move(vch1));
                stack.push_back(std::move(vch2));
                break;
            }

            case OP_2ROT: {
                if (stack.size() < 6) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                valtype vch1 = stacktop(stack, -6);
                valtype vch2 = stacktop(stack, -5);
                // Removes the two deepest of the six and puts them back on top: a b c d e f
                // becomes c d e f a b.
                stack.erase(stack.end() - 6, stack.end() - 4);
                stack.push_back(std::move(vch1));
                stack.push_back(std::move(vch2));
                break;
            }

            case OP_2SWAP:
                if (stack.size() < 4) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // Swaps the pairs element by element: a b c d becomes c d a b.
                std::swap(stacktop(stack, -4), stacktop(stack, -2));
                std::swap(stacktop(stack, -3), stacktop(stack, -1));
                break;

            case OP_IFDUP:
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                if (CastToBool(stacktop(stack, -1))) {
                    valtype vch = stacktop(stack, -1);
                    stack.push_back(std::move(vch));
                }
                break;

            case OP_DEPTH: {
                // Measured before the push, so the result does not count itself: an empty stack
                // gives 0.
                const CScriptNum bn(static_cast<int64_t>(stack.size()));
                stack.push_back(bn.getvch());
                break;
            }

            case OP_DROP:
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                popstack(stack);
                break;

            case OP_DUP: {
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                valtype vch = stacktop(stack, -1);
                stack.push_back(std::move(vch));
                break;
            }

            case OP_NIP:
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // Removes the element below the top: a b becomes b.
                stack.erase(stack.end() - 2);
                break;

            case OP_OVER: {
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                valtype vch = stacktop(stack, -2);
                stack.push_back(std::move(vch));
                break;
            }

            case OP_PICK:
            case OP_ROLL: {
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                const int n = CScriptNum(stacktop(stack, -1), fRequireMinimal).getint();
                popstack(stack);
                // The index counts from the top, and n itself is already popped. With three
                // elements left, 0 is the top, 2 the bottom, and 3 fails.
                if (n < 0 || static_cast<size_t>(n) >= stack.size())
                    return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                valtype vch = stacktop(stack, -n - 1);
                // OP_ROLL moves the element where OP_PICK copies it. The erase must come before
                // the push, since the position is counted from the current top.
                if (opcode == OP_ROLL) stack.erase(stack.end() - n - 1);
                stack.push_back(std::move(vch));
                break;
            }

            case OP_ROT:
                if (stack.size() < 3) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // Two swaps turn a b c into b a c and then b c a, bringing the third element to
                // the top.
                std::swap(stacktop(stack, -3), stacktop(stack, -2));
                std::swap(stacktop(stack, -2), stacktop(stack, -1));
                break;

            case OP_SWAP:
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                std::swap(stacktop(stack, -2), stacktop(stack, -1));
                break;

            case OP_TUCK: {
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                valtype vch = stacktop(stack, -1);
                // Slips a copy of the top below the second element: a b becomes b a b.
                stack.insert(stack.end() - 2, std::move(vch));
                break;
            }

            case OP_SIZE: {
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // The length in bytes, not the numeric value; the measured element stays on the
                // stack.
                const CScriptNum bn(static_cast<int64_t>(stacktop(stack, -1).size()));
                stack.push_back(bn.getvch());
                break;
            }

            // Equality
            case OP_EQUAL:
            case OP_EQUALVERIFY: {
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // Compares bytes, not numbers: the empty string and a single zero byte are
                // different here, though both read as zero. OP_NUMEQUAL compares by value.
                const bool fEqual = stacktop(stack, -2) == stacktop(stack, -1);
                popstack(stack);
                popstack(stack);
                stack.push_back(fEqual ? vchTrue : vchFalse);
                if (opcode == OP_EQUALVERIFY) {
                    if (!fEqual) return set_error(serror, SCRIPT_ERR_EQUALVERIFY);
                    popstack(stack);
                }
                break;
            }

            // Numeric, one operand
            case OP_1ADD:
            case OP_1SUB:
            case OP_NEGATE:
            case OP_ABS:
            case OP_NOT:
            case OP_0NOTEQUAL: {
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // Operands are read with the default size limit of four bytes. A result may grow
                // past that and still be pushed, but reading it as a number again then throws,
                // which EvalScript reports as an error.
                CScriptNum bn(stacktop(stack, -1), fRequireMinimal);
                switch (opcode) {
                case OP_1ADD: bn += 1; break;
                case OP_1SUB: bn -= 1; break;
                case OP_NEGATE: bn = -bn; break;
                case OP_ABS:
                    if (bn < 0) bn = -bn;
                    break;
                case OP_NOT: bn = CScriptNum(bn == 0 ? 1 : 0); break;
                case OP_0NOTEQUAL: bn = CScriptNum(bn != 0 ? 1 : 0); break;
                default: break;
                }
                popstack(stack);
                stack.push_back(bn.getvch());
                break;
            }

            // Numeric, two operands
            case OP_ADD:
            case OP_SUB:
            case OP_BOOLAND:
            case OP_BOOLOR:
            case OP_NUMEQUAL:
            case OP_NUMEQUALVERIFY:
            case OP_NUMNOTEQUAL:
            case OP_LESSTHAN:
            case OP_GREATERTHAN:
            case OP_LESSTHANOREQUAL:
            case OP_GREATERTHANOREQUAL:
            case OP_MIN:
            case OP_MAX: {
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // bn1 is the deeper operand, so for the script "5 3 OP_SUB" the result is 5 - 3 =
                // 2. Both are decoded before either is popped.
                const CScriptNum bn1(stacktop(stack, -2), fRequireMinimal);
                const CScriptNum bn2(stacktop(stack, -1), fRequireMinimal);
                CScriptNum bn(0);
                switch (opcode) {
                case OP_ADD: bn = bn1 + bn2; break;
                case OP_SUB: bn = bn1 - bn2; break;
                case OP_BOOLAND: bn = CScriptNum(bn1 != 0 && bn2 != 0); break;
                case OP_BOOLOR: bn = CScriptNum(bn1 != 0 || bn2 != 0); break;
                case OP_NUMEQUAL:
                case OP_NUMEQUALVERIFY: bn = CScriptNum(bn1 == bn2); break;
                case OP_NUMNOTEQUAL: bn = CScriptNum(bn1 != bn2); break;
                case OP_LESSTHAN: bn = CScriptNum(bn1 < bn2); break;
                case OP_GREATERTHAN: bn = CScriptNum(bn1 > bn2); break;
                case OP_LESSTHANOREQUAL: bn = CScriptNum(bn1 <= bn2); break;
                case OP_GREATERTHANOREQUAL: bn = CScriptNum(bn1 >= bn2); break;
                case OP_MIN: bn = (bn1 < bn2 ? bn1 : bn2); break;
                case OP_MAX: bn = (bn1 > bn2 ? bn1 : bn2); break;
                default: break;
                }
                popstack(stack);
                popstack(stack);
                stack.push_back(bn.getvch());
                if (opcode == OP_NUMEQUALVERIFY) {
                    // Tests the result just pushed. On failure that false stays on the stack; on
                    // success it is removed, so the VERIFY form leaves nothing behind.
                    if (!CastToBool(stacktop(stack, -1))) return set_error(serror, SCRIPT_ERR_NUMEQUALVERIFY);
                    popstack(stack);
                }
                break;
            }

            case OP_WITHIN: {
                if (stack.size() < 3) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                const CScriptNum bn1(stacktop(stack, -3), fRequireMinimal);
                const CScriptNum bn2(stacktop(stack, -2), fRequireMinimal);
                const CScriptNum bn3(stacktop(stack, -1), fRequireMinimal);
                // The lower bound is included and the upper one is not: with bounds 5 and 10, the
                // value 5 is within and 10 is not.
                const bool fValue = bn2 <= bn1 && bn1 < bn3;
                popstack(stack);
                popstack(stack);
                popstack(stack);
                stack.push_back(fValue ? vchTrue : vchFalse);
                break;
            }

            // Hashing
            case OP_RIPEMD160:
            case OP_SHA1:
            case OP_SHA256:
            case OP_HASH160:
            case OP_HASH256: {
                if (stack.size() < 1) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // A reference into the stack: the digest replaces the element in place and the
                // depth does not change.
                valtype& vch = stacktop(stack, -1);
                switch (opcode) {
                case OP_RIPEMD160: vch = HashElement<CRIPEMD160>(vch); break;
                case OP_SHA1: vch = HashElement<CSHA1>(vch); break;
                case OP_SHA256: vch = HashElement<CSHA256>(vch); break;
                case OP_HASH160: vch = Hash160Element(vch); break;
                default: vch = Hash256Element(vch); break;
                }
                break;
            }

            case OP_CODESEPARATOR:
                // pc already stands after this opcode, so the signed code begins with the next
                // one. When several separators are executed, the last one counts; those in skipped
                // branches do not.
                pbegincodehash = pc;
                break;

            case OP_CHECKSIG:
            case OP_CHECKSIGVERIFY: {
                if (stack.size() < 2) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);
                // References into the stack, so nothing may be pushed or popped until CheckSig has
                // returned.
                const valtype& vchSig = stacktop(stack, -2);
                const valtype& vchPubKey = stacktop(stack, -1);

                CScript scriptCode(pbegincodehash, pend);
                RemoveSignature(scriptCode, vchSig);

                // A breach of the encoding rules ends the script with an error, whereas a
                // well-formed signature that does not verify merely pushes false, which the script
                // can act on.
                if (!CheckSignatureAndKey(vchSig, vchPubKey, flags, serror)) return false;
                const bool fSuccess = checker.CheckSig(vchSig, vchPubKey, scriptCode, static_cast<int>(flags));

                popstack(stack);
                popstack(stack);
                stack.push_back(fSuccess ? vchTrue : vchFalse);
                if (opcode == OP_CHECKSIGVERIFY) {
                    if (!fSuccess) return set_error(serror, SCRIPT_ERR_CHECKSIGVERIFY);
                    popstack(stack);
                }
                break;
            }

            case OP_CHECKMULTISIG:
            case OP_CHECKMULTISIGVERIFY: {
                // i is a depth from the top that walks down the arguments: the key count, the
                // keys, the signature count, the signatures, the dummy. For 2-of-3 the key count
                // is at 1, the keys at 2 to 4, the signature count at 5, the signatures at 6 and
                // 7, and the dummy at 8.
                int i = 1;
                if (static_cast<int>(stack.size()) < i) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);

                int nKeysCount = CScriptNum(stacktop(stack, -i), fRequireMinimal).getint();
                if (nKeysCount < 0 || nKeysCount > MAX_PUBKEYS_PER_MULTISIG)
                    return set_error(serror, SCRIPT_ERR_PUBKEY_COUNT);
                // Each listed key counts as one more operation, whether or not it gets tried,
                // which bounds the verification work in one script.
                nOpCount += nKeysCount;
                if (nOpCount > MAX_OPS_PER_SCRIPT) return set_error(serror, SCRIPT_ERR_OP_COUNT);
                // ikey is the depth of the first key to try, and i moves on to the signature
                // count. The depth test must come before that count is read.
                int ikey = ++i;
                i += nKeysCount;
                if (static_cast<int>(stack.size()) < i) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);

                int nSigsCount = CScriptNum(stacktop(stack, -i), fRequireMinimal).getint();
                if (nSigsCount < 0 || nSigsCount > nKeysCount) return set_error(serror, SCRIPT_ERR_SIG_COUNT);
                int isig = ++i;
                i += nSigsCount;
                // By now i is the depth of the dummy, so this test covers it too and the pops at
                // the end need no check of their own.
                if (static_cast<int>(stack.size()) < i) return set_error(serror, SCRIPT_ERR_INVALID_STACK_OPERATION);

                CScript scriptCode(pbegincodehash, pend);
                // All signatures are removed before the first one is checked, so each is verified
                // against the same code.
                for (int k = 0; k < nSigsCount; ++k) RemoveSignature(scriptCode, stacktop(stack, -isig - k));

                // Signatures must come in the order of their keys; each key is tried once.
                bool fSuccess = true;
                // Walks both lists from the top down. The key advances on every round, the
                // signature only on a match. With keys K1 K2 K3 from the top and signatures by K1
                // and K3, the rounds are match, miss, match. With no signatures required the loop
                // does not run and the result is true.
                while (fSuccess && nSigsCount > 0) {
                    const valtype& vchSig = stacktop(stack, -isig);
                    const valtype& vchPubKey = stacktop(stack, -ikey);
                    // Only pairs that are reached get checked, so a badly encoded key after the
                    // last needed match goes unnoticed.
                    if (!CheckSignatureAndKey(vchSig, vchPubKey, flags, serror)) return false;
                    if (checker.CheckSig(vchSig, vchPubKey, scriptCode, static_cast<int>(flags))) {
                        ++isig;
                        --nSigsCount;
                    }
                    ++ikey;
                    --nKeysCount;
                    // Each key can satisfy at most one signature, so with fewer keys than
                    // signatures left the outcome is settled and the remaining keys need no trial.
                    if (nSigsCount > nKeysCount) fSuccess = false;
                }

                // The counted elements, then the dummy that an old off-by-one left consuming.
                while (i-- > 1) popstack(stack);
                // The loop above popped i - 1 elements, which leaves the dummy on top. Under the
                // flag it must be the empty string; otherwise its content is ignored.
                if ((flags & SCRIPT_VERIFY_NULLDUMMY) && !stacktop(stack, -1).empty())
                    return set_error(serror, SCRIPT_ERR_SIG_NULLDUMMY);
                popstack(stack);

                stack.push_back(fSuccess ? vchTrue : vchFalse);
                if (opcode == OP_CHECKMULTISIGVERIFY) {
                    if (!fSuccess) return set_error(serror, SCRIPT_ERR_CHECKMULTISIGVERIFY);
                    popstack(stack);
                }
                break;
            }

            default:
                // OP_VER, OP_VERIF, OP_VERNOTIF, the reserved words and 0xba..0xff.
                return set_error(serror, SCRIPT_ERR_BAD_OPCODE);
            }
        }

        // Tested after each opcode and over both stacks together, so moving elements to the
        // alternate stack does not get round the limit.
        if (stack.size() + altstack.size() > static_cast<size_t>(MAX_STACK_SIZE))
            return set_error(serror, SCRIPT_ERR_STACK_SIZE);
    }

    // An entry left here is an OP_IF or OP_NOTIF without its OP_ENDIF.
    if (!vfExec.empty()) return set_error(serror, SCRIPT_ERR_UNBALANCED_CONDITIONAL);
    return set_success(serror);
}

} // namespace

// False for the empty string, for zero bytes of whatever length, and for negative zero, which is
// zeros with a last byte of 0x80. So 00 80 is false, while 80 00 is true because the 0x80 is not
// in last place.
bool CastToBool(const valtype& vch)
{
    for (size_t i = 0; i < vch.size(); ++i) {
        if (vch[i] != 0) {
            // Negative zero is false.
            return !(i == vch.size() - 1 && vch[i] == 0x80);
        }
    }
    return false;
}

// Checks the layout by lengths and markers alone, without parsing the numbers for use. The order
// matters: each length is shown to lie within the signature before it serves as an index.
bool IsValidSignatureEncoding(const valtype& sig)
{
    // 0x30 [total-length] 0x02 [R-length] [R] 0x02 [S-length] [S] [hash-type], every length in
    // short form, both integers minimal and non-negative.
    if (sig.size() < 9) return false;
    // Nine bytes hold one-byte integers R and S; 73 hold two of 33 bytes, each with a leading
    // zero. Both figures include the hash type.
    if (sig.size() > 73) return false;
    if (sig[0] != 0x30) return false;
    // The total length leaves out three bytes: the 0x30 marker, the length byte itself and the
    // hash type. A signature of 71 bytes must say 68.
    if (sig[1] != sig.size() - 3) return false;

    const unsigned int lenR = sig[3];
    // Makes sure that the length byte of S, at 5 + lenR, exists before it is read.
    if (5 + lenR >= sig.size()) return false;
    const unsigned int lenS = sig[5 + lenR];
    // Seven bytes surround R and S: three markers, three lengths and the hash type. With 32 bytes
    // each, 32 + 32 + 7 = 71. This also rules out bytes after S.
    if (static_cast<size_t>(lenR + lenS + 7) != sig.size()) return false;

    if (sig[2] != 0x02) return false;
    if (lenR == 0) return false;
    // A set top bit would make R negative.
    if (sig[4] & 0x80) return false;
    // A leading zero is allowed only where it keeps the next byte's top bit from reading as a
    // sign; elsewhere it is padding, and the same number would have two encodings.
    if (lenR > 1 && sig[4] == 0x00 && !(sig[5] & 0x80)) return false;

    // The same rules for S, moved by the length of R: with lenR 32 its marker is at 36, its length
    // at 37 and its first byte at 38.
    if (sig[lenR + 4] != 0x02) return false;
    if (lenS == 0) return false;
    if (sig[lenR + 6] & 0x80) return false;
    if (lenS > 1 && sig[lenR + 6] == 0x00 && !(sig[lenR + 7] & 0x80)) return false;

    return true;
}

bool CheckSignatureEncoding(const valtype& vchSig, unsigned int flags, ScriptError* serror)
{
    // An empty signature is a cheap, always-failing signature, not an encoding fault.
    if (vchSig.empty()) return true;
    // Each of the three flags asks for strict DER, as the low-S and hash type rules build on it.
    if ((flags & (SCRIPT_VERIFY_DERSIG | SCRIPT_VERIFY_LOW_S | SCRIPT_VERIFY_STRICTENC)) != 0 &&
        !IsValidSignatureEncoding(vchSig))
        return set_error(serror, SCRIPT_ERR_SIG_DER);
    // IsLowDERSignature has already recorded its own reason, so this returns false without setting
    // one.
    if ((flags & SCRIPT_VERIFY_LOW_S) != 0 && !IsLowDERSignature(vchSig, serror)) return false;
    if ((flags & SCRIPT_VERIFY_STRICTENC) != 0 && !IsDefinedHashtypeSignature(vchSig))
        return set_error(serror, SCRIPT_ERR_SIG_HASHTYPE);
    return true;
}

// Without SCRIPT_VERIFY_STRICTENC every key passes here, and a malformed one is left for the
// checker to deal with.
bool CheckPubKeyEncoding(const valtype& vchPubKey, unsigned int flags, ScriptError* serror)
{
    if ((flags & SCRIPT_VERIFY_STRICTENC) != 0 && !IsCompressedOrUncompressedPubKey(vchPubKey))
        return set_error(serror, SCRIPT_ERR_PUBKEYTYPE);
    return true;
}

// The entry point for running one script. The stack is passed in and out, so a caller can run a
// second script on what the first one left. True means that the script ran to its end without an
// error, not that it left a true value on top; that is for the caller to test.
bool EvalScript(std::vector<valtype>& stack, const CScript& script, unsigned int flags,
                const BaseSignatureChecker& checker, ScriptError* serror)
{
    set_error(serror, SCRIPT_ERR_UNKNOWN_ERROR);
    if (script.size() > static_cast<size_t>(MAX_SCRIPT_SIZE)) return set_error(serror, SCRIPT_ERR_SCRIPT_SIZE);
    try {
        // Nothing thrown in the loop gets past the handler below, including a failed allocation or
        // a number that is too long. What the script had done to the stack by then is not undone.
        return EvalScriptUnchecked(stack, script, flags, checker, serror);
    } catch (...) {
        return set_error(serror, SCRIPT_ERR_UNKNOWN_ERROR);
    }
}
