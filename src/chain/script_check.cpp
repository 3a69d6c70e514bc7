/*
 * Runs a stored input check by handing its members to VerifyScript, with a signature checker built
 * for that one call, and moves checks between owners by swapping.
 */
#include "chain/script_check.h"

#include "primitives/transaction.h"
#include "script/sigcache.h"
#include "script/sighash_cache.h"
#include "script/verify.h"

#include <utility>

bool CScriptCheck::operator()()
{
    const CScript& scriptSig = ptxTo->vin[nIn].scriptSig;
    return VerifyScript(scriptSig, scriptPubKey, nFlags, CachingTransactionSignatureChecker(ptxTo, nIn, cacheStore, sighashCache.get()),
                        &error);
}

void CScriptCheck::swap(CScriptCheck& check)
{
    // Each member must be exchanged, or a script would be verified against another check's input.
    scriptPubKey.swap(check.scriptPubKey);
    std::swap(ptxTo, check.ptxTo);
    std::swap(nIn, check.nIn);
    std::swap(nFlags, check.nFlags);
    std::swap(cacheStore, check.cacheStore);
    sighashCache.swap(check.sighashCache);
    std::swap(error, check.error);
}
