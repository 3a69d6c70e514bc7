#include "script/verify.h"

#include "primitives/script.h"
#include "script/interpreter.h"

#include <cassert>
#include <utility>
#include <vector>

namespace {

bool set_error(ScriptError* ret, const ScriptError serror)
{
    if (ret) *ret = serror;
    return false;
}

bool TopIsTrue(const std::vector<valtype>& stack) { return !stack.empty() && CastToBool(stack.back()); }

bool VerifyScriptUnchecked(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                           const BaseSignatureChecker& checker, ScriptError* serror)
{
    if ((flags & SCRIPT_VERIFY_SIGPUSHONLY) != 0 && !scriptSig.IsPushOnly())
        return set_error(serror, SCRIPT_ERR_SIG_PUSHONLY);

    std::vector<valtype> stack;
    if (!EvalScript(stack, scriptSig, flags, checker, serror)) return false;
    std::vector<valtype> stackCopy;
    if (flags & SCRIPT_VERIFY_P2SH) stackCopy = stack;
    if (!EvalScript(stack, scriptPubKey, flags, checker, serror)) return false;
    if (!TopIsTrue(stack)) return set_error(serror, SCRIPT_ERR_EVAL_FALSE);

    if ((flags & SCRIPT_VERIFY_P2SH) != 0 && scriptPubKey.IsPayToScriptHash()) {
        // A redeem script is data; a scriptSig that computes it could be malleated.
        if (!scriptSig.IsPushOnly()) return set_error(serror, SCRIPT_ERR_SIG_PUSHONLY);

        // The scriptPubKey hashed the top of this stack, so it holds at least one element.
        std::swap(stack, stackCopy);
        if (stack.empty()) return set_error(serror, SCRIPT_ERR_UNKNOWN_ERROR);
        const valtype& serializedRedeem = stack.back();
        const CScript redeemScript(serializedRedeem.begin(), serializedRedeem.end());
        stack.pop_back();

        if (!EvalScript(stack, redeemScript, flags, checker, serror)) return false;
        if (!TopIsTrue(stack)) return set_error(serror, SCRIPT_ERR_EVAL_FALSE);
    }

    // Judged after the redeem script, by the stack it leaves.
    if ((flags & SCRIPT_VERIFY_CLEANSTACK) != 0) {
        assert((flags & SCRIPT_VERIFY_P2SH) != 0);
        if (stack.size() != 1) return set_error(serror, SCRIPT_ERR_CLEANSTACK);
    }

    if (serror) *serror = SCRIPT_ERR_OK;
    return true;
}

} // namespace

bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                  const BaseSignatureChecker& checker, ScriptError* serror)
{
    set_error(serror, SCRIPT_ERR_UNKNOWN_ERROR);
    try {
        return VerifyScriptUnchecked(scriptSig, scriptPubKey, flags, checker, serror);
    } catch (...) {
        // Only memory exhaustion while copying stacks or building the redeem script gets here.
        return set_error(serror, SCRIPT_ERR_UNKNOWN_ERROR);
    }
}
